#pragma once

// The explorer's window: a folder tree, the entry list with its search box,
// a preview of the chosen entry, the hash box and the status bar. It shows
// an archive without writing anything; only Extract writes, through the
// unpacking and its safety rules.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/file_part.h"
#include "explorer_changes.h"
#include "explorer_model.h"
#include "explorer_settings.h"
#include "extract_progress.h"
#include "toolkit/background_job.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/form.h"
#include "toolkit/menu.h"
#include "toolkit/views.h"
#include "xpac/name_base.h"

class ExplorerForm : public toolkit::TForm {
public:
    // namesListPath: the main list, the one beside the program unless a test
    // names another. archivePath: opened once the window is shown, if given.
    explicit ExplorerForm(std::string namesListPath = brv::DefaultNamesListPath(), std::string archivePath = {},
                          std::string settingsPath = ExplorerSettings::DefaultPath());
    ~ExplorerForm() override;

    toolkit::TOpenDialog OD;
    toolkit::TOpenDialog namesDialog;
    toolkit::TEdit hashName;
    toolkit::TEdit hashValue;
    toolkit::TButton goTo;
    toolkit::TTreeView tree;
    toolkit::TEdit search;
    toolkit::TCheckBox wholeArchive;
    toolkit::TVirtualList list;
    toolkit::TButton play;
    toolkit::TTextView textPreview;
    toolkit::THexView hexPreview;
    toolkit::TImageView imagePreview;
    toolkit::TSplitter treeSplitter;
    toolkit::TSplitter previewSplitter;
    toolkit::TStatusBar statusBar;
    toolkit::TMainMenu menu;
    toolkit::TMenuItem fileMenu, openItem, addNamesItem, recentMenu, separator1, extractItem, extractAllItem, separator2,
        exitItem;
    std::vector<std::unique_ptr<toolkit::TMenuItem>> recentItems;
    toolkit::TMenuItem editMenu, findItem, selectAllItem, copyNamesItem, copyHashesItem;
    toolkit::TMenuItem toolsMenu, reloadNamesItem;

    // Opens an archive as File > Open does once the file is chosen: with
    // changes pending, after asking what becomes of them; then on a worker,
    // after stopping any work still running; the archive shown so far stays
    // until the new one is read. Esc stops the opening.
    void OpenArchive(const std::string& path);
    // Writes the entries into folder, each name without dropFolder where it
    // starts with it, on a worker under a progress window with Cancel, and
    // tells how it went in a box at the end.
    void Extract(const std::vector<std::uint32_t>& entries, const std::string& folder, const std::string& dropFolder);
    void ReloadNames();
    void AddNamesList(const std::string& path);
    void GoToHash();
    // The entries the extract commands take: the selected rows, or the
    // current folder's entries when the tree has the focus.
    std::vector<std::uint32_t> ChosenEntries() const;
    void CopySelection(bool hashes);

    const explorer::ArchiveModel& Model() const { return model_; }
    // An opening or an extraction runs.
    bool Busy() const { return busy_; }
    // Runs the window's messages until that work has ended, for programs
    // that drive the window one step after another.
    void WaitForWork();

    // Changing the archive (explorer_edit.cpp): every change waits for Save.
    toolkit::TOpenDialog chooseDialog;  // the files for Replace and Add Files
    toolkit::TOpenDialog saveAsDialog;
    toolkit::TFolderDialog addFolderDialog;
    toolkit::TMenuItem saveItem{"Save\tCtrl+S", [this] { SaveClick(); }};
    toolkit::TMenuItem saveAsItem{"Save As...", [this] { SaveAsClick(); }};
    toolkit::TMenuItem compactItem{"Compact", [this] { CompactClick(); }};
    toolkit::TMenuItem separator3{toolkit::kSeparator};
    toolkit::TMenuItem undoItem{"Undo\tCtrl+Z", [this] { UndoClick(); }};
    toolkit::TMenuItem separator4{toolkit::kSeparator};
    toolkit::TMenuItem separator5{toolkit::kSeparator};
    toolkit::TMenuItem replaceItem{"Replace...", [this] { ReplaceClick(); }};
    toolkit::TMenuItem addFilesItem{"Add Files...", [this] { AddFilesClick(); }};
    toolkit::TMenuItem addFolderItem{"Add Folder...", [this] { AddFolderClick(); }};
    toolkit::TMenuItem removeItem{"Remove\tDel", [this] { RemoveClick(); }};
    toolkit::TMenuItem findNamesItem{"Find Names...", [this] { FindNamesClick(); }};

