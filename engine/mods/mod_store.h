#pragma once

// The store that mod runs keep beside an archive (".ARCHIVE.mods"): the load
// order, copies of the applied packages, the archive's original start and
// the original bytes of every entry a mod changes. Its state file is
// replaced whole (written beside, flushed, renamed), and a run records what
// it is about to do before it writes the archive, so a run killed at any
// moment leaves archive and store agreeing after the next run.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "xpac/mod_package.h"

namespace brv {

// What tells one state of an archive from another: its length and the
// fingerprint of its header and table.
struct ArchiveState {
    std::uint64_t length = 0;
    Fingerprint table;
    bool operator==(const ArchiveState&) const = default;
};

ArchiveState StateOf(platform::File& archive);

struct StoredMod {
    ModInfo info;
    std::string package;  // the copy's file name under packages/
    bool forced = false;  // applied with its stale entries
};

struct StoreState {
    ArchiveState archive;   // as the last mod run left it
    ArchiveState original;  // before any mod
    std::vector<StoredMod> mods;
    // A run under way: the load order once its change to the archive stands.
    std::optional<std::vector<StoredMod>> pending;
    std::uint32_t nextPackage = 1;
};

class ModStore {
public:
    // archivePath: full, links followed.
    explicit ModStore(const std::string& archivePath);

    bool Exists() const;
    // Throws "<store>: the store of the mods is damaged" for a state file
    // that does not read.
    StoreState Load() const;
    // durable: the new state must outlive a power loss before the run goes
    // on (its plan, before the archive changes); a commit need not, since
    // the next run tells from the archive whether the plan was carried out.
    void Save(const StoreState& state, bool durable = true) const;
    // Removes the whole store: the archive is its original again.
    void Remove() const;

    const std::string& Folder() const { return folder_; }
    std::string OriginalStart() const { return folder_ + sep_ + "original.start"; }
    std::string Base(std::uint32_t hash) const;
    // The hashes whose original bytes the store keeps, read from its folder
    // in one listing.
    std::set<std::uint32_t> SavedBases() const;
    std::string OldBase(std::uint32_t hash) const;
    std::string Package(const std::string& file) const { return folder_ + sep_ + "packages" + sep_ + file; }
    std::string Work() const { return folder_ + sep_ + "work"; }
    std::string Conflicts() const { return folder_ + sep_ + "conflicts"; }

private:
    std::string folder_;
    std::string sep_;
};

}  // namespace brv
