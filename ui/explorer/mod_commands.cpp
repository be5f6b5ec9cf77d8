/*
 * Makes mod packages from the pending changes, and applies or reverts mods on the open archive,
 * each as a job of ExplorerWork. The menu's methods ask with dialogs and then call the working
 * ones; applying goes from Check through ShowChecks to Apply. A job's thread gets copies of what
 * it needs and leaves its outcome in shared objects, which the end callback reads. Apply and
 * Revert share StartRun and RunEnded, which give up the window's hold on the file during the
 * writing and take it back afterwards.
 */
#include "mod_commands.h"

#include <memory>
#include <utility>

#include "common/file_part.h"
#include "explorer_texts.h"
#include "mod_dialogs.h"
#include "toolkit/application.h"

using toolkit::Application;

namespace {

// The archive's path with the package's ending in place of its own.
std::string OfferedPackage(const std::string& archive)
{
    // Only the file part is searched for a dot, so one in a folder's name is left alone:
    // "C:\a.b\data" becomes "C:\a.b\data.xmod".
    const std::string file = FilePart(archive);
    const std::size_t dot = file.rfind('.');
    return archive.substr(0, archive.size() - file.size()) + (dot == std::string::npos ? file : file.substr(0, dot)) +
           ".xmod";
}

// The file part up to its last dot: the name a package is offered under.
std::string Stem(const std::string& path)
{
    const std::string file = FilePart(path);
    // Without a dot rfind gives npos, and substr then takes the whole name.
    return file.substr(0, file.rfind('.'));
}

std::string Entries(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " entry" : " entries"); }

std::string MadeText(const std::string& path, const brv::ModManifest& manifest)
{
    // Indexed by the action's value, so Replace, Add and Remove must stay within 0 to 2; a further
    // action needs a larger array.
    std::size_t counts[3] = {0, 0, 0};
    for (const brv::ModEntry& entry : manifest.entries)
        ++counts[static_cast<int>(entry.action)];
    return "Saved the mod \"" + manifest.info.name + "\" in \"" + path + "\": " +
           std::to_string(counts[static_cast<int>(brv::ModAction::Replace)]) + " replaced, " +
           std::to_string(counts[static_cast<int>(brv::ModAction::Add)]) + " added, " +
           std::to_string(counts[static_cast<int>(brv::ModAction::Remove)]) + " removed.";
}

std::string RunText(const std::string& archive, const brv::ModRunSummary& summary)
{
    std::string text = summary.restoredOriginal
                           ? "Every mod is out of \"" + archive + "\": it is its original again."
                           : "\"" + archive + "\": " + Entries(summary.written) + " written.";
    // A run can succeed and still leave conflicts, so each such file gets a line of its own below
    // the result.
    for (const std::string& file : summary.conflictFiles)
        text += "\r\nBoth sides of a change that does not merge are in \"" + file + "\".";
    return text;
}

}  // namespace

ModCommands::ModCommands(HWND owner, explorer::ArchiveModel& model, const ChangeEditor& editor,
                         const NamesLists& names, ExplorerWork& work, SaveCommands& save)
    : owner_(owner), model_(model), editor_(editor), names_(names), work_(work), save_(save)
{
    saveDialog.title = explorer_texts::kSaveModTitle;
    saveDialog.filter = explorer_texts::kModFilter;
    saveDialog.forSaving = true;
    saveDialog.options = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    applyDialog.title = explorer_texts::kApplyModTitle;
    applyDialog.filter = explorer_texts::kModFilter;
    // Several packages may be picked at once; they are checked and applied together in one run.
    applyDialog.options = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
}

// Beeps itself, so a caller only has to return. The working methods ask again after the menu's
// have done so, because dialogs were open in between.
bool ModCommands::CanRun() const
{
    if (work_.Busy() || !model_.IsOpen()) {
        Application.Beep();
        return false;
    }
    return true;
}

// ---- The menu's items