    const explorer::PendingChanges& Changes() const { return changes_; }
    // Writes the pending changes through the engine's update, into outputPath
    // when given, and opens what was written; true when it was.
    bool SaveChanges(const std::string& outputPath = {});
    // With changes pending, asks Save / Don't Save / Cancel; false for Cancel
    // or a Save that failed.
    bool SettleChanges();
    void AddFiles(const std::vector<explorer::ChosenFile>& files);

protected:
    void FormCreate() override;
    void FormResize() override;
    bool ShortCut(const MSG& message) override;
    void FilesDropped(const std::vector<std::string>& paths) override;
    void FilesDroppedAt(const std::vector<std::string>& paths, POINT place) override;
    void ContextPopup(HWND control, POINT place) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void BuildMenu();
    void OpenClick();
    void AddNamesClick();
    void ExtractClick();
    void ExtractAllClick();
    // The main list (unless withMain is false) and the added one if any,
    // layered as xpac's --names main --names added: the first list that
    // names a hash wins. On failure the names stay as they were.
    void LoadNames(bool withMain, const std::string& addedPath);
    // OpenArchive once the pending changes are settled.
    void StartOpening(const std::string& path);
    void OpeningEnded();
    void ExtractionEnded();
    void WorkProgress(LPARAM thousandths);
    // Cancels the work running, waits for it, and shows the window as it was before it.
    void StopWork();
    void ShowArchive();
    void FillTree();
    void AddTreeItem(std::uint32_t folder, HTREEITEM parent);
    void AddTreeChildren(std::uint32_t folder);
    // The folder's item, made with its parents' children where not made yet.
    HTREEITEM FolderItem(std::uint32_t folder);
    void ShowFolder(std::uint32_t folder);
    void Refill();
    void SortBy(int column);
    void ShowPreview();
    enum class PreviewKind { Text, Hex, Image };
    void ShowPreviewKind(PreviewKind kind);
    // The entry's bytes for a whole-data preview; empty when it is larger than limit.
    std::string EntryBytes(std::uint32_t index, std::size_t limit);
    void PlayPreviewedSound();
    void ShowStatus();
    std::string Cell(std::size_t row, int column);
    void GoUp();
    void ShowRecentFiles();
    void SaveLayout();
    void PlaceAsLastTime();
    void CloseQuery() override;
    void SaveClick();
    void SaveAsClick();
    void CompactClick();
    void ShowHeldOpen(const std::string& archivePath, const std::string& failure);
    void UndoClick();
    void ReplaceClick();
    void AddFilesClick();
    void AddFolderClick();
    void RemoveClick();
    void FindNamesClick();
    void ShowChanges(bool additionsChanged);
    void DropChanges();
    void ShowCaption();
    std::string FolderPrefix() const;

    std::string namesListPath_;
    std::string startArchive_;
    // The names the next opening takes; the model holds those it was named from.
    explorer::SharedNames names_ = std::make_shared<const brv::NameBase>();
    bool mainNamesLoaded_ = false;
    std::string extraNamesPath_;
    explorer::ArchiveModel model_;
    explorer::EntryView view_;
    std::vector<HTREEITEM> folderItems_;
    std::uint32_t folder_ = explorer::kRootFolder;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    std::uint32_t previewed_ = 0xFFFFFFFFu;  // none
    bool busy_ = false;
    std::string sound_;  // the WAV being played: the system reads it from here
    std::string extractFolder_;
    bool fullPaths_ = false;
    ExplorerSettings settings_;
    std::vector<std::string> recentFiles_;
    int treeWidth_;     // in pixels
    int previewWidth_;
    explorer::PendingChanges changes_;
    // The work off the window's thread. The worker writes only opening_'s
    // model or tally_, and the window's thread reads them only once the job
    // has ended and is joined; the rest here is the window thread's.
    std::unique_ptr<explorer::ArchiveModel> opening_;
    std::string openingText_;
    std::unique_ptr<ExtractProgress> progress_;
    ExtractTally tally_;
    std::size_t extractCount_ = 0;
    std::string extractInto_;
    // Last, so the work stops before anything it uses goes.
    toolkit::BackgroundJob job_;
};
