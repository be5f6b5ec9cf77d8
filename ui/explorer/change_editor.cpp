/*
 * Turns what the user picked into steps of changes_ and tells OnChanged after each one. Entry
 * numbers hold only for the model as shown now, so Replace and Remove hand on hash and name
 * instead. The flag passed to OnChanged decides how much the window must rebuild.
 */
#include "change_editor.h"

#include <algorithm>
#include <utility>

#include "xpac/system_files.h"

namespace {

constexpr const char* kAnyFile = "All files (*.*)|*.*";

// A tree folder's path, ending in '\', or empty for the root.
std::string PrefixOf(const explorer::ArchiveModel& model, std::uint32_t folder)
{
    // A folder number past the end counts as the root.
    return folder < model.Folders().size() ? model.Folders()[folder].path : std::string();
}

}  // namespace

void ChangeEditor::Changed(bool additionsChanged)
{
    if (OnChanged)
        OnChanged(additionsChanged);
}

void ChangeEditor::Replace(HWND owner, std::uint32_t entry)
{
    chooseDialog.title = "Replace " + model_.Name(entry);
    chooseDialog.filter = kAnyFile;
    chooseDialog.options = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_FILEMUSTEXIST;
    if (!chooseDialog.Execute(owner))
        return;
    ReplaceWith(entry, chooseDialog.fileName);
}

void ChangeEditor::ReplaceWith(std::uint32_t entry, const std::string& path)
{
    changes_.Replace(model_.At(entry).hash, model_.Name(entry), path);
    // Replacing a file that is itself waiting to be added changes the additions, not just a mark
    // on an archive row.
    Changed(model_.IsPending(entry));
}

void ChangeEditor::AddFiles(HWND owner, std::uint32_t folder)
{
    chooseDialog.title = "Add files to " + model_.Folders()[folder].name;
    chooseDialog.filter = kAnyFile;
    chooseDialog.options = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
    if (!chooseDialog.Execute(owner))
        return;
    std::vector<explorer::ChosenFile> files;
    for (const std::string& path : chooseDialog.fileNames)
        files.push_back({path, PrefixOf(model_, folder) + path.substr(brv::PathFolderLength(path))});
    Add(files);
}

void ChangeEditor::AddFolder(HWND owner, std::uint32_t folder)
{
    addFolderDialog.title = "Add the files below a folder to " + model_.Folders()[folder].name;
    if (addFolderDialog.Execute(owner))
        Add(explorer::FilesUnder(addFolderDialog.folder, PrefixOf(model_, folder)));
}

void ChangeEditor::Add(const std::vector<explorer::ChosenFile>& files)
{
    // No files, no step: otherwise Undo would have an empty one to take back.
    if (files.empty())
        return;
    changes_.Add(files);
    Changed(true);
}

void ChangeEditor::Remove(const std::vector<std::uint32_t>& entries)
{
    std::vector<std::pair<std::uint32_t, std::string>> removed;
    for (const std::uint32_t entry : entries)
        removed.emplace_back(model_.At(entry).hash, model_.Name(entry));
    changes_.Remove(removed);
    // changes_ has dropped the entries by now, but model_ still marks which of them were
    // additions. One addition among them is enough for true; entries of the archive alone give
    // false.
    Changed(std::any_of(entries.begin(), entries.end(), [this](std::uint32_t entry) { return model_.IsPending(entry); }));
}

bool ChangeEditor::Undo()
{
    if (!changes_.Undo())
        return false;
    // The step taken back may have been any: the additions are shown anew.
    Changed(true);
    return true;
}
