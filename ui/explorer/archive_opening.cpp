/*
 * Loads names lists and opens archives on the worker, then hands the results to the window.
 * LoadNames and Open each start a job that fills objects shared with its end handler, and
 * NamesEnded or OpeningEnded moves them into the view only when the job succeeded. An opening
 * asked for while names load waits in next_ and is started by NamesEnded. CheckOnDisk sends a
 * changed archive through the same Open with again set, which ends in ReadAgainEnded instead.
 */
#include "archive_opening.h"

#include <exception>
#include <memory>
#include <utility>

#include "common/file_part.h"
#include "explorer_jobs.h"
#include "explorer_texts.h"
#include "find_names_dialog.h"
#include "refused.h"
#include "toolkit/application.h"
#include "xpac/system_files.h"

using toolkit::Application;

namespace {

// Built up in place: g++ 12 takes a sum of a literal and a number's text
// for an overlapping copy (-Wrestrict) once it is inlined here.
std::string WorkState(LPARAM thousandths)
{
    // Whole percent, rounded down: 437 gives "... 43%" and 1000 gives "... 100%".
    std::string state = "... ";
    state += std::to_string(thousandths / 10);
    state += '%';
    return state;
}

}  // namespace

// Only stores what it is given and starts no work. The two names commands of the menu reach this
// object once Wire has run.
ArchiveOpening::ArchiveOpening(HWND owner, explorer::ArchiveModel& model, NamesLists& names, ArchiveView& view,
                               RecentFiles& recent, const toolkit::TMainMenu& bar, toolkit::TOpenDialog& openDialog,
                               ExplorerWork& work, ArchiveWatch& watch)
    : owner_(owner),
      model_(model),
      names_(names),
      view_(view),
      recent_(recent),
      bar_(bar),
      openDialog_(openDialog),
      work_(work),
      watch_(watch)
{
}

// ---- The names

void ArchiveOpening::Wire(ExplorerMenu& menu)
{
    // The handlers capture this, so the object has to outlive the menu's clicks.
    menu.reloadNames.SetOnClick([this] { ReloadNames(); });
    menu.findNames.SetOnClick([this] { FindNames(); });
}

// Refused is given the condition that must hold, here that no job is running, and its true result
// ends the command.
void ArchiveOpening::ReloadNames()
{
    if (!Refused(!work_.Busy()))
        LoadNames(names_.Reloaded());
}

// The longer set of lists is only a proposal here; NamesEnded takes it over if the load succeeds,
// so a list that cannot be read is not kept.
void ArchiveOpening::AddNamesList(const std::string& path)
{
    if (!Refused(!work_.Busy()))
        LoadNames(names_.WithAdded(path));
}

// Needs an open archive besides an idle worker, because the request names that archive as the one
// to search.
void ArchiveOpening::FindNames()
{
    if (Refused(!work_.Busy() && model_.IsOpen()))
        return;
    brv::GuessRequest request;
    request.namesLists = names_.Paths();
    request.archives = {model_.Path()};
    FindNamesDialog dialog(owner_, request, names_.MainPath());
    // Set before Execute, which runs the dialog. Accepted names reach the window by the ordinary
    // reload.
    dialog.OnAccepted = [this] { ReloadNames(); };
    dialog.Execute();
}

// The job fills graded and renamed, and the end handler reads them afterwards. Both are shared
// pointers so that they outlive this call, which returns while the job still runs.
void ArchiveOpening::LoadNames(NamesLists::Lists lists)
{
    auto graded = std::make_shared<GradedNames>();
    auto renamed = std::make_shared<std::optional<explorer::ArchiveModel>>();
    // The worker renames a copy, so the archive on show keeps its old names until the load has
    // succeeded. With no archive open the optional stays empty and the job only reads and grades
    // the lists.
    if (model_.IsOpen())
        renamed->emplace(model_.Copy());
    view_.SetWork(explorer_texts::kReadingNames, "...");
    // TakeReadAhead runs here, while the job is being put together, and not on the worker. If it
    // gives a read-ahead of these lists the job waits for that, otherwise it loads them itself;
    // the stop token goes to either.
    work_.Start(
        Job::Names, {},
        [lists, graded, renamed, ahead = names_.TakeReadAhead(lists)](toolkit::JobProgress& progress) {
            *graded = GradeNames(ahead ? ahead->Wait(progress.StopToken()) : NamesLists::Load(lists, progress.StopToken()),
                                 lists.paths);
            if (*renamed)
                (*renamed)->Resolve(graded->base, [&progress](unsigned thousandths) {
                    // Asked at each progress step, so a stop ends a long renaming early by an
                    // exception.
                    progress.ThrowIfStopped();
                    progress.Report(static_cast<LPARAM>(thousandths));
                });
        },
        [this, lists, graded, renamed](const JobEnd& end) { NamesEnded(end, lists, *graded, *renamed); });
}

