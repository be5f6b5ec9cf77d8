/*
 * Plans and carries out changes of an archive's entries by mod packages, and takes them back out.
 * Planner compares the entries of the packages, in their order, with two views of the archive,
 * Original (before mods) and Current (as it stands), and notes per hash where the wanted bytes
 * come from. ModRun turns that plan into files and removals for the archive update. It first keeps
 * the original bytes and the pending list of mods in the store, then changes the archive, then
 * commits, so a run cut off between these steps can be settled by the next one. Checking and
 * status use the same Planner but write nothing.
 */
#include <algorithm>
#include <map>
#include <unordered_map>
#include <memory>
#include <set>

#include "archive/file_source.h"
#include "archive/held_update.h"
#include "archive/writer_session.h"
#include "mods/mod_data.h"
#include "mods/mod_files.h"
#include "mods/mod_store.h"
#include "mods/text_merge.h"
#include "platform/file.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

// Bytes held in memory as a source: the original start the store keeps.
class BytesSource final : public XpacSource {
public:
    explicit BytesSource(std::string bytes) : bytes_(std::move(bytes)) {}
    // An offset at or past the end gives 0 bytes, which also keeps the subtraction below from
    // wrapping.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override
    {
        if (offset >= bytes_.size())
            return 0;
        // Clips the read at the end: with 20 bytes held, a read of 16 at offset 10 gives 10.
        const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes_.size() - offset));
        bytes_.copy(static_cast<char*>(buffer), got, static_cast<std::size_t>(offset));
        return got;
    }
    std::uint64_t Size() override { return bytes_.size(); }

private:
    std::string bytes_;
};

// What the archive held before any mod: its records, and for each hash its
// bytes, from the store where a mod changed them, else from the archive.
class Original {
public:
    // Without a store nothing counts as saved, so the bytes are read from the archive at the
    // offsets of the given table.
    Original(platform::File& archive, const ArchiveTable& table, const ModStore* store)
        : archive_(archive), records_(FirstRecords(table)), store_(store)
    {
        if (store_ != nullptr)
            saved_ = store_->SavedBases();
    }

    bool Has(std::uint32_t hash) const { return records_.count(hash) != 0; }
    // Throws std::out_of_range for a hash the original table lacks, so ask Has first. The same
    // holds for Print, Small and Save, which look the record up too.
    std::uint64_t Size(std::uint32_t hash) const { return records_.at(hash).dataSize; }

    // Worked out on the first request and kept. The reference stays good while this object lives,
    // because inserting into a std::map moves no element.
    const Fingerprint& Print(std::uint32_t hash)
    {
        auto known = prints_.find(hash);
        if (known != prints_.end())
            return known->second;
        std::optional<Fingerprint> print;
        WithSource(hash, [&](XpacSource& source, std::uint64_t offset) {
            print = FingerprintOf(source, offset, Size(hash));
        });
        return prints_.emplace(hash, print.value_or(std::string())).first->second;
    }

    void CopyTo(std::uint32_t hash, const std::string& path)
    {
        WithSource(hash, [&](XpacSource& source, std::uint64_t offset) { CopyToFile(source, offset, Size(hash), path); });
    }

    // Reads the original bytes into memory with a limit of 16 MiB (16u << 20, or 16777216 bytes),
    // the same limit TryMerge sets for the mod's data.
    std::optional<std::string> Small(std::uint32_t hash)
    {
        std::optional<std::string> bytes;
        WithSource(hash, [&](XpacSource& source, std::uint64_t offset) {
            // The table's record still names the place in the archive, but a saved base file
            // starts with the data itself. So a copy of the record gets the offset that fits the
            // source: 0 for a base, the unchanged one for the archive.
            XpacEntry record = records_.at(hash);
            record.dataOffset = static_cast<std::uint32_t>(offset);
            bytes = ReadSmall(source, record, 16u << 20);
        });
        return bytes;
    }

    // Where the store keeps this hash's original bytes (saved before the
    // first change of it).
    bool Saved(std::uint32_t hash) const { return saved_.count(hash) != 0; }
    // Keeps the hash's original bytes in the store, whole or not at all: a
    // base cut short would pass for the original.
    void Save(std::uint32_t hash)
    {
        // The order matters: CopyTo reads through WithSource, which would open the base file if
        // the hash counted as saved already. The hash is entered last, so a copy or rename that
        // throws leaves it unsaved.
        CopyTo(hash, store_->Base(hash) + ".new");
        platform::RenameFile(store_->Base(hash) + ".new", store_->Base(hash), true);
        saved_.insert(hash);
    }

private:
    // Hands the source to a callback instead of returning it, because the opened base file and its
    // FileSource live only until this call ends. The second argument is where the hash's data
    // starts in that source.
    template <typename Use>
    void WithSource(std::uint32_t hash, const Use& use)
    {
        if (Saved(hash)) {
            platform::File file = platform::File::OpenForReading(store_->Base(hash), platform::Sharing::OthersMayRead);
            FileSource source(file);
            use(source, 0);
            return;
        }
        FileSource source(archive_);
        use(source, records_.at(hash).dataOffset);
    }

