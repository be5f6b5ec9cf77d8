#pragma once

// The explorer's window: a folder tree, the entry list with its search box,
// a preview of the chosen entry, the hash box and the status bar. Opening,
// naming, extracting, saving and compacting run on a worker while the window
// answers; reading never writes to an archive, and the changes made in the
// window are written only by Save, Save As and Compact, through the engine's
// update and pack, and mods are applied and reverted only by the Mods menu,
// through the engine's mod calls. The window holds its parts, routes its
// events to them and hands each concern to a part of its own: the tree, the
// list, the preview, the pending changes, the work that runs, the names'
// loading and the openings, each menu's commands, the hash box, the names'
// evidence, the recent files and the layout.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive_opening.h"
#include "archive_view.h"
#include "archive_watch.h"
#include "change_commands.h"
#include "change_editor.h"
#include "drag_out.h"
#include "edit_in_place.h"
#include "evidence_commands.h"
#include "explorer_jobs.h"
#include "explorer_menu.h"
#include "explorer_model.h"
#include "explorer_settings.h"
#include "explorer_work.h"
#include "extract_command.h"
#include "hash_box.h"
#include "mod_commands.h"
#include "name_entry.h"
#include "name_evidence.h"
#include "list_commands.h"
#include "list_filters.h"
#include "names_lists.h"
#include "recent_files.h"
#include "save_commands.h"
#include "thumbnail_view.h"
#include "toolkit/combo_box.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/file_drag.h"
#include "toolkit/form.h"
#include "toolkit/temp_folder.h"
#include "toolkit/thumbnail_grid.h"
#include "toolkit/views.h"
#include "window_layout.h"
#include "xpac/name_base.h"

class ExplorerForm : public toolkit::TForm {
    // First: its list is read while the window's parts are made.
    NamesLists names_;

public:
    // namesListPath: the main list, the one beside the program unless a test
    // names another; it is read while the window is made.
    // archivePath: opened once the window is shown, if given.
    explicit ExplorerForm(std::string namesListPath = brv::DefaultNamesListPath(), std::string archivePath = {},
                          std::string settingsPath = ExplorerSettings::DefaultPath());
    ~ExplorerForm() override;

    // The window's parts, in their tab order.
    toolkit::TEdit hashName;
    toolkit::TEdit hashValue;
    toolkit::TButton goTo;
    toolkit::TTreeView tree;
    toolkit::TEdit search;
    toolkit::TCheckBox wholeArchive;
    toolkit::TVirtualList list;
    toolkit::TThumbnailGrid thumbnails;
    // After the list in the tab order, though above it on the screen: Tab
    // from the search still reaches the list first.
    toolkit::TComboBox typeFilter;
    toolkit::TComboBox stateFilter;
    toolkit::TEdit minSize;
    toolkit::TEdit maxSize;
    toolkit::TButton play;
    toolkit::TTextView textPreview;
    toolkit::THexView hexPreview;
    toolkit::TImageView imagePreview;
    toolkit::TSplitter treeSplitter;
    toolkit::TSplitter previewSplitter;
    toolkit::TStatusBar statusBar;
    ExplorerMenu menu;
    toolkit::TOpenDialog OD;
    toolkit::TOpenDialog namesDialog;

    // Opens an archive as File > Open does once the file is chosen: with
    // changes pending, after asking what becomes of them; then on a worker,
    // after stopping the work that runs (once the names being loaded are
    // in); the archive shown so far stays until the new one is read. Esc
    // stops the opening.
    void OpenArchive(const std::string& path);
    // Writes the entries into folder, each name without dropFolder where it
    // starts with it, on a worker under a progress window with Cancel, and
    // tells how it went in a box at the end.
    void Extract(const std::vector<std::uint32_t>& entries, const std::string& folder, const std::string& dropFolder);
    // Reads the names lists again, or with another added, on the worker;
    // the archive shown is named anew there too, and shown so at the end.
    void ReloadNames() { opening_.ReloadNames(); }
    void AddNamesList(const std::string& path) { opening_.AddNamesList(path); }
    void GoToHash() { hashBox_.GoTo(); }
    // The entries the extract commands take: the selected rows, or the
    // current folder's entries when the tree has the focus.
    std::vector<std::uint32_t> ChosenEntries() const;
    void CopySelection(bool hashes);
    const ThumbnailView& Thumbnails() const { return thumbnailView_; }
    const EntryList& Entries() const { return view_.Rows(); }