void ArchiveOpening::NamesEnded(const JobEnd& end, const NamesLists::Lists& lists, GradedNames& graded,
                                std::optional<explorer::ArchiveModel>& renamed)
{
    view_.SetWork({}, {});
    // Emptied before anything else happens, so the Open below starts with no path still marked as
    // waiting.
    const std::optional<std::string> next = std::exchange(next_, std::nullopt);
    if (!end.stopped && !end.failure) {
        names_.Take(lists, graded.base);
        OnNamesTaken(graded);
        // Whether an archive is open is asked again, since the copy was made when the load began.
        if (renamed && model_.IsOpen())
            view_.ShowAgain(std::move(*renamed), true, true);
    }
    // On failure the names stay as they were.
    if (next)
        Open(*next);
    // Thrown last, so failed names do not keep the waiting archive from being opened.
    if (end.failure)
        std::rethrow_exception(end.failure);
}

// For use while the names are still loading: Open had put its own words into the work display, so
// those of the load are set again.
void ArchiveOpening::DropWaiting()
{
    next_.reset();
    view_.SetWork(explorer_texts::kReadingNames, "...");
}

// ---- Opening

void ArchiveOpening::Open(const std::string& path, bool again)
{
    view_.SetWork((again ? "Reading again " : "Opening ") + FilePart(path), "...");
    // The names come first: the opening names the entries with them.
    if (work_.Running() == Job::Names) {
        // One path can wait; a later Open replaces it.
        next_ = path;
        return;
    }
    // The running job is stopped before the model takes its file back and the next job starts.
    work_.Stop();
    model_.TakeFileBack();
    // Filled by the worker while the present archive stays on show. OpeningEnded decides whether
    // it replaces it.
    auto opened = std::make_shared<explorer::ArchiveModel>();
    work_.Start(Job::Opening, {}, OpenTask(path, names_.Current(), opened),
                [this, path, opened, again](const JobEnd& end) { OpeningEnded(end, path, *opened, again); });
}

void ArchiveOpening::Progress(Job job, LPARAM figure)
{
    // The opening that waits for the names keeps its word.
    if (job == Job::Names && next_)
        return;
    // The waiting value is tested before the range, as it is a signal and not a progress figure.
    // Other figures count only up to 1000.
    if (figure == kWaitingForWriter)
        view_.SetWorkState(explorer_texts::kWaitingText);
    else if (figure <= 1000)
        view_.SetWorkState(WorkState(figure));
}

void ArchiveOpening::OpeningEnded(const JobEnd& end, const std::string& path, explorer::ArchiveModel& opened,
                                  bool again)
{
    view_.SetWork({}, {});
    // A stopped opening leaves the archive on show, the recent files and the notice as they were.
    if (end.stopped)
        return;
    // Branches off before the failure handling, because a second reading reports trouble in the
    // notice and leaves the recent files alone.
    if (again) {
        ReadAgainEnded(end, path, opened);
        return;
    }
    // The archive shown so far stays.
    if (end.failure) {
        // If HeldOpenText has a text for the failure, a box shows it and the path is not marked as
        // failed among the recent files. Other failures are marked and thrown on.
        if (const auto text = HeldOpenText(end.failure, {path}, true, false)) {
            Application.ShowMessageBox(owner_, *text, explorer_texts::kTitle, MB_OK | MB_ICONERROR);
            return;
        }
        recent_.Failed(bar_, path);
        std::rethrow_exception(end.failure);
    }
    if (!opened.IsArchive()) {
        recent_.Failed(bar_, path);
        Application.ShowMessageBox(owner_, explorer_texts::kInvalidArchive, texts::kErrorCaption, MB_OK | MB_ICONERROR);
        return;
    }
    view_.SetNotice({});
    openDialog_.fileName = opened.Path();
    recent_.Opened(bar_, opened.Path());
    // Full paths are compared, so a relative and an absolute spelling of one file count as the
    // same archive, which is then shown again and not as another one.
    if (model_.IsOpen() && brv::FullPath(model_.Path()) == brv::FullPath(path))
        view_.ShowAgain(std::move(opened), false, false);
    else
        view_.ShowOther(std::move(opened));
    // Asked of model_ because opened has been moved from. An archive can be on show and still
    // carry a read error, so the box comes after the display.
    if (!model_.ReadError().empty())
        Application.ShowMessageBox(owner_, Application.FailureText(model_.ReadError()), explorer_texts::kTitle,
                                   MB_OK | MB_ICONERROR);
}

