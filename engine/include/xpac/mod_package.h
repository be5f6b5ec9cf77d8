#pragma once

// Mod packages: a mod's changes to one archive, shared as a file, applied on
// top of the archive in a load order, reverted one by one, and carried over
// a game update entry by entry.
//
// A package is itself an XPAC archive: the mod's data under the entries' own
// hashes, and a JSON manifest under the reserved name kModManifestName that
// records, for each entry, the action and the exact base it was made
// against (size and XXH3-128 fingerprint). A package is data, never code:
// every count, size, fingerprint and name in it is checked before anything
// is written.
//
// Applying keeps a store beside the archive (".ARCHIVE.mods", hidden on
// Linux): the archive's original start (header and table, and the bytes a
// longer table covers), the original bytes of every entry a mod changes,
// copies of the applied packages and the load order. A game patch that
// replaces the archive leaves the store alone, so the mods can be brought
// back onto the new version.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xpac/archive_update.h"
#include "xpac/left_overs.h"
#include "xpac/xpac_format.h"

namespace brv {

// The manifest's name inside a package, and the folder under which a package
// made with the base data keeps it (by the entry's hash in eight digits).
inline constexpr const char* kModManifestName = "__Mod\\manifest.json";
inline constexpr const char* kModBaseFolder = "__Mod\\base\\";
// The manifest's format; a package of a later one is refused.
inline constexpr int kModFormat = 1;

// XXH3-128 of an entry's bytes, as 32 lowercase hexadecimal digits.
using Fingerprint = std::string;

enum class ModAction { Replace, Add, Remove };

// "replace", "add" or "remove", as the manifest writes it.
const char* ModActionName(ModAction action);

struct ModEntry {
    std::uint32_t hash = 0;
    ModAction action = ModAction::Replace;
    // Archive-side, as bytes; empty where no name is known.
    std::string name;
    // For Replace and Remove: the data the mod was made against.
    std::uint64_t baseSize = 0;
    Fingerprint base;
    // For Replace and Add: the mod's data.
    std::uint64_t dataSize = 0;
    Fingerprint data;
    // The package also holds the base data (made with --with-base).
    bool hasBaseData = false;
};

struct ModInfo {
    std::string name;
    std::string version;
    std::string author;
    std::string description;
};

struct ModManifest {
    int format = kModFormat;
    ModInfo info;
    std::string targetFile;  // the archive's file name the mod was made for
    XpacByteOrder byteOrder = XpacByteOrder::BigEndian;
    std::vector<ModEntry> entries;  // sorted by hash
};

struct MakeModOptions {
    ModInfo info;
    // Entries the mod removes, each NAME|HASH as HashOfNameOrHash reads it.
    std::vector<std::string> removals;
    // Keep the base data of replaced entries in the package too, for a
    // three-way merge once a game update changed them.
    bool withBase = false;
    bool replaceExisting = false;
};

// A package of the files of folder that differ from archive (read as update
// reads a folder; unchanged files left out), and the removals. Throws
// XpacError for what update would refuse, "<archive>: no entry "<name>"" for
// a removal the archive lacks, and "Cannot make a mod of "<archive>": no
// file differs from the archive" when there is nothing to put in it.
ModManifest MakeModFromFolder(const std::string& archivePath, const std::string& folder,
                              const std::string& outputPath, const MakeModOptions& options);

// A package of files chosen one by one, each under the name it is stored
// under (as update takes them; a file equal to its entry left out), and the
// removals: changes made in a window before they are saved. Throws as
// MakeModFromFolder does, and as UpdateArchive does for a chosen file that
// is gone or no longer as its stamp says.
ModManifest MakeModFromFiles(const std::string& archivePath, const std::vector<UpdateFile>& files,
                             const std::string& outputPath, const MakeModOptions& options);

// A package of what turns the archive at oldPath into the one at newPath.
ModManifest MakeModFromArchives(const std::string& oldPath, const std::string& newPath,
                                const std::string& outputPath, const MakeModOptions& options);

// Reads and checks a package's manifest against its data. Throws
// "<package>: <what is wrong>" for a package that is no archive, has no
// manifest or a damaged one, claims more than it holds, a fingerprint that
// does not match its data, a hash given twice, an entry under a reserved
// name, a name unsafe as a path or not of its hash.
ModManifest ReadModManifest(const std::string& packagePath);

enum class EntryState {
    Applies,         // the base is as recorded
    AlreadyApplied,  // the archive holds the mod's data already
    Stale,           // the base differs: the game changed the entry
    Mergeable,       // stale, but a three-way merge of text applies it
    Conflict,        // an earlier mod of the order changes it too; this one wins
    Missing,         // the entry to replace or remove is not in the archive
};

const char* EntryStateName(EntryState state);

struct EntryCheck {
    std::string mod;  // the package's name as given
    ModEntry entry;
    EntryState state = EntryState::Applies;
    std::string earlierMod;  // for Conflict: the mod it overrides
};

// "3 applies, 0 already applied, 1 conflict, ...": how many entries are in
// each state, in the order the states are told.
std::string TallyOfChecks(const std::vector<EntryCheck>& checks);

struct ModRunOptions {
    // Apply stale entries that cannot be merged anyway (the mod's data wins).
    bool force = false;
    double waitSeconds = 0;
    LeftOverReport onLeftOver;
    // The writing's progress (a change in place runs to its end: no stop).
    WriteWatch watch;
};

// Each entry of each package, in order, against the archive as its store
// says it was before any mod (or as it stands, without a store): nothing is
// written.
std::vector<EntryCheck> CheckMods(const std::string& archivePath, const std::vector<std::string>& packagePaths);

struct ModRunSummary {
    std::vector<EntryCheck> entries;
    std::uint64_t written = 0;  // entries whose data the run changed in the archive
    // Stale entries that a merge could not settle, with the file beside the
    // store that shows both sides marked.
    std::vector<std::string> conflictFiles;
    bool restoredOriginal = false;  // every mod out: the original archive byte for byte
};

// Applies the packages on top of the mods already applied, in the order
// given (later mods win a shared entry), through the same change in place as
// update (rollback journal, writers' lock). With no package, brings the
// store's mods back onto the archive as it now stands (after a game update).
// Throws "<archive>: N entries are stale: <names>; --force applies them" when
// stale entries cannot be merged and force is off, before anything is
// written; "<archive>: the mod "<name>" is applied already" for a package
// applied twice.
ModRunSummary ApplyMods(const std::string& archivePath, const std::vector<std::string>& packagePaths,
                        const ModRunOptions& options);

// Takes the mod of that name (or every mod, when all) out: each entry it won
// goes back to the mod below it or to the original. Reverting every mod of
// an archive that nothing else changed gives the original back byte for
// byte. Throws "<archive>: no mod "<name>" is applied".
ModRunSummary RevertMods(const std::string& archivePath, const std::string& modName, bool all,
                         const ModRunOptions& options);

struct AppliedMod {
    ModInfo info;
    std::size_t entries = 0;
};

struct ModWinner {
    std::uint32_t hash = 0;
    std::string name;
    std::string mod;  // the mod whose change the archive holds
    ModAction action = ModAction::Replace;
};

struct ModStatus {
    bool hasStore = false;
    std::vector<AppliedMod> mods;    // in load order
    std::vector<ModWinner> winners;  // by hash
    // The archive was replaced or changed since the last mod run (a game
    // update): then what apply would do to bring the mods back.
    bool changedSince = false;
    std::vector<EntryCheck> bringBack;
};

ModStatus StatusOfMods(const std::string& archivePath);

}  // namespace brv
