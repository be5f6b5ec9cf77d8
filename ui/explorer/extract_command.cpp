/*
 * Extracts entries in two jobs, one after the other: a look for files that would change, then the
 * writing. Extract marks the chosen entries in a shared table of flags and starts the look; its
 * end reaches Checked, which may ask the user, unmark entries and go on to Write. The model's file
 * is released before the look and stays so through both jobs, and every way out passes through
 * Release, which takes it back. Both jobs work on copies or shared state, not on the model itself.
 */
#include "extract_command.h"

#include <algorithm>
#include <utility>

#include "explorer_texts.h"
#include "extract_dialog.h"
#include "refused.h"
#include "toolkit/application.h"
#include "xpac/system_files.h"
#include "xpac/xpac_error.h"

namespace {

// The changed files the box names before it says how many more there are.
constexpr std::size_t kNamedInBox = 10;

// Only a path that ends in its separator is cut: "D:\Out\" becomes "D:\Out", while "D:\Out" stays,
// as its folder part is shorter than the whole.
std::string WithoutTrailingSeparator(std::string folder)
{
    const std::size_t length = brv::PathFolderLength(folder);
    if (length == folder.size() && length > 0)
        folder.pop_back();
    return folder;
}

}  // namespace

ExtractCommand::ExtractCommand(HWND owner, explorer::ArchiveModel& model, ExplorerWork& work)
    : owner_(owner), model_(model), work_(work)
{
}

// The folder and the full paths choice are kept in members, so the next call offers what was
// accepted last.
void ExtractCommand::Selected(const std::vector<std::uint32_t>& entries, const std::string& treeFolder)
{
    if (folder_.empty()) {
        // The archive's own folder, without the separator at its end.
        const std::size_t length = brv::PathFolderLength(model_.Path());
        // A path with no folder part offers an empty text, and the dialog does not accept that
        // until a folder is entered.
        folder_ = model_.Path().substr(0, length > 0 ? length - 1 : 0);
    }
    ExtractDialog dialog(owner_);
    // Entries from elsewhere too (the search over the whole archive) keep
    // their full paths, all of them.
    const bool mayDrop = !treeFolder.empty() && AllBelow(entries, treeFolder);
    // Ticked and greyed when the tree folder cannot be dropped, so the box shows what will happen.
    dialog.fullPaths.SetChecked(fullPaths_ || !mayDrop);
    EnableWindow(dialog.fullPaths.Handle(), mayDrop);
    if (!dialog.Execute(folder_))
        return;
    folder_ = dialog.folder.Text();
    // A box that was forced on says nothing about the user's wish, so the earlier choice is left
    // as it was.
    if (mayDrop)
        fullPaths_ = dialog.fullPaths.Checked();
    Extract(entries, folder_, fullPaths_ || !mayDrop ? std::string() : treeFolder);
}

void ExtractCommand::All()
{
    ExtractDialog dialog(owner_);
    dialog.fullPaths.SetChecked(true);
    EnableWindow(dialog.fullPaths.Handle(), FALSE);
    // Offered where the unpacker puts them: a folder named after the archive.
    if (!dialog.Execute(WithoutTrailingSeparator(brv::OutputRoot(brv::FullPath(model_.Path())))))
        return;
    // Each entry is named by its own place in the table: 0, 1, 2 and so on up to Count() - 1.
    std::vector<std::uint32_t> entries(model_.Count());
    for (std::size_t index = 0; index < entries.size(); ++index)
        entries[index] = static_cast<std::uint32_t>(index);
    Extract(entries, dialog.folder.Text(), {});
}

bool ExtractCommand::AllBelow(const std::vector<std::uint32_t>& entries, const std::string& folder) const
{
    return std::all_of(entries.begin(), entries.end(), [&](std::uint32_t index) {
        // A plain prefix test that minds case. A name equal to folder fails it, since dropping the
        // folder would leave that entry no name.
        const std::string name = model_.Name(index);
        return name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0;
    });
}

