#include "edit_in_place.h"

#include "entry_files.h"
#include "toolkit/application.h"
#include "xpac/archive_update.h"
#include "xpac/entry_name.h"
#include "xpac/system_files.h"
#include "xpac/xpac_error.h"

EditInPlace::EditInPlace(HWND window, UINT message, explorer::ArchiveModel& model, ChangeEditor& editor,
                         toolkit::TempFolder& folder)
    : window_(window), message_(message), model_(model), editor_(editor), folder_(folder)
{
}

std::size_t EditInPlace::Find(std::uint32_t hash) const
{
    if (!model_.IsOpen())
        return std::string::npos;
    const std::string archive = brv::FullPath(model_.Path());
    for (std::size_t i = 0; i < opened_.size(); ++i)
        if (opened_[i].hash == hash && opened_[i].archive == archive)
            return i;
    return std::string::npos;
}

std::string EditInPlace::FileOf(std::uint32_t hash) const
{
    const std::size_t found = Find(hash);
    return found == std::string::npos ? std::string() : opened_[found].path;
}

// Into a folder of its own, under its own file name, so its program knows
// it by its extension: the name as Extract writes it below its folder.
std::string EditInPlace::Write(std::uint32_t entry)
{
    const std::string into = folder_.NewFolder();
    const std::string name = model_.Name(entry);
    WriteEntryFiles(model_, {entry}, into, name.substr(0, brv::EntryFolderLength(name)));
    const std::vector<std::string> files = FilesBelow(into);
    return files.empty() ? std::string() : files.front();
}

bool EditInPlace::Open(std::uint32_t entry)
{
    const std::uint32_t hash = model_.At(entry).hash;
    std::size_t found = Find(hash);
    // A file removed meanwhile is written anew.
    if (found != std::string::npos && !brv::PathExists(opened_[found].path)) {
        opened_.erase(opened_.begin() + static_cast<std::ptrdiff_t>(found));
        found = std::string::npos;
    }
    if (found == std::string::npos) {
        if (model_.IsPending(entry) || model_.IsReplaced(entry))
            return false;
        const std::string path = Write(entry);
        if (path.empty())
            return false;
        if (!watch_)
            watch_ = std::make_unique<toolkit::FolderWatch>(window_, message_);
        // Past what the watch takes, a change is still seen on the window's
        // activation and before a Save.
        watch_->Add(path.substr(0, path.rfind('\\')));
        opened_.push_back({brv::FullPath(model_.Path()), hash, path, brv::StampOf(path)});
        found = opened_.size() - 1;
    }
    toolkit::Application.ShellOpen(opened_[found].path, window_);
    return true;
}

void EditInPlace::Check(bool editable)
{
    if (!editable || opened_.empty())
        return;
    const std::string archive = brv::FullPath(model_.Path());
    for (Opened& opened : opened_) {
        if (opened.archive != archive)
            continue;
        brv::FileStamp now;
        try {
            now = brv::StampOf(opened.path);
        } catch (const brv::XpacError&) {
            // Gone for now (a program that saves by writing anew and
            // renaming): the next look sees it.
            continue;
        }
        if (now == opened.stamp)
            continue;
        const std::size_t entry = model_.Find(opened.hash);
        if (entry >= model_.Count())
            continue;
        opened.stamp = now;
        editor_.ReplaceWith(static_cast<std::uint32_t>(entry), opened.path);
    }
}