    // Held by reference: the file must outlive this object.
    platform::File& archive_;
    std::unordered_map<std::uint32_t, XpacEntry> records_;
    const ModStore* store_;
    std::map<std::uint32_t, Fingerprint> prints_;
    // Filled from the store once, when the object is built, then extended by Save. It decides in
    // WithSource between the base file and the archive.
    std::set<std::uint32_t> saved_;
};

// Where an entry's wanted bytes come from.
struct Wanted {
    // A default Wanted asks for the original bytes. For a hash the original never had, Changes
    // turns that into a removal.
    enum class From { Nothing, Original, Mod, Merged } from = From::Original;
    // Read for Mod alone; mergedPath below is read for Merged alone.
    std::size_t mod = 0;  // index into the packages
    std::string mergedPath;
    Fingerprint data;  // for Mod: the manifest's fingerprint of the mod's data
};

// What Planner::Make decides: checks is the report, in package order and then manifest order,
// while wanted drives the archive's change. ModRun::Run adds the hashes of mods taken out to
// wanted before it uses it.
struct Plan {
    std::vector<EntryCheck> checks;
    std::map<std::uint32_t, Wanted> wanted;  // every hash a mod of the order touches
    std::vector<std::string> conflictFiles;
    std::vector<std::string> stale;  // names of stale entries no merge settled
};

std::string Shown(const ModEntry& entry) { return entry.name.empty() ? FallbackName(entry.hash) : entry.name; }

// A package without a name in its manifest goes by what follows the folder part of its full path.
// ApplyMods stores the result as the mod's name, so such a mod can be reverted by it later.
std::string ModName(const ModPackage& package)
{
    if (!package.Manifest().info.name.empty())
        return package.Manifest().info.name;
    const std::string full = platform::FullPath(package.Path());
    return full.substr(platform::FolderPartLength(full));
}

// The current archive's data of a hash, as the fingerprint of its first record.
class Current {
public:
    Current(platform::File& archive, const ArchiveTable& table) : archive_(archive), records_(FirstRecords(table)) {}

    // Nothing when the table has no record of the hash, which the callers take as the entry being
    // absent. The result isn't kept, so asking twice reads the data twice.
    std::optional<Fingerprint> Print(std::uint32_t hash)
    {
        const auto record = records_.find(hash);
        if (record == records_.end())
            return std::nullopt;
        FileSource source(archive_);
        return FingerprintOf(source, record->second.dataOffset, record->second.dataSize);
    }

private:
    platform::File& archive_;
    std::unordered_map<std::uint32_t, XpacEntry> records_;
};

// Judges entries against the original, not against what earlier packages would leave, and lets the
// last package that takes an entry win. The objects passed in are held by reference or pointer and
// must outlive it.
class Planner {
public:
    Planner(Original& original, Current& current, std::vector<std::unique_ptr<ModPackage>>& packages,
            const ModStore* store)
        : original_(original), current_(current), packages_(packages), store_(store)
    {
    }

