/*
 * Fills the type and state boxes and turns what all four boxes hold into one FilterChoice. A
 * change in one of them calls OnChange, whose receiver can then ask for Choice and SizeTypo.
 */
#include "list_filters.h"

#include <commctrl.h>

#include <limits>

#include "explorer_texts.h"
#include "xpac/content_type.h"

namespace {

void SetCue(const toolkit::TEdit& box, const wchar_t* cue)
{
    SendMessageW(box.Handle(), EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(cue));
}

// An empty box means no limit, so it is not a typo.
bool IsTypo(const std::string& text) { return !text.empty() && !explorer::ParseSize(text); }

}  // namespace

ListFilters::ListFilters(toolkit::TComboBox& type, toolkit::TComboBox& state, toolkit::TEdit& minSize,
                         toolkit::TEdit& maxSize)
    : type_(type), state_(state), minSize_(minSize), maxSize_(maxSize)
{
    std::vector<std::string> types{explorer_texts::kAllTypes};
    for (const std::string_view name : brv::ContentTypeNames())
        types.emplace_back(name);
    type_.SetItems(types);
    state_.SetItems(explorer::StateChoiceTexts());
    SetCue(minSize_, L"min size (K, M)");
    SetCue(maxSize_, L"max size");
    const auto changed = [this] {
        if (!clearing_ && OnChange)
            OnChange();
    };
    type_.OnChange = changed;
    state_.OnChange = changed;
    minSize_.OnChange = changed;
    maxSize_.OnChange = changed;
}

explorer::FilterChoice ListFilters::Choice() const
{
    explorer::FilterChoice choice;
    // Item 0 is "all types", which leaves choice.type as it was made.
    if (type_.Chosen() > 0)
        choice.type = type_.ItemText(type_.Chosen());
    // The cast needs StateChoiceTexts to list its texts in the order of the enum's values.
    choice.state = static_cast<explorer::StateChoice>(state_.Chosen());
    // Empty or unreadable sizes fall back to 0 and the largest value, a range that holds every
    // size.
    choice.minSize = explorer::ParseSize(minSize_.Text()).value_or(0);
    choice.maxSize = explorer::ParseSize(maxSize_.Text()).value_or(std::numeric_limits<std::uint64_t>::max());
    return choice;
}

void ListFilters::Clear()
{
    // Setting the boxes can fire their change handlers; the flag keeps those from calling OnChange
    // for a half-cleared filter.
    clearing_ = true;
    type_.Choose(0);
    state_.Choose(0);
    minSize_.SetText("");
    maxSize_.SetText("");
    clearing_ = false;
}

bool ListFilters::SizeTypo() const { return IsTypo(minSize_.Text()) || IsTypo(maxSize_.Text()); }
