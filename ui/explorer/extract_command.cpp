#include "extract_command.h"

#include <utility>

#include "explorer_texts.h"
#include "extract_dialog.h"
#include "toolkit/application.h"
#include "xpac/system_files.h"
#include "xpac/unpack.h"

ExtractCommand::ExtractCommand(HWND owner, explorer::ArchiveModel& model, ExplorerWork& work)
    : owner_(owner), model_(model), work_(work)
{
}

void ExtractCommand::Selected(const std::vector<std::uint32_t>& entries, const std::string& treeFolder)
{
    if (folder_.empty()) {
        // The archive's own folder, without the separator at its end.
        const std::size_t length = brv::PathFolderLength(model_.Path());
        folder_ = model_.Path().substr(0, length > 0 ? length - 1 : 0);
    }
    ExtractDialog dialog(owner_);
    dialog.fullPaths.SetChecked(fullPaths_);
    if (!dialog.Execute(folder_))
        return;
    folder_ = dialog.folder.Text();
    fullPaths_ = dialog.fullPaths.Checked();
    Extract(entries, folder_, fullPaths_ ? std::string() : treeFolder);
}

void ExtractCommand::All()
{
    std::vector<std::uint32_t> entries(model_.Count());
    for (std::size_t index = 0; index < entries.size(); ++index)
        entries[index] = static_cast<std::uint32_t>(index);
    // Where the unpacker puts them: a folder named after the archive.
    Extract(entries, brv::OutputRoot(brv::FullPath(model_.Path())), {});
}

void ExtractCommand::Extract(const std::vector<std::uint32_t>& entries, const std::string& folder,
                             const std::string& dropFolder)
{
    // The unpacking reads the table again in its order; the filter is asked
    // once per record, so its count is the record's index.
    std::vector<bool> chosen(model_.Count(), false);
    for (const std::uint32_t index : entries)
        chosen[index] = true;
    brv::UnpackOptions options;
    options.outputRoot = folder;
    options.dropFolder = dropFolder;
    options.filter = [chosen = std::move(chosen), record = std::size_t{0}](const std::string&, std::uint32_t) mutable {
        const bool take = record < chosen.size() && chosen[record];
        ++record;
        return take;
    };
    auto tally = std::make_shared<ExtractTally>();
    // The unpacking opens the archive for itself alone.
    model_.ReleaseFile();
    work_.Start(
        Job::Extracting, {explorer_texts::kExtractingCaption, true},
        [path = model_.Path(), names = model_.Names(), options = std::move(options), tally](toolkit::JobProgress& progress) {
            ExtractEvents events(progress);
            *tally = events.Run(path, *names, options);
        },
        [this, tally, count = entries.size(), into = brv::FullPath(folder)](const JobEnd& end) {
            Ended(end, *tally, count, into);
        });
}

void ExtractCommand::Ended(const JobEnd& end, const ExtractTally& tally, std::size_t count, const std::string& folder)
{
    model_.TakeFileBack();
    if (OnEnded)
        OnEnded();
    if (end.failure)
        std::rethrow_exception(end.failure);
    std::string summary = (tally.cancelled ? "Cancelled. " : "") + std::to_string(tally.written) + " of " +
                          std::to_string(count) + " entries extracted (" + std::to_string(tally.bytes) +
                          " bytes) into " + folder + ".";
    if (tally.refused > 0)
        summary += "\r\n" + std::to_string(tally.refused) + " names refused, written under __Unknown.";
    toolkit::Application.ShowMessageBox(owner_, summary, texts::kInformationCaption, MB_OK | MB_ICONINFORMATION);
}
