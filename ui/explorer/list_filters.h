#pragma once

// The filters beside the search: a type (the types the Type column tells),
// a state (as the State column shows it) and a range of sizes typed as
// bytes or with K, M or G. A size box whose text is no size counts as
// empty and is marked so in the status bar's word.

#include <functional>
#include <string>

#include "entry_filter.h"
#include "toolkit/combo_box.h"
#include "toolkit/controls.h"

class ListFilters {
public:
    ListFilters(toolkit::TComboBox& type, toolkit::TComboBox& state, toolkit::TEdit& minSize, toolkit::TEdit& maxSize);

    // What the boxes say now.
    explorer::FilterChoice Choice() const;
    // Every box back to no filter, without telling OnChange.
    void Clear();
    // A size box holds text that is no size.
    bool SizeTypo() const;

    // A box changed.
    std::function<void()> OnChange;

private:
    toolkit::TComboBox& type_;
    toolkit::TComboBox& state_;
    toolkit::TEdit& minSize_;
    toolkit::TEdit& maxSize_;
    bool clearing_ = false;
};