    // forced: per package, whether its stale entries go in anyway.
    Plan Make(const std::vector<bool>& forced, bool mergeInto)
    {
        Plan plan;
        // For each hash, the name of the last mod so far whose entry goes in.
        std::map<std::uint32_t, std::string> changedBy;
        for (std::size_t i = 0; i < packages_.size(); ++i) {
            const std::string mod = ModName(*packages_[i]);
            for (const ModEntry& entry : packages_[i]->Manifest().entries) {
                EntryCheck check{mod, entry, StateOf(entry), {}};
                // Must come before takes is worked out: a clean merge turns Stale into Mergeable,
                // and such an entry goes in without force.
                if (check.state == EntryState::Stale)
                    TryMerge(*packages_[i], entry, check, plan, mergeInto);
                const auto earlier = changedBy.find(entry.hash);
                // Missing entries stay out even when forced, and stale ones go in only by force.
                // AlreadyApplied counts as taken too, so that the plan keeps the mod's bytes
                // instead of asking for the original ones.
                const bool takes = check.state != EntryState::Missing &&
                                   (check.state != EntryState::Stale || forced[i]);
                // An entry stale in two mods is named once, as the message lists names and not
                // mods.
                if (check.state == EntryState::Stale && !forced[i] &&
                    std::find(plan.stale.begin(), plan.stale.end(), Shown(entry)) == plan.stale.end())
                    plan.stale.push_back(Shown(entry));
                // Two mods that both replace one entry: the first is reported as Applies, the
                // second as Conflict with the first as earlierMod, and the second's data is what
                // gets written. A merged, already applied or forced stale entry keeps its own
                // state and just gains earlierMod.
                if (earlier != changedBy.end() && takes) {
                    check.earlierMod = earlier->second;
                    if (check.state == EntryState::Applies)
                        check.state = EntryState::Conflict;
                }
                if (takes) {
                    Wanted& wanted = plan.wanted[entry.hash];
                    // When a plan is made for checking, TryMerge leaves no path, so the lookup
                    // gives an empty one. That does no harm there, since those callers use the
                    // checks and drop wanted.
                    if (check.state == EntryState::Mergeable)
                        wanted = {Wanted::From::Merged, i, merged_[{i, entry.hash}], {}};
                    else
                        wanted = {entry.action == ModAction::Remove ? Wanted::From::Nothing : Wanted::From::Mod, i, {},
                                  entry.data};
                    changedBy[entry.hash] = mod;
                } else {
                    // emplace leaves an existing choice alone, so an entry that stays out doesn't
                    // undo an earlier mod's. With no earlier choice the hash goes back to its
                    // original bytes.
                    plan.wanted.emplace(entry.hash, Wanted{});
                }
                plan.checks.push_back(std::move(check));
            }
        }
        return plan;
    }

private:
    // Compares three things: whether the original has the hash, the original's fingerprint, and
    // the current data's fingerprint. The base of a Replace or Remove is matched against the
    // original, so a hash that another mod has already changed still counts as Applies.
    EntryState StateOf(const ModEntry& entry)
    {
        const bool has = original_.Has(entry.hash);
        const auto now = current_.Print(entry.hash);
        if (entry.action == ModAction::Add) {
            // New to the original: applied already if the archive now holds exactly this data.
            // Other data under the hash, left by another mod for instance, still gives Applies.
            if (!has)
                return now && *now == entry.data ? EntryState::AlreadyApplied : EntryState::Applies;
            // The original has an entry where the mod wants to add one. That is harmless if the
            // data is the same, in the original or now; otherwise the mod was made for a different
            // archive.
            return original_.Print(entry.hash) == entry.data || (now && *now == entry.data)
                       ? EntryState::AlreadyApplied
                       : EntryState::Stale;
        }
        // There is nothing to replace or remove in the original. A removal whose entry is absent
        // now as well has nothing left to do.
        if (!has)
            return entry.action == ModAction::Remove && !now ? EntryState::AlreadyApplied : EntryState::Missing;
        // The size is compared first, so a base of another length is ruled out without reading the
        // original's data for its fingerprint.
        if (original_.Size(entry.hash) == entry.baseSize && original_.Print(entry.hash) == entry.base)
            return entry.action == ModAction::Replace && now && *now == entry.data ? EntryState::AlreadyApplied
                                                                                   : EntryState::Applies;
        // The original is not the base the mod was made against, but the mod's data is in place
        // already, so there is nothing to call stale.
        if (entry.action == ModAction::Replace && now && *now == entry.data)
            return EntryState::AlreadyApplied;
        return EntryState::Stale;
    }

    // The base the mod was made against, where one is at hand: in the
    // package, or kept by the store from the version before a game update.
    std::optional<std::string> BaseText(ModPackage& package, const ModEntry& entry)
    {
        // The package's own copy goes first. The store's old base may come from another version
        // than the mod was made against, so it counts only when its fingerprint matches the
        // manifest's.
        if (const auto record = package.BaseRecord(entry.hash))
            return ReadSmall(package.Reader(), *record, 16u << 20);
        if (store_ != nullptr && platform::PathExists(store_->OldBase(entry.hash))) {
            const std::string bytes = ReadBytes(store_->OldBase(entry.hash));
            if (FingerprintOfBytes(bytes) == entry.base)
                return bytes;
        }
        return std::nullopt;
    }