void ModCommands::SaveChangesAsMod()
{
    if (!CanRun())
        return;
    if (editor_.Changes().Empty()) {
        Application.Beep();
        return;
    }
    // Offered only while no name is set; later calls start from the name chosen last.
    if (saveDialog.fileName.empty())
        saveDialog.fileName = OfferedPackage(model_.Path());
    if (!saveDialog.Execute(owner_))
        return;
    ModInfoDialog dialog(owner_);
    // Another package is another mod: its name offered from its file; the
    // author and the rest stay.
    brv::ModInfo info = lastInfo_;
    // Saving to the same package again keeps the name typed before; another file, or an empty
    // name, takes the file's stem, so "maps.xmod" offers "maps".
    if (info.name.empty() || saveDialog.fileName != lastPackage_)
        info.name = Stem(saveDialog.fileName);
    if (dialog.Execute(info))
        SaveAsMod(saveDialog.fileName, info);
}

void ModCommands::ApplyMod()
{
    if (!CanRun())
        return;
    // The dialog is opened inside the function given to Settle, so packages are asked for only
    // when Settle runs it.
    save_.Settle([this] {
        if (applyDialog.Execute(owner_))
            Check(applyDialog.fileNames);
    });
}

void ModCommands::AppliedMods()
{
    if (!CanRun())
        return;
    AppliedModsDialog dialog(owner_, model_.Mods());
    // The name is copied into the function, since chosen ends with this statement.
    if (const std::optional<std::string> chosen = dialog.Execute())
        save_.Settle([this, name = *chosen] { Revert(name); });
}

// ---- The work

bool ModCommands::SaveAsMod(const std::string& packagePath, const brv::ModInfo& info)
{
    if (!CanRun())
        return false;
    if (editor_.Changes().Empty()) {
        Application.Beep();
        return false;
    }
    // Remembered before the job starts, so the dialog offers the same details again even if making
    // the package fails.
    lastInfo_ = info;
    lastPackage_ = packagePath;
    brv::MakeModOptions options;
    options.info = info;
    // Removals go in by name, apart from the files, because a removed entry has no file to pack.
    options.removals = editor_.Changes().RemovalNames();
    // The save dialog asked before a package there is replaced.
    options.replaceExisting = true;
    std::vector<brv::UpdateFile> files = editor_.Changes().Options().files;
    // Shared by the job and its end callback: the thread fills it, the callback reads it, and it
    // outlives this method, which returns as soon as the job has started.
    auto made = std::make_shared<brv::ModManifest>();
    work_.Start(
        Job::MakingMod, {explorer_texts::kMakingModCaption, false},
        [archive = model_.Path(), files = std::move(files), packagePath, options, made](toolkit::JobProgress& progress) {
            progress.Report(kShareUnknown);
            *made = brv::MakeModFromFiles(archive, files, packagePath, options);
        },
        [this, packagePath, made](const JobEnd& end) {
            if (end.failure)
                Fail(end, true);
            else
                Application.ShowMessageBox(owner_, MadeText(packagePath, *made), texts::kInformationCaption,
                                           MB_OK | MB_ICONINFORMATION);
        });
    return true;
}

bool ModCommands::Check(const std::vector<std::string>& packages)
{
    // True tells only that a job was started; how the check ends is known in ShowChecks.
    if (!CanRun() || packages.empty())
        return false;
    auto checks = std::make_shared<std::vector<brv::EntryCheck>>();
    work_.Start(
        Job::CheckingMods, {explorer_texts::kCheckingModsCaption, false},
        [archive = model_.Path(), packages, checks](toolkit::JobProgress& progress) {
            progress.Report(kShareUnknown);
            *checks = brv::CheckMods(archive, packages);
        },
        [this, packages, checks](const JobEnd& end) { ShowChecks(end, packages, *checks); });
    return true;
}

void ModCommands::ShowChecks(const JobEnd& end, const std::vector<std::string>& packages,
                             std::vector<brv::EntryCheck>& checks)
{
    if (end.failure) {
        Fail(end, true);
        return;
    }
    // The checks are moved into the dialog, so they are gone from the shared vector afterwards. If
    // the dialog is declined, nothing has been written.
    ModCheckDialog dialog(owner_, std::move(checks));
    if (dialog.Execute())
        Apply(packages, dialog.Forced());
}

