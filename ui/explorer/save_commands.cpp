/*
 * Starts saving and compacting as background work and deals with the outcome when it ends. Write
 * builds the task, lets go of the archive file and starts the work; Ended takes the file back,
 * passes on the result or the failure, and runs what Settle left waiting. Settle comes before
 * commands that would lose pending changes, and afterSave_ carries its continuation across the
 * save.
 */
#include "save_commands.h"

#include <utility>

#include "common/file_part.h"
#include "explorer_texts.h"
#include "toolkit/application.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"

using toolkit::Application;

SaveCommands::SaveCommands(HWND owner, explorer::ArchiveModel& model, ChangeEditor& editor, const NamesLists& names,
                           ExplorerWork& work)
    : owner_(owner), model_(model), editor_(editor), names_(names), work_(work)
{
    saveAsDialog.title = "Save As";
    saveAsDialog.filter = explorer_texts::kArchiveFilter;
    saveAsDialog.forSaving = true;
    // OFN_OVERWRITEPROMPT has the user agree to overwriting a file, which Write then permits
    // through replaceExisting.
    saveAsDialog.options = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
}

bool SaveCommands::Save(const std::string& outputPath)
{
    if (work_.Busy() || !model_.IsOpen()) {
        Application.Beep();
        return false;
    }
    // From here true means only that the work was started; how it went is known in Ended.
    Write(Job::Saving, outputPath);
    return true;
}

void SaveCommands::SaveAs()
{
    if (work_.Busy() || !model_.IsOpen()) {
        Application.Beep();
        return;
    }
    if (saveAsDialog.Execute(owner_))
        Save(saveAsDialog.fileName);
}

void SaveCommands::Compact()
{
    if (work_.Busy() || !model_.IsOpen()) {
        Application.Beep();
        return;
    }
    Settle([this] { Write(Job::Compacting, {}); });
}

void SaveCommands::Settle(std::function<void()> then)
{
    if (editor_.Changes().Empty()) {
        then();
        return;
    }
    const int answer = Application.ShowMessageBox(owner_, "Save the changes to \"" + FilePart(model_.Path()) + "\"?",
                                                  explorer_texts::kTitle, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return;
    if (answer == IDYES) {
        // Stored before Save, for Ended to pick up. If Save cannot start it is cleared, or a later
        // save would run a command long given up.
        afterSave_ = std::move(then);
        if (!Save())
            afterSave_ = {};
        return;
    }
    // Dropped first, so that OnDropped and the waiting command both find no changes pending.
    editor_.Reset();
    if (OnDropped)
        OnDropped();
    then();
}

std::vector<std::string> SaveCommands::NewNames() const
{
    std::vector<std::string> names;
    for (const std::string& name : editor_.Changes().AddedNames()) {
        std::uint32_t hash = 0;
        // A name that parses as a fallback name already yields its hash, and one found by its
        // stored hash is already listed; neither is returned as new.
        if (!brv::ParseFallbackName(name, hash) && !names_.Current()->FindName(brv::StoredHash(name)))
            names.push_back(name);
    }
    return names;
}

void SaveCommands::Write(Job job, const std::string& outputPath)
{
    // Shared by the task and the callback at its end, so the result outlives this call.
    auto written = std::make_shared<WrittenArchive>();
    ExplorerWork::Task task;
    if (job == Job::Saving) {
        SaveRequest request{model_.Path(), editor_.Changes().Options(), NewNames(), names_.MainPath(),
                            names_.Reloaded(), names_.Current()};
        request.options.outputPath = outputPath;
        // An empty outputPath means a change in place, where there is no other file to replace.
        request.options.replaceExisting = !outputPath.empty();
        task = SaveTask(std::move(request), written);
    } else {
        task = CompactTask(model_.Path(), names_.Current(), written);
    }
    // The window's own reading must not stand in the writer's way.
    model_.ReleaseFile();
    const char* caption = job == Job::Saving ? explorer_texts::kSavingCaption : explorer_texts::kCompactingCaption;
    // A new archive written beside stops safely; a change in place runs to
    // its end under its journal.
    const bool cancellable = job == Job::Compacting || !outputPath.empty();
    work_.Start(job, {caption, cancellable}, std::move(task),
                [this, outputPath, written](const JobEnd& end) { Ended(end, outputPath, *written); });
}

void SaveCommands::Ended(const JobEnd& end, const std::string& outputPath, WrittenArchive& written)
{
    // Undoes Write's ReleaseFile before any return or throw below, so the model has its file again
    // however the work ended.
    model_.TakeFileBack();
    // Emptied at once: a cancelled or failed save forgets the waiting command, and that command
    // may itself call Settle and store a new one.
    const std::function<void()> then = std::exchange(afterSave_, {});
    if (!written.written) {
        // Nothing of the archive changed; the changes still wait.
        if (!end.failure)
            return;
        // Text from HeldOpenText is shown here; when there is none, the failure goes on to the
        // caller unchanged.
        if (const auto text = HeldOpenText(end.failure, {model_.Path(), outputPath}, false, !editor_.Changes().Empty())) {
            Application.ShowMessageBox(owner_, *text, explorer_texts::kTitle, MB_OK | MB_ICONERROR);
            return;
        }
        std::rethrow_exception(end.failure);
    }
    // Called even if reading the archive again failed, because the changes are on the disk by
    // then. The waiting command does not run in that case.
    if (OnWritten)
        OnWritten(written);
    // Written, but not read again.
    if (end.failure)
        std::rethrow_exception(end.failure);
    if (end.job == Job::Compacting) {
        std::string text = "Nothing to compact: the archive is laid out as packing lays one out.";
        // An absent list and an empty one both leave the message that there was nothing to
        // compact.
        if (written.compacted && !written.compacted->empty()) {
            text = "Compacted away:";
            for (const std::string& part : *written.compacted)
                text += "\r\n" + part;
        }
        Application.ShowMessageBox(owner_, text, texts::kInformationCaption, MB_OK | MB_ICONINFORMATION);
    }
    // Runs last, after OnWritten, so the waiting command meets the archive as written.
    if (then)
        then();
}

void SaveCommands::Wire(ExplorerMenu& menu)
{
    menu.saveAs.SetOnClick([this] { SaveAs(); });
    menu.compact.SetOnClick([this] { Compact(); });
}
