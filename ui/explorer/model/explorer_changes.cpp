/*
 * Records unsaved edits as one map from entry hash to change, and derives from it what the list,
 * the save and a mod's manifest need. Replace, Add and Remove each push a copy of the whole map
 * before editing it, and Undo puts the last copy back. Whether a file replaces or adds is decided
 * by asking the model given to Reset, so Reset has to come first. FilesUnder and DroppedFiles turn
 * paths on disk into the list of named files that Add takes.
 */
#include "explorer_changes.h"

#include <algorithm>

#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/pack.h"
#include "xpac/system_files.h"

namespace explorer {

std::string_view ChangeText(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Replaced:
        return "replaced";
    case ChangeKind::Added:
        return "added";
    case ChangeKind::Removed:
        return "removed";
    }
    return {};
}

void PendingChanges::Reset(const ArchiveModel& model)
{
    changes_.clear();
    steps_.clear();
    model_ = &model;
}

// Asks for the hashes read from the archive, which leave out pending additions; that is how the
// callers tell the two apart. Before Reset every hash counts as absent, so files become additions
// and Remove marks nothing.
bool PendingChanges::InArchive(std::uint32_t hash) const { return model_ != nullptr && model_->HoldsHash(hash); }

const Change* PendingChanges::Find(std::uint32_t hash) const
{
    const auto found = changes_.find(hash);
    return found == changes_.end() ? nullptr : &found->second;
}

void PendingChanges::Replace(std::uint32_t hash, const std::string& name, const std::string& sourcePath)
{
    // Stamped before BeginStep: a throw after it would leave an undo step that changes nothing.
    const brv::FileStamp stamp = brv::StampOf(sourcePath);
    BeginStep();
    // A pending addition given another file stays an addition.
    const ChangeKind kind = InArchive(hash) ? ChangeKind::Replaced : ChangeKind::Added;
    changes_[hash] = {kind, name, sourcePath, stamp};
}

void PendingChanges::Add(const std::vector<ChosenFile>& files)
{
    // Every file is stamped before the step begins: one that is not there
    // leaves the changes as they were.
    std::vector<brv::FileStamp> stamps;
    stamps.reserve(files.size());
    for (const ChosenFile& file : files)
        stamps.push_back(brv::StampOf(file.sourcePath));
    BeginStep();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::uint32_t hash = brv::StoredHash(files[i].name);
        const ChangeKind kind = InArchive(hash) ? ChangeKind::Replaced : ChangeKind::Added;
        changes_[hash] = {kind, files[i].name, files[i].sourcePath, stamps[i]};
    }
}

void PendingChanges::Remove(const std::vector<std::pair<std::uint32_t, std::string>>& entries)
{
    BeginStep();
    for (const auto& [hash, name] : entries) {
        // The archive has nothing to remove for a pending addition, so forgetting it is enough. A
        // replaced entry becomes a removal instead, losing its source file and stamp.
        if (!InArchive(hash))
            changes_.erase(hash);
        else
            changes_[hash] = {ChangeKind::Removed, name, {}, {}};
    }
}

bool PendingChanges::Undo()
{
    if (steps_.empty())
        return false;
    // A step is the whole map, so one Undo takes back all the files of an Add. The current map is
    // overwritten and not kept, so there is no redo.
    changes_ = std::move(steps_.back());
    steps_.pop_back();
    return true;
}

brv::UpdateOptions PendingChanges::Options() const
{
    brv::UpdateOptions options;
    for (const auto& [hash, change] : changes_) {
        // Removals go by hash, not by name: the name kept may be a fallback, or one that reads as
        // another entry, which RemovalNames checks for. Both lists follow hash order, not the
        // order of the commands.
        if (change.kind == ChangeKind::Removed)
            options.removals.push_back(brv::FormatHash(hash));
        else
            options.files.push_back({change.sourcePath, change.name, change.stamp});
    }
    return options;
}

std::vector<std::string> PendingChanges::RemovalNames() const
{
    std::vector<std::string> names;
    for (const auto& [hash, change] : changes_)
        if (change.kind == ChangeKind::Removed)
            names.push_back(brv::HashOfNameOrHash(change.name) == hash ? change.name : brv::FormatHash(hash));
    return names;
}

namespace {

std::vector<PendingEntry> ChangesOfKind(const std::map<std::uint32_t, Change>& changes, ChangeKind kind)
{
    // The size comes from the stamp taken when the file was chosen; the disk is not asked again.
    std::vector<PendingEntry> entries;
    for (const auto& [hash, change] : changes)
        if (change.kind == kind)
            entries.push_back({hash, static_cast<std::uint32_t>(change.stamp.size), change.name, change.sourcePath});
    return entries;
}

}  // namespace

std::vector<PendingEntry> PendingChanges::Additions() const { return ChangesOfKind(changes_, ChangeKind::Added); }

std::vector<PendingEntry> PendingChanges::Replacements() const { return ChangesOfKind(changes_, ChangeKind::Replaced); }

std::vector<std::string> PendingChanges::AddedNames() const
{
    std::vector<std::string> names;
    for (const auto& [hash, change] : changes_)
        if (change.kind == ChangeKind::Added)
            names.push_back(change.name);
    return names;
}

std::vector<ChosenFile> FilesUnder(const std::string& folder, const std::string& prefix)
{
    std::vector<brv::PackedEntry> entries = brv::CollectFolderFiles(folder, {});
    // The hash depends on the whole name, so it is worked out anew once the prefix is on.
    // RefuseSharedHashes has to follow this loop to compare the hashes the files will be stored
    // under.
    for (brv::PackedEntry& entry : entries) {
        entry.name = prefix + entry.name;
        entry.nameHash = brv::StoredHash(entry.name);
    }
    brv::RefuseSharedHashes(entries);
    std::vector<ChosenFile> files;
    files.reserve(entries.size());
    for (brv::PackedEntry& entry : entries)
        files.push_back({std::move(entry.sourcePath), std::move(entry.name)});
    return files;
}

std::vector<ChosenFile> DroppedFiles(const std::vector<std::string>& paths, const std::string& prefix)
{
    std::vector<ChosenFile> files;
    for (const std::string& path : paths) {
        const std::string name = path.substr(brv::PathFolderLength(path));
        if (!brv::IsFolder(path)) {
            files.push_back({path, prefix + name});
            continue;
        }
        std::vector<ChosenFile> under = FilesUnder(path, prefix + name + '\\');
        files.insert(files.end(), std::make_move_iterator(under.begin()), std::make_move_iterator(under.end()));
    }
    return files;
}

}  // namespace explorer
