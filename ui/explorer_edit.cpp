// The explorer's changes to an archive: chosen in the window, pending until
// Save, written by the engine's update exactly as `xpac update` writes.

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "explorer_form.h"
#include "explorer_texts.h"
#include "find_names_dialog.h"
#include "toolkit/application.h"
#include "toolkit/scoped_flag.h"
#include "xpac/archive_update.h"
#include "xpac/pack.h"
#include "xpac/system_files.h"
#include "xpac/xpac_error.h"

using toolkit::Application;

namespace {

constexpr const char* kAnyFile = "All files (*.*)|*.*";

// Another program's handle that keeps the archive from being written reads
// as a failure to open it, or to give the new one its name; the user is told
// what to do about it.
bool IsHeldOpenElsewhere(const std::string& message, const std::string& archivePath)
{
    const std::string quoted = " \"" + brv::FullPath(archivePath) + "\".";
    return brv::PathExists(archivePath) &&
           (message.rfind("Cannot open file" + quoted, 0) == 0 || message.rfind("Cannot create file" + quoted, 0) == 0);
}

}  // namespace

void ExplorerForm::ShowCaption()
{
    const std::string& path = model_.Path();
    if (path.empty()) {
        SetCaption(explorer_texts::kTitle);
        return;
    }
    SetCaption(std::string(explorer_texts::kTitle) + " - [" + FilePart(path) + (changes_.Empty() ? "" : "*") + "]");
}

// The caption tells whether anything waits for Save and the marks are
// redrawn. Replacing or removing the archive's own entries marks rows that
// stay where they are, selection and all. A step that changes the pending
// additions shows them in the tree and the list again, which places every
// entry anew, and then selects the entries that were selected.
void ExplorerForm::ShowChanges(bool additionsChanged)
{
    ShowCaption();
    if (!additionsChanged) {
        list.Refresh();
        return;
    }
    std::unordered_set<std::uint32_t> selected;
    for (const std::size_t row : list.SelectedRows())
        if (row < view_.Size())
            selected.insert(model_.At(view_[row]).hash);
    list.SetCount(0);
    model_.ShowPending(changes_.Additions());
    FillTree();
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < view_.Size() && rows.size() < selected.size(); ++row)
        if (selected.count(model_.At(view_[row]).hash) != 0)
            rows.push_back(row);
    if (!rows.empty())
        list.SelectRows(rows);
    ShowStatus();
}

std::string ExplorerForm::FolderPrefix() const
{
    return model_.IsOpen() && folder_ < model_.Folders().size() ? model_.Folders()[folder_].path : std::string();
}

void ExplorerForm::ReplaceClick()
{
    const std::vector<std::size_t> rows = list.SelectedRows();
    if (busy_ || !model_.IsOpen() || rows.size() != 1 || rows.front() >= view_.Size()) {
        Application.Beep();
        return;
    }
    const std::uint32_t index = view_[rows.front()];
    chooseDialog.title = "Replace " + model_.Name(index);
    chooseDialog.filter = kAnyFile;
    chooseDialog.options = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_FILEMUSTEXIST;
    if (!chooseDialog.Execute(Handle()))
        return;
    changes_.Replace(model_.At(index).hash, model_.Name(index), chooseDialog.fileName);
    ShowChanges(model_.IsPending(index));
}

void ExplorerForm::AddFiles(const std::vector<explorer::ChosenFile>& files)
{
    if (busy_ || !model_.IsOpen() || files.empty()) {
        Application.Beep();
        return;
    }
    changes_.Add(files);
    ShowChanges(true);
}

void ExplorerForm::AddFilesClick()
{
    if (busy_ || !model_.IsOpen()) {
        Application.Beep();
        return;
    }
    chooseDialog.title = "Add files to " + model_.Folders()[folder_].name;
    chooseDialog.filter = kAnyFile;
    chooseDialog.options = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
    if (!chooseDialog.Execute(Handle()))
        return;
    std::vector<explorer::ChosenFile> files;
    for (const std::string& path : chooseDialog.fileNames)
        files.push_back({path, FolderPrefix() + path.substr(brv::PathFolderLength(path))});
    AddFiles(files);
}

void ExplorerForm::AddFolderClick()
{
    if (busy_ || !model_.IsOpen()) {
        Application.Beep();
        return;
    }
    addFolderDialog.title = "Add the files below a folder to " + model_.Folders()[folder_].name;
    if (addFolderDialog.Execute(Handle()))
        AddFiles(explorer::FilesUnder(addFolderDialog.folder, FolderPrefix()));
}

void ExplorerForm::FilesDroppedAt(const std::vector<std::string>& paths, POINT place)
{
    // Onto a folder of the tree: added there. Anywhere else: opened.
    TVHITTESTINFO hit{};
    hit.pt = place;
    MapWindowPoints(Handle(), tree.Handle(), &hit.pt, 1);
    const HTREEITEM item = model_.IsOpen() ? TreeView_HitTest(tree.Handle(), &hit) : nullptr;
    if (item == nullptr || (hit.flags & TVHT_ONITEM) == 0) {
        FilesDropped(paths);
        return;
    }
    const auto folder = static_cast<std::uint32_t>(tree.Data(item));
    AddFiles(explorer::DroppedFiles(paths, model_.Folders()[folder].path));
}

