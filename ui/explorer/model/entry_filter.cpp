/*
 * Decides which archive entries the list shows, and converts sizes to text and typed text back to
 * sizes. The constructor works out once whether the filter lets everything through, and copies the
 * pending changes only when a state is chosen. Keeps then tests an entry by size, state and type,
 * and stops at the first test that fails. SizeText and ParseSize do not depend on the filter; they
 * share its step of 1024, and ParseSize gives nothing for text it cannot read to the end.
 */
#include "entry_filter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

namespace explorer {

namespace {

constexpr std::uint64_t kKiB = 1024;

std::string LowerTrimmed(std::string_view text)
{
    // The casts to unsigned char matter: passing a negative char to isspace or tolower is
    // undefined behaviour.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The unit after the number: "", "k", "kb", "kib", ... in steps of 1024.
std::optional<std::uint64_t> UnitOf(std::string_view unit)
{
    while (!unit.empty() && unit.front() == ' ')
        unit.remove_prefix(1);
    if (unit.empty() || unit == "b" || unit == "byte" || unit == "bytes")
        return 1;
    const std::string_view letters = "kmg";
    const std::size_t power = letters.find(unit.front());
    const std::string_view rest = unit.substr(1);
    if (power == std::string_view::npos || !(rest.empty() || rest == "b" || rest == "ib"))
        return std::nullopt;
    // The loop runs once more than the letter's place in "kmg": "m" is at 1, so it gives 1024 *
    // 1024 = 1048576.
    std::uint64_t scale = 1;
    for (std::size_t i = 0; i <= power; ++i)
        scale *= kKiB;
    return scale;
}

}  // namespace

EntryFilter::EntryFilter(FilterChoice choice, const PendingChanges& changes) : choice_(std::move(choice))
{
    keepsAll_ = choice_.type.empty() && choice_.state == StateChoice::Any && choice_.minSize == 0 &&
                choice_.maxSize == std::numeric_limits<std::uint64_t>::max();
    if (choice_.state == StateChoice::Any)
        return;
    // The map hands the changes over in hash order, so the copy is already sorted as the binary
    // search in ShownState needs.
    for (const auto& [hash, change] : changes.All())
        changes_.emplace_back(hash, change.kind);
}

StateChoice EntryFilter::ShownState(const Entry& entry) const
{
    const auto change = std::lower_bound(changes_.begin(), changes_.end(), std::make_pair(entry.hash, ChangeKind{}),
                                         [](const auto& a, const auto& b) { return a.first < b.first; });
    if (change != changes_.end() && change->first == entry.hash) {
        switch (change->second) {
        case ChangeKind::Replaced:
            return StateChoice::Changed;
        case ChangeKind::Added:
            return StateChoice::Added;
        case ChangeKind::Removed:
            return StateChoice::Removed;
        }
    }
    switch (entry.state) {
    case EntryState::Unknown:
        return StateChoice::Unknown;
    case EntryState::Refused:
        return StateChoice::Refused;
    case EntryState::Added:
        return StateChoice::Added;
    case EntryState::Known:
        break;
    }
    // A known entry with no pending change has no state to filter by. Keeps calls this only when a
    // certain state is chosen, so Any never matches there.
    return StateChoice::Any;
}

bool EntryFilter::Keeps(ArchiveModel& model, std::size_t index) const
{
    if (keepsAll_)
        return true;
    const Entry& entry = model.At(index);
    if (entry.size < choice_.minSize || entry.size > choice_.maxSize)
        return false;
    if (choice_.state != StateChoice::Any && ShownState(entry) != choice_.state)
        return false;
    // Last: telling a type may read the entry.
    return choice_.type.empty() || model.TypeOf(index).name == choice_.type;
}

const std::vector<std::string>& StateChoiceTexts()
{
    static const std::vector<std::string> texts{"Any state", "Unknown", "Changed", "Added", "Removed", "Refused"};
    return texts;
}

std::string SizeText(std::uint64_t bytes)
{
    if (bytes < kKiB)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* const units[] = {"KiB", "MiB", "GiB"};
    double value = static_cast<double>(bytes) / kKiB;
    // GiB is the last unit, so larger sizes stay in it: 2 TiB reads "2048.0 GiB".
    std::size_t unit = 0;
    // Rounded as shown: 1048575 bytes is "1.0 MiB", not "1024.0 KiB".
    while (unit + 1 < std::size(units) && value >= kKiB - 0.05) {
        value /= kKiB;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f %s", value, units[unit]);
    return text;
}

std::optional<std::uint64_t> ParseSize(std::string_view typed)
{
    const std::string text = LowerTrimmed(typed);
    std::size_t at = 0;
    std::uint64_t whole = 0;
    // Twelve digits cannot overflow 64 bits. A thirteenth is left for UnitOf, which knows no such
    // unit, so the text is refused.
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at < 12)
        whole = whole * 10 + static_cast<std::uint64_t>(text[at++] - '0');
    if (at == 0)
        return std::nullopt;
    unsigned tenths = 0;
    bool fraction = false;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
            return std::nullopt;
        // Only one decimal digit is taken: in "1.25k" the rest, "5k", is no unit, so the text
        // gives nothing.
        tenths = static_cast<unsigned>(text[at++] - '0');
        fraction = true;
    }
    const std::optional<std::uint64_t> unit = UnitOf(std::string_view(text).substr(at));
    // A part of a byte means nothing.
    if (!unit || (fraction && *unit == 1))
        return std::nullopt;
    // Past what any entry can hold, it is as large as can be.
    if (whole > std::numeric_limits<std::uint64_t>::max() / *unit / 2)
        return std::numeric_limits<std::uint64_t>::max();
    // "1.5k" gives 1 * 1024 + 5 * 1024 / 10 = 1536, any remainder being dropped. The bound above
    // keeps the product within half the range, so adding the tenths cannot overflow.
    return whole * *unit + tenths * *unit / 10;
}

}  // namespace explorer
