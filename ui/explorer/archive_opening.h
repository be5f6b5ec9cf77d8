#pragma once

// The names lists read and archives opened on the window's worker: the
// names come first, so an opening asked for while they load waits for them;
// the archive shown is named anew once new lists are in, read again when it
// changed on disk, and shown anew once the window wrote it. What the work
// reports meanwhile goes into the status bar.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive_view.h"
#include "archive_watch.h"
#include "explorer_jobs.h"
#include "explorer_menu.h"
#include "explorer_model.h"
#include "explorer_work.h"
#include "name_evidence.h"
#include "names_lists.h"
#include "recent_files.h"
#include "toolkit/dialogs.h"
#include "toolkit/menu.h"

class ArchiveOpening {
public:
    // openDialog: File > Open's, which starts next time at the archive opened.
    ArchiveOpening(HWND owner, explorer::ArchiveModel& model, NamesLists& names, ArchiveView& view,
                   RecentFiles& recent, const toolkit::TMainMenu& bar, toolkit::TOpenDialog& openDialog,
                   ExplorerWork& work, ArchiveWatch& watch);

    // Tools > Reload Names and Find Names.
    void Wire(ExplorerMenu& menu);
    // Read the names lists again, or with another added: not while work
    // runs (a beep); the archive shown is named anew too.
    void ReloadNames();
    void AddNamesList(const std::string& path);
    // Finds names for the archive shown, with the lists read again once
    // the ones found are put in; a beep while work runs or with no archive
    // shown.
    void FindNames();

    // The lists read and, when an archive is shown, a copy of it named from
    // them: the entries in view keep the names they have until the end.
    void LoadNames(NamesLists::Lists lists);
    // Once the work that runs has stopped, or once the names being loaded
    // are in. again: the archive shown, read again after it changed on disk.
    void Open(const std::string& path, bool again = false);
    // What the window does, now and then, about the archive shown changing
    // on disk; see ExplorerForm::CheckArchiveOnDisk.
    void CheckOnDisk(bool changesPending);
    void Progress(Job job, LPARAM figure);
    // What Save, Save As, Compact or a mod run wrote and read again, shown
    // from now on, with the added files' names taken into the lists.
    void ShowWritten(WrittenArchive& written);

    // An opening waits for the names.
    bool Waiting() const { return next_.has_value(); }
    // Esc on an opening that waits: it is dropped, the names go on loading.
    void DropWaiting();

    // Told the names now shown, with the evidence of the lists they come from.
    std::function<void(GradedNames& graded)> OnNamesTaken;

private:
    void NamesEnded(const JobEnd& end, const NamesLists::Lists& lists, GradedNames& graded,
                    std::optional<explorer::ArchiveModel>& renamed);
    void OpeningEnded(const JobEnd& end, const std::string& path, explorer::ArchiveModel& opened, bool again);
    void ReadAgainEnded(const JobEnd& end, const std::string& path, explorer::ArchiveModel& opened);

    HWND owner_;
    explorer::ArchiveModel& model_;
    NamesLists& names_;
    ArchiveView& view_;
    RecentFiles& recent_;
    const toolkit::TMainMenu& bar_;
    toolkit::TOpenDialog& openDialog_;
    ExplorerWork& work_;
    ArchiveWatch& watch_;
    // An opening asked for while the names load: it starts once they are in.
    std::optional<std::string> next_;
};
