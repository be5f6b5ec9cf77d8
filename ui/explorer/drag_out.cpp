/*
 * Rows or Folder gathers the entries of one drag, and Start runs it and reports the outcome. Paths
 * serves the drag twice: before Write it forecasts the top names from the entries, afterwards it
 * lists what is really in the folder. Both use the one folder that Folder() makes, so forecast and
 * result share their beginning.
 */
#include "drag_out.h"

#include <algorithm>
#include <utility>

#include "refused.h"
#include "xpac/entry_name.h"

namespace {

// The top of a name as it lands in the folder: its first part.
std::string TopOf(const std::string& name, const std::string& dropFolder)
{
    const std::string placed =
        !dropFolder.empty() && name.compare(0, dropFolder.size(), dropFolder) == 0 ? name.substr(dropFolder.size()) : name;
    const std::string_view top = brv::TopFolderOf(placed);
    return top.empty() ? placed : std::string(top.substr(0, top.size() - 1));
}

}  // namespace

DraggedEntries::DraggedEntries(explorer::ArchiveModel& model, toolkit::TempFolder& folder,
                               std::vector<std::uint32_t> entries, std::string dropFolder)
    : model_(model), folder_(folder), entries_(std::move(entries)), dropFolder_(std::move(dropFolder))
{
}

std::vector<std::string> DraggedEntries::Paths()
{
    if (!into_.empty())
        return WrittenPaths();
    // Before the drop: where the names the list shows will put them. A name
    // the unpacking refuses there still lands under __Unknown, which the
    // paths given at the drop show.
    std::vector<std::string> tops;
    // Many entries share a top, and each top is given once: ten files below ui yield the single
    // path of ui. Pending additions are left out.
    for (const std::uint32_t entry : entries_) {
        if (model_.IsPending(entry))
            continue;
        std::string top = TopOf(model_.Name(entry), dropFolder_);
        if (std::find(tops.begin(), tops.end(), top) == tops.end())
            tops.push_back(std::move(top));
    }
    std::vector<std::string> paths;
    for (const std::string& top : tops)
        paths.push_back(Folder() + top);
    return paths;
}

void DraggedEntries::Write()
{
    written_ = WriteEntryFiles(model_, entries_, Folder(), dropFolder_);
    // Set only after the writing returned: if it throws, into_ stays empty and Paths goes on
    // forecasting.
    into_ = Folder();
}

const std::string& DraggedEntries::Folder()
{
    // Made once and then reused, since paths already given to the drag point into it.
    if (own_.empty())
        own_ = folder_.NewFolder();
    return own_;
}

// What the unpacking put at the top of the folder.
std::vector<std::string> DraggedEntries::WrittenPaths() const
{
    // Only the top level is listed; a folder stands for everything below it. An unsuccessful
    // search gives no paths.
    std::vector<std::string> paths;
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((into_ + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return paths;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            paths.push_back(into_ + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return paths;
}

std::shared_ptr<DraggedEntries> DragOut::Rows(const std::vector<std::uint32_t>& entries, const std::string& shownFolder)
{
    return std::make_shared<DraggedEntries>(model_, folder_, entries, shownFolder);
}

std::shared_ptr<DraggedEntries> DragOut::Folder(std::uint32_t folder)
{
    std::vector<std::uint32_t> entries;
    if (!model_.IsOpen() || folder >= model_.Folders().size())
        return Rows(entries, {});
    for (std::size_t index = 0; index < model_.Count(); ++index)
        if (model_.IsInFolder(index, folder))
            entries.push_back(static_cast<std::uint32_t>(index));
    const std::string parent =
        folder == explorer::kRootFolder ? std::string() : model_.Folders()[model_.Folders()[folder].parent].path;
    return Rows(entries, parent);
}

EntryFiles DragOut::Drag(const std::shared_ptr<DraggedEntries>& files)
{
    if (toolkit::DragFiles(files) == DROPEFFECT_NONE)
        return {};
    return files->Written();
}

bool DragOut::Own(const std::vector<std::string>& paths)
{
    // Made is asked before Path is used, as an empty path would count as the beginning of any
    // other. One path inside the folder is enough.
    return folder_.Made() && std::any_of(paths.begin(), paths.end(), [this](const std::string& path) {
               return path.compare(0, folder_.Path().size(), folder_.Path()) == 0;
           });
}

void DragOut::Start(const std::shared_ptr<DraggedEntries>& dragged)
{
    // The drop writes as Extract does: not while a job has the archive.
    if (Refused(!work_.Busy() && !dragged->Empty()))
        return;
    const EntryFiles files = Drag(dragged);
    // A cancelled drag ends here too, leaving the last notice in place.
    if (files.written == 0)
        return;
    view_.SetNotice(std::to_string(files.written) + " entries dropped" +
                    (files.refused > 0 ? " (" + std::to_string(files.refused) + " names refused, written under __Unknown)"
                                       : std::string()));
}