    // Tries a three-way merge of a stale entry: the mod's base, the mod's text and the original's
    // text. The state changes only when the merge is clean; on the other ways out the entry stays
    // Stale and Make goes on with that.
    void TryMerge(ModPackage& package, const ModEntry& entry, EntryCheck& check, Plan& plan, bool mergeInto)
    {
        // Only a replacement has both a base and new data, and the original must have the entry to
        // supply the third text.
        if (entry.action != ModAction::Replace || !original_.Has(entry.hash))
            return;
        const auto base = BaseText(package, entry);
        const auto mod = ReadSmall(package.Reader(), package.DataRecord(entry.hash), 16u << 20);
        const auto game = original_.Small(entry.hash);
        if (!base || !mod || !game || !IsMergeableText(*base) || !IsMergeableText(*mod) || !IsMergeableText(*game))
            return;
        const TextMerge merge = MergeText(*base, *mod, *game);
        // For a check the outcome is enough, so neither the merged text nor a conflict file is
        // written.
        if (!mergeInto || store_ == nullptr) {
            if (merge.clean)
                check.state = EntryState::Mergeable;
            return;
        }
        // The merged text waits in the work folder until the archive update reads it. The file
        // name holds just the hash, so a later mod that merges the same entry writes over it,
        // which fits the plan: the later mod wins there too.
        if (merge.clean) {
            MakeFolders(store_->Work());
            const std::string path = store_->Work() + platform::kPathSeparator + "merged-" + FormatHash(entry.hash);
            WriteBytes(path, merge.text);
            merged_[{FindPackage(package), entry.hash}] = path;
            check.state = EntryState::Mergeable;
            return;
        }
        // Keeps the unclean merge as a text file to look at. It is written while planning, so it
        // is on disk even when Run then refuses the stale entry.
        MakeFolders(store_->Conflicts());
        const std::string path = store_->Conflicts() + platform::kPathSeparator + FormatHash(entry.hash) + ".txt";
        WriteBytes(path, merge.text);
        if (std::find(plan.conflictFiles.begin(), plan.conflictFiles.end(), path) == plan.conflictFiles.end())
            plan.conflictFiles.push_back(path);
    }

    // Finds the package by address. TryMerge gets its package out of packages_ by way of Make, so
    // the loop finds it and the index equals the one Make looks merged_ up with.
    std::size_t FindPackage(const ModPackage& package) const
    {
        for (std::size_t i = 0; i < packages_.size(); ++i)
            if (packages_[i].get() == &package)
                return i;
        return 0;
    }

    Original& original_;
    Current& current_;
    std::vector<std::unique_ptr<ModPackage>>& packages_;
    const ModStore* store_;
    // Package index and hash to the path of the merged text: written by TryMerge, read by Make.
    std::map<std::pair<std::size_t, std::uint32_t>, std::string> merged_;
};

// Two stale names a and b in archive x give "x: 2 entries are stale (...): a, b; --force applies
// them".
std::string StalePlainly(const std::string& archivePath, const std::vector<std::string>& stale)
{
    std::string names;
    for (const std::string& name : stale)
        names += (names.empty() ? "" : ", ") + name;
    return archivePath + ": " + std::to_string(stale.size()) + (stale.size() == 1 ? " entry is" : " entries are") +
           " stale (the archive changed them since the mod was made): " + names + "; --force applies them";
}

// The original table, from the start the store keeps.
ArchiveTable OriginalTable(const ModStore& store, const std::string& archivePath)
{
    // Just the header and records are taken from these bytes. BeginFrom keeps at least that much,
    // and the records' data offsets refer to the archive, not to the kept start.
    BytesSource start(ReadBytes(store.OriginalStart()));
    const auto table = ReadXpacTable(start, archivePath, TableUse::Reading);
    if (!table)
        throw XpacError(store.Folder() + ": the store of the mods is damaged");
    return *table;
}

// One run of the mods over an archive, its writers' lock held throughout.
class ModRun {
public:
    // The session takes the lock before the table or the store's state is read, so both describe
    // the archive this run will change.
    ModRun(const std::string& archivePath, const ModRunOptions& options)
        : shown_(archivePath),
          path_(platform::ResolveLinks(platform::FullPath(archivePath))),
          options_(options),
          session_(path_, archivePath, WriterSession::Access::Write, options.waitSeconds, options.onLeftOver),
          store_(path_)
    {
        if (!session_.HoldsArchive())
            platform::File::OpenForReading(path_, platform::Sharing::OthersMayRead);  // throws "Cannot open file ..."
        FileSource source(session_.File());
        const auto table = ReadXpacTable(source, archivePath, TableUse::Rewriting);
        if (!table)
            ThrowNotAnArchive(archivePath);
        table_ = *table;
        // An unfinished earlier run is settled before a caller sees the state. Settle may remove
        // the store, so HasStore can be false afterwards although a store was found here.
        if (store_.Exists()) {
            state_ = store_.Load();
            Settle();
        }
    }

    bool HasStore() const { return store_.Exists(); }
    const StoreState& State() const { return state_; }
    // Compares the archive with the state the store last recorded for it; false without a store.
    bool ChangedSince() { return store_.Exists() && StateOf(session_.File()) != state_.archive; }

