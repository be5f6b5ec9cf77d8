#pragma once

// What the window shows of the archive: the folder tree, the list with its
// search, the preview, the status bar and the caption, kept to the model and
// its pending changes. Another archive shows from its root, in table order;
// the same archive shown anew keeps the folder chosen, and may keep the
// entries selected.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "change_editor.h"
#include "entry_filter.h"
#include "entry_list.h"
#include "explorer_model.h"
#include "folder_tree.h"
#include "preview_pane.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/views.h"

class ArchiveView {
public:
    // The window's parts it shows in.
    struct Parts {
        toolkit::TForm& form;
        toolkit::TTreeView& tree;
        toolkit::TEdit& search;
        toolkit::TCheckBox& wholeArchive;
        toolkit::TVirtualList& list;
        toolkit::TButton& play;
        toolkit::TTextView& text;
        toolkit::THexView& hex;
        toolkit::TImageView& image;
        toolkit::TStatusBar& statusBar;
    };
    ArchiveView(const Parts& parts, explorer::ArchiveModel& model, ChangeEditor& editor);

    FolderTree& Folders() { return folders_; }
    EntryList& Rows() { return rows_; }
    const EntryList& Rows() const { return rows_; }
    PreviewPane& Preview() { return preview_; }

    // Another archive, or none: the changes forgotten, the search cleared.
    void ShowOther(explorer::ArchiveModel model);
    // The same archive anew: the changes shown in it, or forgotten.
    void ShowAgain(explorer::ArchiveModel model, bool keepSelection, bool changesKept);
    // A step of the changes: rows marked where they stand, or, when the
    // additions changed, the tree and list anew with the same entries selected.
    void ShowChanges(bool additionsChanged);
    // The rows of the folder chosen, the search and the filters.
    void Refill();
    // The filters beside the search, the rows filled anew.
    void SetFilter(explorer::FilterChoice choice);
    const explorer::FilterChoice& Filter() const { return filter_; }
    // Told when ShowEntry let go of filters that hid its entry.
    std::function<void()> OnFilterCleared;
    void SelectionChanged();
    // The entry in its own folder, the search cleared, its row selected.
    void ShowEntry(std::uint32_t entry);

    std::string ChosenFolderPath() const;
    // The entries a command takes: the selected rows, or the chosen
    // folder's entries when the tree has the focus.
    std::vector<std::uint32_t> ChosenEntries() const;

    // The status bar's last panel: the work that runs ("Opening x.xpac")
    // and how far it is ("... 40%"), else a word on the last command, else
    // the archive's damage.
    void SetWork(std::string text, std::string state);
    void SetWorkState(std::string state);
    void SetNotice(std::string notice);
    const std::string& Notice() const { return notice_; }
    void ShowStatus();
    void ShowCaption();

private:
    void ShowPendingInModel();
    void FillTree(std::uint32_t folder);

    Parts parts_;
    explorer::ArchiveModel& model_;
    ChangeEditor& editor_;
    FolderTree folders_;
    EntryList rows_;
    PreviewPane preview_;
    std::string workText_;
    std::string workState_;
    std::string notice_;
    explorer::FilterChoice filter_;
    // While the tree is made anew or the search cleared for another archive:
    // the list is filled once afterwards, not at each of their notices.
    bool refillHeld_ = false;
};
