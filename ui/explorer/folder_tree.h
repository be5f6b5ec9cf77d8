#pragma once

// The folder tree of the archive shown: an item per folder with its entry
// count, made as its parent is first opened (tens of thousands of folders
// would cost the first paint a noticeable wait), and the folder chosen in it.

#include <cstdint>
#include <vector>

#include "explorer_model.h"
#include "toolkit/views.h"

class FolderTree {
public:
    FolderTree(toolkit::TTreeView& view, const explorer::ArchiveModel& model);

    // Shows the model's folders anew with folder chosen, or the root where
    // the model has no such folder; nothing for a closed model.
    void Fill(std::uint32_t folder);
    // The folder chosen, as the tree last told it.
    std::uint32_t Chosen() const { return chosen_; }
    // Chooses folder: its item selected (made first where it is not yet),
    // which the view tells its OnSelect.
    void Choose(std::uint32_t folder);
    void ChooseParent();
    // For the view's OnSelect and OnExpanding.
    void Selected(LPARAM folder);
    void Expanding(LPARAM folder);
    // The folder of an item of the view.
    std::uint32_t FolderOf(HTREEITEM item) const { return static_cast<std::uint32_t>(view_.Data(item)); }

private:
    void AddItem(std::uint32_t folder, HTREEITEM parent);
    void AddChildren(std::uint32_t folder);
    // The folder's item, made with its parents' children where not made yet.
    HTREEITEM ItemOf(std::uint32_t folder);

    toolkit::TTreeView& view_;
    const explorer::ArchiveModel& model_;
    std::vector<HTREEITEM> items_;  // by folder; null where not made yet
    std::uint32_t chosen_ = explorer::kRootFolder;
};
