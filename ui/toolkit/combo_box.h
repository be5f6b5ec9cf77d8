#pragma once

// A drop-down list to choose one of its items from, as the list's filters
// offer their choices.

#include <string>
#include <vector>

#include "controls.h"

namespace toolkit {

class TComboBox : public TControl {
public:
    // bounds.height is the closed box's; the list drops below it.
    TComboBox(TForm& form, const Bounds& bounds);
    // Moves the closed box; the list keeps its room to drop below it.
    void Place(const RECT& bounds);
    // The items in place of those before, the first chosen.
    void SetItems(const std::vector<std::string>& items);
    // The chosen item's place, 0 when none is.
    std::size_t Chosen() const;
    // Chooses the item, without telling OnChange.
    void Choose(std::size_t item);
    std::string ItemText(std::size_t item) const;
    // The user chose another item.
    Event OnChange;
    bool OnCommand(int code) override;
};

}  // namespace toolkit