    // Takes the archive as it stands as the new original (a first mod, or a
    // game update): the bases of the old original stay for merges.
    void BeginFrom(bool carry)
    {
        // The kept bases belong to the old original. Left under "base" they would count as saved
        // and pass for the new archive's original bytes, so they move to "oldbase", where BaseText
        // looks for merge bases. An older "oldbase" is dropped to make room.
        const std::string base = store_.Folder() + platform::kPathSeparator + "base";
        if (carry && platform::PathExists(base)) {
            RemoveTree(store_.Folder() + platform::kPathSeparator + "oldbase");
            platform::RenameFile(base, store_.Folder() + platform::kPathSeparator + "oldbase", true);
        }
        // SaveStart keeps what the file already holds and adds only the missing tail, so a start
        // of the old original has to go first.
        RemoveTree(store_.OriginalStart());
        // Set before SaveStart, which takes the original's length from it as the upper bound.
        state_.original = StateOf(session_.File());
        state_.archive = state_.original;
        MakeFolders(store_.Folder());
        SaveStart(TableEnd(table_.entries.size()));
        // A first store is saved with the run's plan (a run killed before that
        // begins again from nothing); a carried one at once, or the next run
        // would carry the old bases away again.
        if (carry)
            store_.Save(state_);
    }

    // restore: hashes of mods taken out, which go back to the mods below or the original.
    ModRunSummary Run(std::vector<StoredMod> mods, std::vector<std::unique_ptr<ModPackage>>& packages,
                      const std::set<std::uint32_t>& restore = {})
    {
        // mods and packages run side by side: packages[i] is the opened package of mods[i], and
        // forced uses the same index.
        const ArchiveTable original = OriginalTable(store_, shown_);
        Original view(session_.File(), original, &store_);
        Current current(session_.File(), table_);
        std::vector<bool> forced;
        // A mod once put in by force stays forced, so a later run without --force doesn't stop at
        // its stale entries.
        for (const StoredMod& mod : mods)
            forced.push_back(mod.forced || options_.force);
        Planner planner(view, current, packages, &store_);
        Plan plan = planner.Make(forced, true);
        // emplace adds only the hashes that no remaining mod touches; those go back to the
        // original, and the others keep what the plan chose.
        for (const std::uint32_t hash : restore)
            plan.wanted.emplace(hash, Wanted{});
        ModRunSummary summary;
        summary.conflictFiles = plan.conflictFiles;
        // Refuses before the pending list is saved and before the archive is touched.
        if (!plan.stale.empty() && !options_.force)
            throw XpacError(StalePlainly(shown_, plan.stale));
        if (options_.force)
            for (std::size_t i = 0; i < mods.size(); ++i)
                mods[i].forced = true;
        // Must run before the archive changes: it copies original bytes out of the archive into
        // the store while they are still there.
        UpdateOptions update = Changes(plan, view, current, packages);
        update.watch.progress = options_.watch.progress;
        summary.written = update.files.size() + update.removals.size();
        summary.entries = std::move(plan.checks);
        // On disk before the update starts, so a run killed during it leaves the next one the list
        // to settle. With nothing to write the update is skipped, but the new list of mods is
        // still committed.
        state_.pending = mods;
        store_.Save(state_);
        if (summary.written != 0)
            UpdateHeldArchive(session_, path_, update);
        // Merged files lie in this folder and the update reads them, so it goes only after the
        // update is done.
        RemoveTree(store_.Work());
        Commit(mods);
        return summary;
    }

    // Every mod out of an archive nothing else changed: the original start
    // put back and the archive cut to its old length, byte for byte.
    void RestoreOriginal()
    {
        // An empty pending list, unlike none at all, marks a run that takes out the last mods;
        // Settle recognises a restore by it. The store is removed last, because it holds the start
        // and length the restore needs.
        state_.pending = std::vector<StoredMod>{};
        store_.Save(state_);
        RestoreHeldArchive(session_, path_, ReadBytes(store_.OriginalStart()), state_.original.length);
        store_.Remove();
    }

    // Call it once the archive stands as it should be recorded: the state taken here is what
    // ChangedSince and Settle compare with later.
    void Commit(std::vector<StoredMod> mods)
    {
        state_.mods = std::move(mods);
        state_.pending.reset();
        state_.archive = StateOf(session_.File());
        store_.Save(state_, false);
    }

