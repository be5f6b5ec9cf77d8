#pragma once

// The filters beside the list's search: by type (as the Type column tells
// it), by state (as the State column shows it: a pending change before the
// naming) and by a range of sizes; and sizes as the list shows them.
// Portable, so it is tested natively.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "explorer_changes.h"
#include "explorer_model.h"

namespace explorer {

enum class StateChoice : std::uint8_t { Any, Unknown, Changed, Added, Removed, Refused };

// What the filters are set to.
struct FilterChoice {
    std::string type;  // a content type's name; empty for any
    StateChoice state = StateChoice::Any;
    std::uint64_t minSize = 0;
    std::uint64_t maxSize = std::numeric_limits<std::uint64_t>::max();  // inclusive
};

class EntryFilter {
public:
    // Keeps every entry.
    EntryFilter() = default;
    // The changes are looked at now: a filter made before a change does not see it.
    EntryFilter(FilterChoice choice, const PendingChanges& changes);

    bool KeepsAll() const { return keepsAll_; }
    // The type filter reads every entry's first bytes.
    bool NeedsTypes() const { return !choice_.type.empty(); }
    bool Keeps(ArchiveModel& model, std::size_t index) const;

private:
    StateChoice ShownState(const Entry& entry) const;

    FilterChoice choice_;
    bool keepsAll_ = true;
    // The pending changes by hash, sorted: a few, looked up for a million entries.
    std::vector<std::pair<std::uint32_t, ChangeKind>> changes_;
};

// The state choices as the window offers them, in StateChoice order.
const std::vector<std::string>& StateChoiceTexts();

// A size as the list shows it: bytes below 1 KiB ("512 bytes"), else KiB,
// MiB or GiB with one decimal ("1.5 KiB", "12.0 MiB").
std::string SizeText(std::uint64_t bytes);
// A size typed into a size box: a number of bytes, or with one decimal part
// and K, M or G (KB, KiB, MB... alike, any case, steps of 1024). Nothing for
// anything else; an empty text is no bound and gives nothing as well.
std::optional<std::uint64_t> ParseSize(std::string_view text);

}  // namespace explorer