void ExplorerForm::RemoveClick()
{
    const std::vector<std::uint32_t> entries = ChosenEntries();
    if (busy_ || entries.empty()) {
        Application.Beep();
        return;
    }
    std::vector<std::pair<std::uint32_t, std::string>> removed;
    for (const std::uint32_t index : entries)
        removed.emplace_back(model_.At(index).hash, model_.Name(index));
    changes_.Remove(removed);
    ShowChanges(std::any_of(entries.begin(), entries.end(),
                            [&](std::uint32_t index) { return model_.IsPending(index); }));
}

void ExplorerForm::UndoClick()
{
    if (busy_ || !changes_.Undo()) {
        Application.Beep();
        return;
    }
    // The step taken back may have been any: the additions are shown anew.
    ShowChanges(true);
}

void ExplorerForm::SaveClick()
{
    if (!changes_.Empty())
        SaveChanges();
}

void ExplorerForm::SaveAsClick()
{
    if (busy_ || !model_.IsOpen()) {
        Application.Beep();
        return;
    }
    saveAsDialog.title = "Save As";
    saveAsDialog.filter = explorer_texts::kArchiveFilter;
    saveAsDialog.forSaving = true;
    saveAsDialog.options = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (saveAsDialog.Execute(Handle()))
        SaveChanges(saveAsDialog.fileName);
}

bool ExplorerForm::SaveChanges(const std::string& outputPath)
{
    if (busy_ || !model_.IsOpen()) {
        Application.Beep();
        return false;
    }
    brv::UpdateOptions options = changes_.Options();
    options.outputPath = outputPath;
    options.replaceExisting = !outputPath.empty();
    const std::string archivePath = model_.Path();
    {
        const toolkit::ScopedFlag running(busy_);
        // The window's own reading handle must not stand in the writer's way.
        model_.ReleaseFile();
        try {
            brv::UpdateArchive(archivePath, options);
        } catch (const brv::XpacError& failure) {
            model_.TakeFileBack();
            if (!IsHeldOpenElsewhere(failure.what(), archivePath))
                throw;
            ShowHeldOpen(archivePath, failure.what());
            return false;
        }
        model_.TakeFileBack();
    }
    // What was written is what the window shows from now on, once the
    // worker has read it; until then nothing: the pending additions' names
    // go with the changes.
    list.SetCount(0);
    model_.Close();
    changes_.Reset(model_);
    ShowArchive();
    StartOpening(outputPath.empty() ? archivePath : outputPath);
    return true;
}

void ExplorerForm::ShowHeldOpen(const std::string& archivePath, const std::string& failure)
{
    Application.ShowMessageBox(Handle(),
                               "Another program holds \"" + brv::FullPath(archivePath) +
                                   "\" open, so it cannot be changed now; it stays as it was" +
                                   (changes_.Empty() ? "" : " and your changes are still pending") +
                                   ". Close it there and try again.\r\n\r\n" + Application.FailureText(failure),
                               explorer_texts::kTitle, MB_OK | MB_ICONERROR);
}

void ExplorerForm::CompactClick()
{
    if (busy_ || !model_.IsOpen()) {
        Application.Beep();
        return;
    }
    // Compact rewrites the archive as it stands on the disk.
    if (!SettleChanges())
        return;
    const std::string archivePath = model_.Path();
    std::optional<std::vector<std::string>> compacted;
    {
        const toolkit::ScopedFlag running(busy_);
        model_.ReleaseFile();
        try {
            compacted = brv::CompactArchive(archivePath);
        } catch (const brv::XpacError& failure) {
            model_.TakeFileBack();
            if (!IsHeldOpenElsewhere(failure.what(), archivePath))
                throw;
            ShowHeldOpen(archivePath, failure.what());
            return;
        }
        model_.TakeFileBack();
    }
    OpenArchive(archivePath);
    std::string text = "Nothing to compact: the archive is laid out as packing lays one out.";
    if (compacted && !compacted->empty()) {
        text = "Compacted away:";
        for (const std::string& part : *compacted)
            text += "\r\n" + part;
    }
    Application.ShowMessageBox(Handle(), text, texts::kInformationCaption, MB_OK | MB_ICONINFORMATION);
}

bool ExplorerForm::SettleChanges()
{
    if (changes_.Empty())
        return true;
    const int answer = Application.ShowMessageBox(
        Handle(), "Save the changes to \"" + FilePart(model_.Path()) + "\"?", explorer_texts::kTitle,
        MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDYES) {
        bool saved = false;
        toolkit::Guarded([&] { saved = SaveChanges(); });
        return saved;
    }
    DropChanges();
    return true;
}

void ExplorerForm::DropChanges()
{
    model_.ShowPending({});
    changes_.Reset(model_);
    ShowChanges(true);
}

void ExplorerForm::FindNamesClick()
{
    if (busy_ || !model_.IsOpen()) {
        Application.Beep();
        return;
    }
    brv::GuessRequest request;
    request.namesLists = {namesListPath_};
    if (!extraNamesPath_.empty())
        request.namesLists.push_back(extraNamesPath_);
    request.archives = {model_.Path()};
    FindNamesDialog dialog(Handle(), request, namesListPath_);
    dialog.OnAccepted = [this] { ReloadNames(); };
    dialog.Execute();
}