    // Copies the package into the store, so later runs don't depend on the user's file. The name
    // comes from a counter in the state, which reaches the disk with the next save. Returned is
    // the bare file name, as StoredMod keeps it; PackageOf makes a path of it.
    std::string NewPackageCopy(const ModPackage& package)
    {
        MakeFolders(store_.Folder() + platform::kPathSeparator + "packages");
        const std::string file = FormatHash(state_.nextPackage++) + ".xmod";
        platform::File from = platform::File::OpenForReading(package.Path(), platform::Sharing::OthersMayRead);
        FileSource source(from);
        CopyToFile(source, 0, from.Size(), store_.Package(file));
        return file;
    }

    // Opened in the order of mods, which is what lets Run match the two lists by index.
    std::vector<std::unique_ptr<ModPackage>> StoredPackages(const std::vector<StoredMod>& mods) const
    {
        std::vector<std::unique_ptr<ModPackage>> packages;
        for (const StoredMod& mod : mods)
            packages.push_back(std::make_unique<ModPackage>(store_.Package(mod.package)));
        return packages;
    }

    const std::string& Shown() const { return shown_; }
    std::string PackageOf(const StoredMod& mod) const { return store_.Package(mod.package); }

private:
    // A run killed after it recorded its plan: the archive tells whether
    // its change stands (it no longer is as the store last left it).
    void Settle()
    {
        if (!state_.pending)
            return;
        // The archive is still as last recorded, so the change was not made: the plan is dropped
        // and the old list of mods stands.
        if (StateOf(session_.File()) == state_.archive) {
            state_.pending.reset();
            store_.Save(state_);
            return;
        }
        // A restore that got as far as putting the original table back: cutting the file to its
        // old length completes it. The flush comes before the store's removal, since the store
        // holds the only record of that length used here.
        if (state_.pending->empty() && StateOf(session_.File()).table == state_.original.table) {
            session_.File().Truncate(state_.original.length);
            session_.File().FlushToDisk();
            store_.Remove();
            state_ = {};
            return;
        }
        Commit(*state_.pending);
    }

    // The original bytes the coming change will write over: its start up
    // to what the new table may cover.
    void SaveStart(std::uint64_t upTo)
    {
        // For an original of 100 entries BeginFrom asks for 16 + 16 * 100 = 1616 bytes. If a run
        // then adds two entries, 1648 are asked for and 32 more are read at offset 1616. The
        // original's length caps the request, as there is nothing original beyond it.
        const std::uint64_t end = std::min(upTo, state_.original.length);
        std::string start;
        if (platform::PathExists(store_.OriginalStart()))
            start = ReadBytes(store_.OriginalStart());
        if (start.size() >= end)
            return;
        const std::size_t have = start.size();
        start.resize(static_cast<std::size_t>(end));
        // Reads just the part not kept yet. The kept part must not be read again, because an
        // earlier run may have rewritten the archive's table. A short read throws, or the zeros
        // from resize would be stored as original bytes.
        if (session_.File().ReadAt(have, start.data() + have, start.size() - have) != start.size() - have)
            throw XpacError(kStreamReadError);
        // The plan's save, which comes before any change, flushes the folder.
        ReplaceBytes(store_.OriginalStart(), start, false);
    }

    // Turns the plan into the removals and files of one update, leaving out hashes whose current
    // data is already the wanted data. Run counts what remains as written, so applying what is in
    // place already writes nothing to the archive.
    UpdateOptions Changes(const Plan& plan, Original& original, Current& current,
                          std::vector<std::unique_ptr<ModPackage>>& packages)
    {
        UpdateOptions update;
        std::size_t added = 0;
        MakeFolders(store_.Work());
        MakeFolders(store_.Folder() + platform::kPathSeparator + "base");
        for (const auto& [hash, wanted] : plan.wanted) {
            const auto now = current.Print(hash);
            // Keeps the original bytes before the first change of the hash. The Original case
            // below also relies on this, as it hands the base file to the update.
            if (original.Has(hash) && !original.Saved(hash))
                original.Save(hash);
            std::string path;
            Fingerprint print;
            switch (wanted.from) {
            case Wanted::From::Nothing:
                if (now)
                    update.removals.push_back(FormatHash(hash));
                continue;
            case Wanted::From::Original:
                // An entry that only a mod brought in: going back to the original means taking it
                // out.
                if (!original.Has(hash)) {
                    if (now)
                        update.removals.push_back(FormatHash(hash));
                    continue;
                }
                path = store_.Base(hash);
                print = original.Print(hash);
                break;
            case Wanted::From::Mod: {
                ModPackage& package = *packages[wanted.mod];
                const XpacEntry& record = package.DataRecord(hash);
                print = wanted.data;
                if (now && *now == print)
                    continue;
                // Read from the package itself, as it was when opened.
                update.files.push_back({package.Path(), FallbackName(hash), package.Stamp(),
                                        UpdateFile::Part{record.dataOffset, record.dataSize}});
                // Counts the hashes the current table lacks, since these make the table longer;
                // replaced entries don't.
                if (!now)
                    ++added;
                continue;
            }
            case Wanted::From::Merged:
                path = wanted.mergedPath;
                // The manifest knows nothing of a merged text, so its fingerprint is taken from
                // the file itself.
                print = FingerprintOfBytes(ReadBytes(path));
                break;
            }
            if (now && *now == print)
                continue;
            if (!now)
                ++added;
            update.files.push_back({path, FallbackName(hash)});
        }
        // Removals are not subtracted, so this covers the longest table the update may need. It
        // has to happen before the caller changes the archive.
        SaveStart(TableEnd(table_.entries.size() + added));
        return update;
    }