brv::UnpackOptions ExtractCommand::Options(const Chosen& chosen, const std::string& folder,
                                           const std::string& dropFolder) const
{
    brv::UnpackOptions options;
    options.outputRoot = folder;
    options.dropFolder = dropFolder;
    // The unpacking reads the table again in its order; the filter is asked
    // once per record, so its count is the record's index.
    options.filter = [chosen, record = std::size_t{0}](const std::string&, std::uint32_t) mutable {
        const bool take = record < chosen->size() && (*chosen)[record];
        ++record;
        return take;
    };
    return options;
}

void ExtractCommand::Extract(const std::vector<std::uint32_t>& entries, const std::string& folder,
                             const std::string& dropFolder)
{
    auto chosen = std::make_shared<std::vector<bool>>(model_.Count(), false);
    // Each index must lie below model_.Count(), as the flags are written without a check. An index
    // given twice marks its entry once, yet counts twice in entries.size().
    for (const std::uint32_t index : entries)
        (*chosen)[index] = true;
    // Decided once for the whole set and passed on to Write, so the look and the writing work out
    // the same output paths.
    const std::string dropped = !dropFolder.empty() && AllBelow(entries, dropFolder) ? dropFolder : std::string();
    auto changed = std::make_shared<std::vector<brv::ChangedOutput>>();
    // The unpacking opens the archive for itself alone.
    model_.ReleaseFile();
    work_.Start(
        Job::Extracting, {explorer_texts::kExtractingCaption, true},
        [path = model_.Path(), names = model_.Names(), options = Options(chosen, folder, dropped), changed,
         records = model_.Count()](toolkit::JobProgress& progress) {
            // The look has a bar of its own, moved once per record.
            brv::UnpackOptions looking = options;
            looking.stop = progress.StopToken();
            looking.filter = [take = options.filter, &progress, records, record = std::size_t{0}](
                                 const std::string& name, std::uint32_t hash) mutable {
                progress.ThrowIfStopped();
                // In thousandths of the table: record 500 of 2000 reports 250. The multiplication
                // comes first, as 500 / 2000 in whole numbers is 0; max keeps the divisor from
                // being 0.
                progress.Report(static_cast<LPARAM>(++record * 1000 / std::max<std::size_t>(records, 1)));
                return take(name, hash);
            };
            try {
                *changed = brv::FindChangedOutputs(path, *names, looking);
            } catch (const brv::Stopped&) {
                // Told as a stop: nothing is written.
            }
        },
        [this, changed, chosen, count = entries.size(), folder, dropped](const JobEnd& end) {
            // Runs on the window's thread once the worker is joined, so changed is read without a
            // lock.
            Checked(end, *changed, chosen, count, folder, dropped);
        });
}

void ExtractCommand::Checked(const JobEnd& end, const std::vector<brv::ChangedOutput>& changed, const Chosen& chosen,
                             std::size_t count, const std::string& folder, const std::string& dropFolder)
{
    // Cancelled while it looked: told as a cancel of the writing is, nothing written.
    if (end.stopped || end.failure) {
        // An empty tally gives "Cancelled. 0 of 12 entries extracted" for 12 entries; with a
        // failure, Ended rethrows it before any summary is made.
        ExtractTally none;
        none.cancelled = true;
        Ended(end, none, count, 0, brv::FullPath(folder));
        return;
    }
    // AskAbout lowers count by the entries it unmarks, so the difference is how many were kept: 12
    // before and 9 after gives 3.
    const std::size_t before = count;
    if (!changed.empty() && !AskAbout(changed, *chosen, count)) {
        // The writing is not started, so the archive has to be given back here; no summary is
        // shown.
        Release();
        return;
    }
    Write(chosen, count, before - count, folder, dropFolder);
}

