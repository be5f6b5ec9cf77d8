// The grades and rivals of a loaded base's names, for the programs that show
// names: the evidence of each list beside it, and, once rivals are asked
// for, the lines that share a hash with another name, found among those the
// base kept aside.

#include <algorithm>
#include <mutex>
#include <tuple>

#include "brv_hash.h"
#include "names/evidence_store.h"
#include "xpac/name_base.h"
#include "xpac/name_evidence.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

// The line whose text name points into: the lines stand in file order in one text.
std::size_t LineOfName(const NameList& lines, std::string_view name)
{
    std::size_t first = 0;
    std::size_t count = lines.Count();
    while (count > 0) {
        const std::size_t half = count / 2;
        if (lines[first + half].data() < name.data()) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

// A line is a rival when the base gives its hash another name. Only the
// lines that share a hash with an earlier one, which the base kept aside
// while it built its index, can be, with the first line of each such hash.
std::vector<std::pair<std::uint32_t, std::uint32_t>> RivalLines(const NameBase& base)
{
    const NameList& lines = base.Lines();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> shared;
    for (const std::uint32_t line : lines.SharedHashLines()) {
        const std::uint32_t hash = brv_hash(lines[line].data());
        const std::optional<std::string_view> first = base.FindName(hash);
        if (!first || SameFolded(*first, lines[line]))
            continue;
        shared.emplace_back(hash, line);
        shared.emplace_back(hash, static_cast<std::uint32_t>(LineOfName(lines, *first)));
    }
    std::sort(shared.begin(), shared.end());
    shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
    // One line per name: a case twin of an earlier line of the hash is that name.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> distinct;
    for (std::size_t start = 0; start < shared.size();) {
        std::size_t end = start;
        while (end < shared.size() && shared[end].first == shared[start].first)
            ++end;
        for (std::size_t i = start; i < end; ++i) {
            const bool twin = std::any_of(shared.begin() + static_cast<std::ptrdiff_t>(start),
                                          shared.begin() + static_cast<std::ptrdiff_t>(i), [&](const auto& earlier) {
                                              return SameFolded(lines[earlier.second], lines[shared[i].second]);
                                          });
            if (!twin)
                distinct.push_back(shared[i]);
        }
        start = end;
    }
    return distinct;
}

}  // namespace

struct NameGrades::Data {
    const NameBase* base = nullptr;
    std::vector<evidence::EvidenceStore> stores;
    // The lines of hashes with more than one name (the first line of each
    // name), sorted by hash and then line: made at the first question about
    // rivals, from the few lines the base kept aside.
    mutable std::once_flag indexed;
    mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> rivalLines;

    void Index() const
    {
        std::call_once(indexed, [this] { rivalLines = RivalLines(*base); });
    }

    NameGrade Grade(std::uint32_t hash, std::string_view name) const
    {
        // One tally across the lists: a guess in one and a find in another are one name's evidence.
        evidence::GradeTally tally;
        for (const evidence::EvidenceStore& store : stores)
            store.ForName(hash, name, [&](const evidence::Record& record) { tally.Add(record); });
        return tally.Grade();
    }
};

NameGrades::NameGrades(std::unique_ptr<Data> data) : data_(std::move(data)) {}
NameGrades::NameGrades(NameGrades&&) noexcept = default;
NameGrades& NameGrades::operator=(NameGrades&&) noexcept = default;
NameGrades::~NameGrades() = default;

NameGrades::NameGrades(const NameBase& base, const std::vector<std::string>& listPaths) : data_(std::make_unique<Data>())
{
    data_->base = &base;
    for (const std::string& path : listPaths)
        data_->stores.push_back(evidence::EvidenceStore::Load(EvidencePath(path), evidence::EvidenceStore::Use::Lookups));
}

NameGrades NameGrades::Tolerant(const NameBase& base, const std::vector<std::string>& listPaths,
                                std::vector<std::string>& warnings)
{
    auto data = std::make_unique<Data>();
    data->base = &base;
    for (const std::string& path : listPaths) {
        try {
            data->stores.push_back(evidence::EvidenceStore::Load(EvidencePath(path), evidence::EvidenceStore::Use::Lookups));
        } catch (const XpacError& error) {
            warnings.push_back(error.what());
            data->stores.emplace_back();
        }
    }
    return NameGrades(std::move(data));
}

bool NameGrades::HasEvidence() const
{
    return std::any_of(data_->stores.begin(), data_->stores.end(),
                       [](const evidence::EvidenceStore& store) { return store.Exists(); });
}

NameGrade NameGrades::GradeOf(std::uint32_t hash) const
{
    const std::optional<std::string_view> name = data_->base->FindName(hash);
    return name ? data_->Grade(hash, *name) : NameGrade::Listed;
}

NameGrade NameGrades::GradeOfName(std::string_view name) const
{
    const std::string text(name);
    return data_->Grade(brv_hash(text.c_str()), name);
}

NameGrade NameGrades::GradeOfLine(std::size_t line) const
{
    const std::string_view name = data_->base->Lines()[line];
    return name.empty() ? NameGrade::Listed : data_->Grade(brv_hash(name.data()), name);
}

std::vector<std::string_view> NameGrades::RivalsOf(std::uint32_t hash) const
{
    std::vector<std::string_view> rivals;
    data_->Index();
    const auto& lines = data_->rivalLines;
    auto it = std::lower_bound(lines.begin(), lines.end(), std::pair<std::uint32_t, std::uint32_t>{hash, 0});
    const std::optional<std::string_view> first = data_->base->FindName(hash);
    for (; it != lines.end() && it->first == hash; ++it) {
        const std::string_view name = data_->base->Lines()[it->second];
        if (!first || name.data() != first->data())
            rivals.push_back(name);
    }
    return rivals;
}

bool NameGrades::IsRivalLine(std::size_t line) const
{
    const std::string_view name = data_->base->Lines()[line];
    const std::optional<std::string_view> first = data_->base->FindName(brv_hash(name.data()));
    return !name.empty() && first && first->data() != name.data() && !SameFolded(*first, name);
}

std::vector<Evidence> NameGrades::EvidenceOf(std::string_view name) const
{
    const std::string text(name);
    const std::uint32_t hash = brv_hash(text.c_str());
    std::vector<Evidence> found;
    for (const evidence::EvidenceStore& store : data_->stores)
        store.ForName(hash, name, [&](const evidence::Record& record) { found.push_back(evidence::EvidenceOfRecord(record)); });
    return found;
}

std::optional<std::size_t> NameGrades::ListOf(std::uint32_t hash) const
{
    const std::optional<std::string_view> name = data_->base->FindName(hash);
    if (!name)
        return std::nullopt;
    const NameList& lines = data_->base->Lines();
    return lines.ListOf(LineOfName(lines, *name));
}

std::array<std::size_t, kNameGrades> NameGrades::LinesPerGrade() const
{
    std::array<std::size_t, kNameGrades> counts{};
    const NameList& lines = data_->base->Lines();
    const bool any = std::any_of(data_->stores.begin(), data_->stores.end(),
                                 [](const evidence::EvidenceStore& store) { return !store.Empty(); });
    for (std::size_t line = 0; line < lines.Count(); ++line)
        if (!lines[line].empty())
            ++counts[static_cast<std::size_t>(any ? GradeOfLine(line) : NameGrade::Listed)];
    return counts;
}

}  // namespace brv