bool ModCommands::Apply(const std::vector<std::string>& packages, bool force)
{
    if (!CanRun() || packages.empty())
        return false;
    StartRun(Job::ApplyingMods, explorer_texts::kApplyingModsCaption,
             [packages](const std::string& archive, const brv::ModRunOptions& options) {
                 return brv::ApplyMods(archive, packages, options);
             },
             force);
    return true;
}

bool ModCommands::Revert(const std::string& modName)
{
    if (!CanRun())
        return false;
    StartRun(Job::RevertingMods, explorer_texts::kRevertingModCaption,
             [modName](const std::string& archive, const brv::ModRunOptions& options) {
                 return brv::RevertMods(archive, modName, false, options);
             },
             false);
    return true;
}

// Takes the differing step as a function and does the rest for both kinds of run: release the
// file, write, read the result again, and report through RunEnded.
void ModCommands::StartRun(Job job, const char* caption, Run run, bool force)
{
    auto written = std::make_shared<WrittenArchive>();
    auto summary = std::make_shared<brv::ModRunSummary>();
    // Taken here on the window's thread, so the job reads the archive with one fixed set of names.
    const explorer::SharedNames names = names_.Current();
    // The window's own reading must not stand in the writer's way.
    model_.ReleaseFile();
    // A change in place runs to its end under its journal: no Cancel.
    work_.Start(
        job, {caption, false},
        [archive = model_.Path(), run = std::move(run), force, names, written, summary](toolkit::JobProgress& progress) {
            progress.Report(kShareUnknown);
            brv::ModRunOptions options;
            options.force = force;
            options.watch = WritingWatch(progress);
            *summary = run(archive, options);
            // Set after run has returned and before the archive is read again. If the reading
            // throws, RunEnded can still tell that the file has changed.
            written->written = true;
            written->names = names;
            ReadWritten(written->model, archive, names, progress);
        },
        [this, written, summary](const JobEnd& end) { RunEnded(end, *written, *summary); });
}

// Tells three endings apart: nothing written, written but not read again, and written and read.
void ModCommands::RunEnded(const JobEnd& end, WrittenArchive& written, const brv::ModRunSummary& summary)
{
    // Undoes StartRun's ReleaseFile, and comes first because the steps below can throw.
    model_.TakeFileBack();
    if (!written.written) {
        // Nothing was written: the archive stays as it was.
        Fail(end, false);
        return;
    }
    // A copy, since OnWritten is handed the new model and the path is still needed for the
    // message.
    const std::string archive = model_.Path();
    // Called before a failure is thrown on, so the window hears of the written archive even when
    // reading it again went wrong.
    if (OnWritten)
        OnWritten(written);
    // Written, but not read again.
    if (end.failure)
        std::rethrow_exception(end.failure);
    Application.ShowMessageBox(owner_, RunText(archive, summary), texts::kInformationCaption,
                               MB_OK | MB_ICONINFORMATION);
}

void ModCommands::Fail(const JobEnd& end, bool reading) const
{
    // A job can end without a failure and without having written; there is nothing to tell then.
    if (!end.failure)
        return;
    // A failure that HeldOpenText has words for is shown in a box; others are thrown on to the
    // caller.
    if (const auto text = HeldOpenText(end.failure, {model_.Path()}, reading, !editor_.Changes().Empty())) {
        Application.ShowMessageBox(owner_, *text, explorer_texts::kTitle, MB_OK | MB_ICONERROR);
        return;
    }
    std::rethrow_exception(end.failure);
}

void ModCommands::Wire(ExplorerMenu& menu)
{
    menu.saveAsMod.SetOnClick([this] { SaveChangesAsMod(); });
    menu.applyMod.SetOnClick([this] { ApplyMod(); });
    menu.appliedMods.SetOnClick([this] { AppliedMods(); });
}

void ModCommands::TellState(MenuState& state) const { state.modsApplied = !model_.Mods().mods.empty(); }
