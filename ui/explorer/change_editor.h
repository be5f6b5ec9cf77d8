#pragma once

// The commands that change the open archive, each one step of the pending
// changes that Undo takes back: Replace with a picked file, Add Files, Add
// Folder and files dropped on a folder of the tree, Remove. Nothing is
// written before Save.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "explorer_changes.h"
#include "explorer_model.h"
#include "toolkit/dialogs.h"

class ChangeEditor {
public:
    explicit ChangeEditor(const explorer::ArchiveModel& model) : model_(model) {}

    toolkit::TOpenDialog chooseDialog;  // the files for Replace and Add Files
    toolkit::TFolderDialog addFolderDialog;

    const explorer::PendingChanges& Changes() const { return changes_; }
    // Forgets every change, for the archive the model shows now.
    void Reset() { changes_.Reset(model_); }

    // Each tells OnChanged once it changed something. Replace and the Add
    // commands ask for the files first; a cancelled dialog changes nothing.
    void Replace(HWND owner, std::uint32_t entry);
    // The same with the file given: an entry edited in its own program.
    void ReplaceWith(std::uint32_t entry, const std::string& path);
    void AddFiles(HWND owner, std::uint32_t folder);
    void AddFolder(HWND owner, std::uint32_t folder);
    void Add(const std::vector<explorer::ChosenFile>& files);
    void Remove(const std::vector<std::uint32_t>& entries);
    // False when there is nothing to take back.
    bool Undo();

    // additionsChanged: the files to be added are others now, so the tree
    // and the list show them anew; else only the marks of the archive's own
    // rows changed.
    std::function<void(bool additionsChanged)> OnChanged;

private:
    void Changed(bool additionsChanged);

    const explorer::ArchiveModel& model_;
    explorer::PendingChanges changes_;
};