// Yes writes over them all, No keeps them all (their entries left out),
// Cancel extracts nothing.
bool ExtractCommand::AskAbout(const std::vector<brv::ChangedOutput>& changed, std::vector<bool>& chosen,
                              std::size_t& count) const
{
    std::vector<std::string> paths;
    // Several records can lead to one output path; the box counts and names that file once, in the
    // order found.
    for (const brv::ChangedOutput& output : changed)
        if (std::find(paths.begin(), paths.end(), output.path) == paths.end())
            paths.push_back(output.path);
    std::string text = std::to_string(paths.size()) + (paths.size() == 1 ? " file" : " files") +
                       " there already hold other data than the archive's entries:\r\n";
    for (std::size_t i = 0; i < paths.size() && i < kNamedInBox; ++i)
        text += "\r\n" + paths[i];
    // With 12 files the box names 10 and adds "... and 2 more".
    if (paths.size() > kNamedInBox)
        text += "\r\n... and " + std::to_string(paths.size() - kNamedInBox) + " more";
    text += "\r\n\r\nWrite over them? Yes: write over them; No: keep them and extract the rest; Cancel: extract "
            "nothing.";
    // The second button, No, is the default, so a hasty Enter keeps the files there.
    const int answer = toolkit::Application.ShowMessageBox(owner_, text, explorer_texts::kTitle,
                                                           MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDNO)
        for (const brv::ChangedOutput& output : changed)
            if (output.record < chosen.size() && chosen[output.record]) {
                chosen[output.record] = false;
                --count;
            }
    return true;
}

void ExtractCommand::Write(const Chosen& chosen, std::size_t count, std::size_t kept, const std::string& folder,
                           const std::string& dropFolder)
{
    // Shared by the worker, which fills it, and the end callback, which reads it after the join.
    auto tally = std::make_shared<ExtractTally>();
    work_.Start(
        Job::Extracting, {explorer_texts::kExtractingCaption, true},
        [path = model_.Path(), names = model_.Names(), options = Options(chosen, folder, dropFolder),
         tally](toolkit::JobProgress& progress) {
            ExtractEvents events(progress);
            *tally = events.Run(path, *names, options);
        },
        [this, tally, count, kept, into = brv::FullPath(folder)](const JobEnd& end) {
            Ended(end, *tally, count, kept, into);
        });
}

void ExtractCommand::Release()
{
    // Taken back before OnEnded is told, because its listener may read the archive at once.
    model_.TakeFileBack();
    if (OnEnded)
        OnEnded();
}

void ExtractCommand::Ended(const JobEnd& end, const ExtractTally& tally, std::size_t count, std::size_t kept,
                           const std::string& folder)
{
    // Comes before the rethrow, so the archive is given back after a failure too.
    Release();
    if (end.failure)
        std::rethrow_exception(end.failure);
    std::string summary = (tally.cancelled ? "Cancelled. " : "") + std::to_string(tally.written) + " of " +
                          std::to_string(count) + " entries extracted (" + std::to_string(tally.bytes) +
                          " bytes) into " + folder + ".";
    if (tally.refused > 0)
        summary += "\r\n" + std::to_string(tally.refused) + " names refused, written under __Unknown.";
    if (kept > 0)
        summary += "\r\n" + std::to_string(kept) + " entries left out: their files there were kept as they were.";
    toolkit::Application.ShowMessageBox(owner_, summary, texts::kInformationCaption, MB_OK | MB_ICONINFORMATION);
}

void ExtractCommand::Wire(ExplorerMenu& menu, const ArchiveView& view)
{
    // Both handlers keep this, and the first also a reference to view, so the command and the view
    // must live as long as the menu can call them.
    menu.extract.SetOnClick([this, &view] {
        const std::vector<std::uint32_t> entries = view.ChosenEntries();
        if (!Refused(!work_.Busy() && !entries.empty()))
            Selected(entries, view.ChosenFolderPath());
    });
    menu.extractAll.SetOnClick([this] {
        if (!Refused(!work_.Busy() && model_.IsOpen()))
            All();
    });
}
