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

EditInPlace::Opened* EditInPlace::Find(std::uint32_t hash)
{
    if (!model_.IsOpen())
        return nullptr;
    const std::string archive = brv::FullPath(model_.Path());
    for (Opened& opened : opened_)
        if (opened.hash == hash && opened.archive == archive)
            return &opened;
    return nullptr;
}

std::string EditInPlace::FileOf(std::uint32_t hash) const
{
    const Opened* opened = const_cast<EditInPlace*>(this)->Find(hash);
    return opened != nullptr ? opened->path : std::string();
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
    const Opened* opened = Find(hash);
    if (opened == nullptr || !brv::PathExists(opened->path)) {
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
        opened = &opened_.back();
    }
    toolkit::Application.ShellOpen(opened->path, window_);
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
