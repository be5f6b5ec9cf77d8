#include "drag_out.h"

#include <algorithm>
#include <utility>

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

class DraggedEntries : public toolkit::DraggedFiles {
public:
    DraggedEntries(explorer::ArchiveModel& model, toolkit::TempFolder& folder, std::vector<std::uint32_t> entries,
                   std::string dropFolder)
        : model_(model), folder_(folder), entries_(std::move(entries)), dropFolder_(std::move(dropFolder))
    {
    }

    std::vector<std::string> Paths() override
    {
        if (!into_.empty())
            return Written();
        // Before the drop: where the names the list shows will put them.
        // A name the unpacking refuses there still lands under __Unknown,
        // which the paths given at the drop show.
        std::vector<std::string> tops;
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

    void Write() override
    {
        files = WriteEntryFiles(model_, entries_, Folder(), dropFolder_);
        into_ = Folder();
    }

    EntryFiles files;

private:
    const std::string& Folder()
    {
        if (own_.empty())
            own_ = folder_.NewFolder();
        return own_;
    }
    // What the unpacking put at the top of the folder.
    std::vector<std::string> Written() const
    {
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

    explorer::ArchiveModel& model_;
    toolkit::TempFolder& folder_;
    std::vector<std::uint32_t> entries_;
    std::string dropFolder_;
    std::string own_;  // this drag's own, made when first asked for
    std::string into_;     // the folder written, once written
};

}  // namespace

std::shared_ptr<toolkit::DraggedFiles> DragOut::Files(const std::vector<std::uint32_t>& entries,
                                                      const std::string& dropFolder)
{
    return std::make_shared<DraggedEntries>(model_, folder_, entries, dropFolder);
}

EntryFiles DragOut::Drag(const std::vector<std::uint32_t>& entries, const std::string& dropFolder)
{
    const auto files = std::make_shared<DraggedEntries>(model_, folder_, entries, dropFolder);
    if (toolkit::DragFiles(files) == DROPEFFECT_NONE)
        return {};
    return files->files;
}