// What Save, Save As or Compact wrote is what the window shows from now on.
void ArchiveOpening::ShowWritten(WrittenArchive& written)
{
    // The names are taken before the written archive is shown further down.
    if (written.namesAdded > 0) {
        names_.Take(written.lists, written.names);
        OnNamesTaken(written.graded);
    }
    // Added names come first, then the reason they could not be added; with neither, an older
    // notice is cleared.
    if (written.namesAdded > 0)
        view_.SetNotice("Added files' names put into " + names_.MainPath() + ": " + std::to_string(written.namesAdded));
    else if (!written.namesFailure.empty())
        view_.SetNotice("The added files' names are not in the names list: " +
                        Application.FailureText(written.namesFailure));
    else
        view_.SetNotice({});
    // The path goes to the recent files before the model is moved away. A written archive that is
    // not open leaves an empty view.
    if (written.model.IsOpen()) {
        recent_.Opened(bar_, written.model.Path());
        view_.ShowAgain(std::move(written.model), false, false);
    } else {
        view_.ShowOther({});
    }
}

// ---- The archive changed on disk

void ArchiveOpening::CheckOnDisk(bool changesPending)
{
    // A box or dialog of the window disables it, and the window's own Save
    // writes the archive on the worker.
    if (work_.Busy() || next_ || !IsWindowEnabled(owner_))
        return;
    // Nothing ends the check, Ask puts the question first, and any other step goes straight to
    // reading again.
    const ArchiveWatch::Step step = watch_.Look(model_, changesPending);
    if (step == ArchiveWatch::Step::Nothing)
        return;
    if (step == ArchiveWatch::Step::Ask &&
        Application.ShowMessageBox(owner_,
                                   model_.Path() + " changed on disk since it was read: another program wrote it.\r\n\r\n"
                                                   "Read it again? The changes not saved yet stay.",
                                   explorer_texts::kTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        // Tells the watch that the old table stays by choice, so the same change is not raised
        // again.
        watch_.Kept(model_);
        view_.SetNotice(FilePart(model_.Path()) + " changed on disk; shown as it was read before");
        return;
    }
    Open(model_.Path(), true);
}

// The archive read again after it changed on disk: shown in place of the
// old table with the changes pending kept. One that cannot be read now (a
// writer still at work) is not tried again until it changes once more.
void ArchiveOpening::ReadAgainEnded(const JobEnd& end, const std::string& path, explorer::ArchiveModel& opened)
{
    // Besides a failed reading this covers a window that has meanwhile closed the archive or moved
    // to another path; the result is then dropped.
    if (end.failure || !opened.IsArchive() || !model_.IsOpen() || model_.Path() != path) {
        watch_.Kept(model_);
        // Stands when the file was read without a failure; a failure replaces it with its own
        // text.
        std::string why = "no XPAC archive now";
        if (end.failure) {
            try {
                std::rethrow_exception(end.failure);
            } catch (const std::exception& failure) {
                why = Application.FailureText(failure.what());
            }
        }
        view_.SetNotice(FilePart(path) + " changed on disk and cannot be read again: " + why);
        return;
    }
    // Passes true twice, as NamesEnded does, where a plain opening and a written archive pass
    // false: here the pending changes have to survive.
    view_.ShowAgain(std::move(opened), true, true);
    view_.SetNotice(FilePart(path) + " changed on disk and was read again");
}