    const explorer::ArchiveModel& Model() const { return model_; }
    const explorer::PendingChanges& Changes() const { return editor_.Changes(); }
    const NameEvidence& Evidence() const { return evidence_; }
    PreviewPane& Preview() { return view_.Preview(); }
    // The job that runs, if any.
    Job Running() const { return work_.Running(); }
    bool Busy() const { return work_.Busy(); }
    // Runs the window's messages until the work has ended, for programs
    // that drive the window one step after another.
    void WaitForWork() { work_.WaitForEnd(); }
    // The show command for the window's first showing: maximized when it
    // was so when it closed.
    int FirstShow(int given) const { return layout_.FirstShow(given); }

    // Writes the pending changes on the worker, through the engine's update
    // (into outputPath when given, the archive then left as it was), then
    // shows what was written; the added files' names go into the names
    // list. False when it could not start.
    bool SaveChanges(const std::string& outputPath = {});
    void AddFiles(const std::vector<explorer::ChosenFile>& files) { changeCommands_.Add(files); }
    // What the window does, now and then, about the archive shown changing
    // on disk (another program wrote it): with nothing pending it reads it
    // again, keeping the folder and the selection; with changes pending it
    // asks first, and a No keeps what is shown until the file changes again.
    // The pending changes stay either way. Not while work runs or a box is open.
    void CheckArchiveOnDisk();

    // What a drag of the selected rows carries (named below the folder
    // shown), or of a folder of the tree with everything below it.
    std::shared_ptr<toolkit::DraggedFiles> RowsDrag();
    std::shared_ptr<toolkit::DraggedFiles> FolderDrag(std::uint32_t folder);
    // Edit > Open With Default Program on the entry.
    void OpenWithDefaultProgram(std::uint32_t entry);
    // Takes the files opened so that changed: each a pending Replace.
    void CheckEditedFiles() { edit_.Check(CanEdit()); }
    const EditInPlace& Edits() const { return edit_; }
    // The name typed for the entry, as Name This Entry takes it on OK: why
    // it was not taken, empty once the entry is named; a beep when it
    // cannot run now (a job runs, the entry has a name).
    std::string GiveName(std::uint32_t entry, const std::string& typed);

protected:
    void FormCreate() override;
    void FormResize() override;
    bool ShortCut(const MSG& message) override;
    void FilesDropped(const std::vector<std::string>& paths) override;
    void FilesDroppedAt(const std::vector<std::string>& paths, POINT place) override;
    void ContextPopup(HWND control, POINT place) override;
    void CloseQuery() override;
    void MenuOpening() override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void WireControls();
    void WireMenu();
    // No job writes the archive: another may be opened, the window closed.
    bool CanOpen() const
    {
        return Running() != Job::Saving && Running() != Job::Compacting && Running() != Job::ApplyingMods &&
               Running() != Job::RevertingMods;
    }
    bool CanEdit() const { return changeCommands_.CanEdit(); }

    void FiltersChanged();

    void OpenClick();
    void AddNamesClick();
    void Named(std::uint32_t entry);
    std::optional<std::uint32_t> OneSelected() const;

    std::string startArchive_;
    ExplorerSettings settings_;
    WindowLayout layout_;
    explorer::ArchiveModel model_;
    ChangeEditor editor_;
    ArchiveView view_;
    RecentFiles recent_;
    NameEvidence evidence_;
    // Before the commands that start its jobs, so the work stops before
    // anything it uses goes.
    ExplorerWork work_;
    ExtractCommand extract_;
    SaveCommands save_;
    ModCommands mods_;
    ArchiveOpening opening_;
    // The files written for other programs (dragged out, opened in their own
    // programs), and the commands that write them: the folder goes last,
    // once nothing watches it.
    toolkit::TempFolder scratch_{"BRVXPACExplorer"};
    DragOut drag_;
    EditInPlace edit_;
    NameEntry naming_;
    ListFilters filters_;
    ListCommands listCommands_;
    EvidenceCommands evidenceCommands_;
    HashBox hashBox_;
    ChangeCommands changeCommands_;
    ThumbnailView thumbnailView_;
    ArchiveWatch watch_;
};