    // Members are initialised in the order they are declared, and session_ and store_ are built
    // from path_, so path_ must stay above them. shown_ is the path as the user gave it, for
    // messages.
    std::string shown_;
    std::string path_;
    ModRunOptions options_;
    WriterSession session_;
    ModStore store_;
    ArchiveTable table_;
    StoreState state_;
};

// Keeps the order of the paths, which decides who wins: a later package overrides an earlier one.
std::vector<std::unique_ptr<ModPackage>> Open(const std::vector<std::string>& paths)
{
    std::vector<std::unique_ptr<ModPackage>> packages;
    for (const std::string& path : paths)
        packages.push_back(std::make_unique<ModPackage>(path));
    return packages;
}

}  // namespace

const char* EntryStateName(EntryState state)
{
    switch (state) {
    case EntryState::Applies:
        return "applies";
    case EntryState::AlreadyApplied:
        return "already applied";
    case EntryState::Stale:
        return "stale";
    case EntryState::Mergeable:
        return "mergeable";
    case EntryState::Conflict:
        return "conflict";
    case EntryState::Missing:
        return "missing";
    }
    return "applies";
}

// Lists the six states in a fixed order, zero counts included, for example "2 applies, 0 already
// applied, 1 conflict, 0 mergeable, 0 stale, 0 missing".
std::string TallyOfChecks(const std::vector<EntryCheck>& checks)
{
    const EntryState order[] = {EntryState::Applies,   EntryState::AlreadyApplied, EntryState::Conflict,
                                EntryState::Mergeable, EntryState::Stale,          EntryState::Missing};
    std::string text;
    for (const EntryState state : order) {
        const auto count = std::count_if(checks.begin(), checks.end(),
                                         [&](const EntryCheck& check) { return check.state == state; });
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + EntryStateName(state);
    }
    return text;
}

// Reports how the packages would fit on the original, without the mods already stored taking part
// and without changing the archive or the store.
std::vector<EntryCheck> CheckMods(const std::string& archivePath, const std::vector<std::string>& packagePaths)
{
    const std::string path = platform::ResolveLinks(platform::FullPath(archivePath));
    ArchiveReader reader(archivePath);
    const auto table = reader.ReadTable(TableUse::Rewriting);
    if (!table)
        ThrowNotAnArchive(archivePath);
    platform::File archive = platform::File::OpenForReading(path, platform::Sharing::OthersMayReadAndWrite);
    const ModStore store(path);
    // The store's original is used only while the archive is as the store left it. Otherwise the
    // archive as it stands is taken as the original and the store is left out entirely.
    const bool stored = store.Exists() && StateOf(archive) == store.Load().archive;
    const ArchiveTable original = stored ? OriginalTable(store, archivePath) : *table;
    Original view(archive, original, stored ? &store : nullptr);
    Current current(archive, *table);
    std::vector<std::unique_ptr<ModPackage>> packages = Open(packagePaths);
    Planner planner(view, current, packages, stored ? &store : nullptr);
    return planner.Make(std::vector<bool>(packages.size(), false), false).checks;
}

