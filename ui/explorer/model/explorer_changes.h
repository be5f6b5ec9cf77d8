#pragma once

// The changes made to an open archive in the explorer and not yet saved:
// entries replaced by a chosen file, files added, entries removed. Each
// command is one step that Undo takes back. Save hands them to the engine's
// update as files with their stored names and removals, so the window writes
// exactly as `xpac update` does. Portable, so it is tested natively.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "explorer_model.h"
#include "xpac/archive_update.h"

namespace explorer {

enum class ChangeKind : std::uint8_t { Replaced, Added, Removed };

struct Change {
    ChangeKind kind;
    // Archive-side: the entry's shown name for a replaced or removed entry
    // (its fallback name when no list names it), the name given for an added one.
    std::string name;
    std::string sourcePath;  // empty for a removal
    brv::FileStamp stamp;    // the file as it was when chosen
};

// A file and the name it goes in under.
struct ChosenFile {
    std::string sourcePath;
    std::string name;
};

class PendingChanges {
public:
    // Forgets every change and step; the changes are of the archive that
    // model shows, now and after it is read again (which hashes it holds
    // is asked of it), and the model must outlive them.
    void Reset(const ArchiveModel& model);

    bool Empty() const { return changes_.empty(); }
    bool CanUndo() const { return !steps_.empty(); }
    // The change of this hash, or nullptr.
    const Change* Find(std::uint32_t hash) const;
    const std::map<std::uint32_t, Change>& All() const { return changes_; }

    // Each is one step. A file whose stored hash the archive holds replaces
    // that entry; one it lacks is added, and the last file chosen for a hash
    // wins. Stamps each file now: throws "Cannot open file ..." for one that
    // is not there, and changes nothing then.
    void Replace(std::uint32_t hash, const std::string& name, const std::string& sourcePath);
    void Add(const std::vector<ChosenFile>& files);
    // Drops a pending addition; marks an entry of the archive removed.
    void Remove(const std::vector<std::pair<std::uint32_t, std::string>>& entries);
    // Takes back the last step; false when there is none.
    bool Undo();

    // The files and removals for the engine's update.
    brv::UpdateOptions Options() const;
    // The removals by the names shown (the fallback name where no list names
    // the entry, the hash where a name would read as another entry), for a
    // mod's manifest, which keeps names where it can.
    std::vector<std::string> RemovalNames() const;
    // The additions and the replacements, as the list shows them.
    std::vector<PendingEntry> Additions() const;
    std::vector<PendingEntry> Replacements() const;
    // The names of the additions, which no list may know yet.
    std::vector<std::string> AddedNames() const;

private:
    void BeginStep() { steps_.push_back(changes_); }
    bool InArchive(std::uint32_t hash) const;

    const ArchiveModel* model_ = nullptr;
    std::map<std::uint32_t, Change> changes_;
    std::vector<std::map<std::uint32_t, Change>> steps_;  // the changes before each step
};

// The text that marks a pending change in the list's State column.
std::string_view ChangeText(ChangeKind kind);

// The files under folder, each named below the folder (as update names them)
// after prefix (a tree folder's path, ending in '\', or empty). Throws as
// packing that folder does, and for two files of one hash.
std::vector<ChosenFile> FilesUnder(const std::string& folder, const std::string& prefix);
// Files and folders dropped onto the tree folder prefix: a file goes in
// under its own name, a folder with its name and everything below it.
std::vector<ChosenFile> DroppedFiles(const std::vector<std::string>& paths, const std::string& prefix);

}  // namespace explorer