// Puts the new packages on top of the stored ones and runs the whole list again, so after a game
// update the stored mods come back together with the new.
ModRunSummary ApplyMods(const std::string& archivePath, const std::vector<std::string>& packagePaths,
                        const ModRunOptions& options)
{
    // Every package checked before anything is written.
    std::vector<std::unique_ptr<ModPackage>> added = Open(packagePaths);
    ModRun run(archivePath, options);
    // Carry means that the archive is no longer as the store left it: it becomes the new original,
    // while the old bases stay for merges. BeginFrom leaves the list of mods as it is.
    const bool carry = run.HasStore() && run.ChangedSince();
    if (!run.HasStore() || carry)
        run.BeginFrom(carry);
    std::vector<StoredMod> mods = run.State().mods;
    std::vector<std::unique_ptr<ModPackage>> packages = run.StoredPackages(mods);
    for (auto& package : added) {
        const std::string name = ModName(*package);
        // Names must be unique because RevertMods finds a mod by name. mods grows within this
        // loop, so giving the same package twice in one call is refused too.
        if (std::any_of(mods.begin(), mods.end(), [&](const StoredMod& mod) {
                return mod.info.name == name || (mod.info.name.empty() && name.empty());
            }))
            throw XpacError(run.Shown() + ": the mod \"" + name + "\" is applied already");
        ModInfo info = package->Manifest().info;
        info.name = name;
        mods.push_back({info, run.NewPackageCopy(*package), false});
        // Pushed in step with mods, so both lists keep the same indexes. The run reads the package
        // opened above, and later runs read the store's copy.
        packages.push_back(std::move(package));
    }
    return run.Run(mods, packages);
}

// Takes one mod out by name, or the whole list when all is set; modName then doesn't matter.
ModRunSummary RevertMods(const std::string& archivePath, const std::string& modName, bool all,
                         const ModRunOptions& options)
{
    ModRun run(archivePath, options);
    std::vector<StoredMod> mods = run.HasStore() ? run.State().mods : std::vector<StoredMod>{};
    const auto taken = std::find_if(mods.begin(), mods.end(), [&](const StoredMod& mod) { return mod.info.name == modName; });
    if (!all && taken == mods.end())
        throw XpacError(run.Shown() + ": no mod \"" + modName + "\" is applied");
    // Collected while mods is still complete, for clearing or erasing makes the iterator taken
    // invalid. Run gives these hashes back to the remaining mods or to the original.
    std::set<std::uint32_t> restore;
    for (auto mod = mods.begin(); mod != mods.end(); ++mod)
        if (all || mod == taken)
            for (const ModEntry& entry : ReadModManifest(run.PackageOf(*mod)).entries)
                restore.insert(entry.hash);
    if (all)
        mods.clear();
    else
        mods.erase(taken);
    ModRunSummary summary;
    // Reached only with all set, since a name would have failed above against an empty list; there
    // is nothing to take out.
    if (!run.HasStore())
        return summary;
    if (run.ChangedSince()) {
        // The game replaced the archive: none of the mods is in it; the
        // store keeps the order to bring the rest back.
        run.Commit(mods);
        return summary;
    }
    // With no mod left the archive is put back from the kept start instead of being updated entry
    // by entry.
    if (mods.empty()) {
        run.RestoreOriginal();
        summary.restoredOriginal = true;
        return summary;
    }
    std::vector<std::unique_ptr<ModPackage>> packages = run.StoredPackages(mods);
    return run.Run(mods, packages, restore);
}

// Returns an empty status when there is no store, before the archive's table is read.
ModStatus StatusOfMods(const std::string& archivePath)
{
    ModStatus status;
    const std::string path = platform::ResolveLinks(platform::FullPath(archivePath));
    const ModStore store(path);
    if (!store.Exists())
        return status;
    ArchiveReader reader(archivePath);
    const auto table = reader.ReadTable(TableUse::Rewriting);
    if (!table)
        ThrowNotAnArchive(archivePath);
    platform::File archive = platform::File::OpenForReading(path, platform::Sharing::OthersMayReadAndWrite);
    const StoreState state = store.Load();
    status.hasStore = true;
    status.changedSince = StateOf(archive) != state.archive;
    std::vector<std::unique_ptr<ModPackage>> packages;
    for (const StoredMod& mod : state.mods) {
        packages.push_back(std::make_unique<ModPackage>(store.Package(mod.package)));
        status.mods.push_back({mod.info, packages.back()->Manifest().entries.size()});
    }
    std::map<std::uint32_t, ModWinner> winners;
    // Later mods overwrite earlier ones in the map, so the last mod that names a hash is its
    // winner. The map also puts the winners in order of hash.
    for (std::size_t i = 0; i < packages.size(); ++i)
        for (const ModEntry& entry : packages[i]->Manifest().entries)
            winners[entry.hash] = {entry.hash, entry.name, state.mods[i].info.name, entry.action};
    for (const auto& [hash, winner] : winners)
        status.winners.push_back(winner);
    // Shows how the stored mods would fit on the changed archive. The view gets no store, because
    // the saved bases belong to the archive before the change; the planner gets it to look for old
    // bases to merge with.
    if (status.changedSince) {
        Original view(archive, *table, nullptr);
        Current current(archive, *table);
        Planner planner(view, current, packages, &store);
        status.bringBack = planner.Make(std::vector<bool>(packages.size(), false), false).checks;
    }
    return status;
}

}  // namespace brv
