#include "explorer_model.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "entry_filter.h"
#include "xpac/archive_reader.h"
#include "xpac/hash_text.h"
#include "xpac/entry_name.h"
#include "xpac/name_glob.h"
#include "xpac/parallel.h"
#include "xpac/system_files.h"
#include "xpac/xpac_error.h"

namespace explorer {

namespace {

std::string_view ShownName(const Entry& entry, brv::FallbackNameBuffer& buffer)
{
    return entry.name != nullptr ? std::string_view(entry.name) : brv::FallbackNameIn(entry.hash, buffer);
}

bool ContainsFolded(std::string_view text, std::string_view piece)
{
    return std::search(text.begin(), text.end(), piece.begin(), piece.end(),
                       [](char a, char b) { return brv::FoldAscii(a) == brv::FoldAscii(b); }) != text.end();
}

std::string_view FolderPathOf(std::string_view name) { return name.substr(0, brv::EntryFolderLength(name)); }

// Reading the table is the first half of an opening, naming the entries
// and placing them in their folders the second.
constexpr unsigned kReadShare = 500;
constexpr unsigned kNamingShare = 250;
constexpr unsigned kWhole = 1000;
// A thread costs about as much as naming some thousands of entries.
constexpr std::size_t kEntriesPerThread = 32768;
// Often enough for a progress bar, seldom enough to cost nothing.
constexpr std::size_t kProgressStep = 16384;
// The most of the archive read at once to tell many entries' types.
constexpr std::uint64_t kTypePiece = 1 << 20;
// Entries whose first bytes lie further apart are read one by one.
constexpr std::uint64_t kTypeGap = 16 << 10;

// The entries' hashes in order, each once: sorted a byte at a time, four
// passes that at a million entries take a tenth of what comparing them does.
std::vector<std::uint32_t> SortedHashes(const std::vector<Entry>& entries)
{
    std::vector<std::uint32_t> hashes(entries.size());
    std::transform(entries.begin(), entries.end(), hashes.begin(), [](const Entry& entry) { return entry.hash; });
    std::vector<std::uint32_t> sorted(hashes.size());
    for (unsigned shift = 0; shift < 32; shift += 8) {
        std::array<std::size_t, 257> from{};
        for (const std::uint32_t hash : hashes)
            ++from[((hash >> shift) & 0xFF) + 1];
        std::partial_sum(from.begin(), from.end(), from.begin());
        for (const std::uint32_t hash : hashes)
            sorted[from[(hash >> shift) & 0xFF]++] = hash;
        hashes.swap(sorted);
    }
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    hashes.shrink_to_fit();
    return hashes;
}

void Tell(const OpenProgress& progress, std::size_t done, std::size_t whole, unsigned from, unsigned span)
{
    if (progress && done % kProgressStep == 0)
        progress(from + static_cast<unsigned>(whole == 0 ? span : std::min(done, whole) * span / whole));
}

}  // namespace

std::string_view StateText(EntryState state)
{
    switch (state) {
    case EntryState::Known:
        return "known";
    case EntryState::Unknown:
        return "unknown";
    case EntryState::Refused:
        return "refused";
    case EntryState::Added:
        return "added";
    }
    return {};
}

void ArchiveModel::Close()
{
    data_.reset();
    released_ = false;
    entries_.clear();
    entries_.shrink_to_fit();
    archiveEntries_ = 0;
    archiveHashes_ = {};
    pendingNames_.clear();
    pendingSources_.clear();
    replaced_.clear();
    givenNames_.reset();
    folders_.clear();
    folderIndex_.Clear();
    archiveFolders_ = 0;
    named_ = 0;
    open_ = false;
    isArchive_ = false;
    readError_.clear();
    stamp_ = {};
    path_.clear();
    names_.reset();
    mods_ = {};
    modOf_.clear();
}

void ArchiveModel::Open(const std::string& archivePath, SharedNames names, const OpenProgress& progress,
                        const brv::ReadOptions& read)
{
    Close();
    path_ = archivePath;
    try {
        ReadTable(progress, read);
        ReadMods();
        open_ = true;
        archiveEntries_ = entries_.size();
        archiveHashes_ = SortedHashes(entries_);
        Resolve(std::move(names), progress);
    } catch (...) {
        Close();
        throw;
    }
}

void ArchiveModel::ReadTable(const OpenProgress& progress, const brv::ReadOptions& read)
{
    // An archive that cannot be read now (gone, held by another program, or
    // left half-written) is no damage to show: the caller is told.
    brv::ArchiveReader reader(path_, read);
    isArchive_ = reader.IsArchive();
    // Under the reader's lock: no writer of this project is midway.
    stamp_ = reader.Stamp();
    try {
        // The declared count is only a hint: a damaged header may claim
        // far more records than the file holds. Asked once, as it looks at
        // the file's size.
        const std::size_t expected = reader.ExpectedRecords();
        entries_.reserve(std::min<std::size_t>(expected, brv::kMaxHeldEntries));
        while (const auto record = reader.Next()) {
            if (entries_.size() == brv::kMaxHeldEntries)
                brv::ThrowTooManyEntries(path_, brv::kMaxHeldEntries);
            entries_.push_back(Entry{record->nameHash, record->dataOffset, record->dataSize, kRootFolder, nullptr,
                                     nullptr, EntryState::Unknown});
            Tell(progress, entries_.size(), expected, 0, kReadShare);
        }
    } catch (const brv::XpacError& failure) {
        // What was read before the damage stays browsable.
        readError_ = failure.what();
    }
}

void ArchiveModel::ReadMods()
{
    try {
        mods_ = brv::StatusOfMods(path_);
    } catch (const brv::XpacError&) {
        // A store that does not read leaves the archive browsable; the mod
        // commands tell what is wrong with it.
        mods_ = {};
        return;
    }
    std::unordered_map<std::string, std::uint32_t> place;
    for (std::uint32_t i = 0; i < mods_.mods.size(); ++i)
        place.emplace(mods_.mods[i].info.name, i);
    // Since a game update, an entry comes from its mod only where the
    // archive still holds the mod's data.
    std::unordered_map<std::uint32_t, std::string> still;
    for (const brv::EntryCheck& check : mods_.bringBack)
        if (check.state == brv::EntryState::AlreadyApplied)
            still[check.entry.hash] = check.mod;
    for (const brv::ModWinner& winner : mods_.winners) {
        const auto mod = place.find(winner.mod);
        if (winner.action == brv::ModAction::Remove || mod == place.end())
            continue;
        const auto kept = still.find(winner.hash);
        if (!mods_.changedSince || (kept != still.end() && kept->second == winner.mod))
            modOf_.emplace(winner.hash, mod->second);
    }
}

std::string_view ArchiveModel::ModOf(std::size_t index) const
{
    if (IsPending(index))
        return {};
    const auto mod = modOf_.find(entries_[index].hash);
    return mod == modOf_.end() ? std::string_view() : std::string_view(mods_.mods[mod->second].info.name);
}

ArchiveModel ArchiveModel::Copy() const
{
    ArchiveModel copy;
    copy.path_ = path_;
    copy.open_ = open_;
    copy.isArchive_ = isArchive_;
    copy.readError_ = readError_;
    copy.stamp_ = stamp_;
    copy.entries_.assign(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(archiveEntries_));
    copy.archiveEntries_ = archiveEntries_;
    copy.archiveHashes_ = archiveHashes_;
    // The names the copied entries point into, until the copy is named anew.
    copy.names_ = names_;
    copy.mods_ = mods_;
    copy.modOf_ = modOf_;
    copy.givenNames_ = givenNames_;
    for (const auto& [index, replacement] : replaced_) {
        copy.entries_[index].size = replacement.archiveSize;
        copy.entries_[index].type = nullptr;
    }
    return copy;
}

void ArchiveModel::ShowPending(const std::vector<PendingEntry>& added, const std::vector<PendingEntry>& replaced)
{
    if (!open_)
        return;
    DropPendingFolders();
    entries_.resize(archiveEntries_);
    pendingNames_.clear();
    pendingSources_.clear();
    // Every text first, then the entries that point into them.
    pendingNames_.reserve(added.size());
    pendingSources_.reserve(added.size());
    for (const PendingEntry& entry : added) {
        pendingNames_.push_back(entry.name);
        pendingSources_.push_back(entry.source);
    }
    // A pending addition has no place in the archive: its offset tells where
    // its file is kept.
    for (std::size_t i = 0; i < added.size(); ++i)
        entries_.push_back(Entry{added[i].hash, static_cast<std::uint32_t>(i), added[i].size, kRootFolder,
                                 pendingNames_[i].c_str(), nullptr, EntryState::Added});
    AddPendingFolders();
    ShowReplacements(replaced);
}

void ArchiveModel::ShowReplacements(const std::vector<PendingEntry>& replaced)
{
    for (const auto& [index, replacement] : replaced_) {
        entries_[index].size = replacement.archiveSize;
        entries_[index].type = nullptr;
    }
    replaced_.clear();
    if (replaced.empty())
        return;
    std::unordered_map<std::uint32_t, const PendingEntry*> byHash;
    for (const PendingEntry& entry : replaced)
        byHash.emplace(entry.hash, &entry);
    // Every record of the hash: the update gives them all the file's data.
    for (std::size_t index = 0; index < archiveEntries_; ++index) {
        Entry& entry = entries_[index];
        const auto found = byHash.find(entry.hash);
        if (found == byHash.end())
            continue;
        replaced_.emplace(static_cast<std::uint32_t>(index), Replacement{entry.size, found->second->source});
        entry.size = found->second->size;
        entry.type = nullptr;
    }
}

void ArchiveModel::GiveName(std::uint32_t hash, const std::string& name)
{
    if (!open_)
        return;
    if (!givenNames_)
        givenNames_ = std::make_shared<std::deque<std::string>>();
    // The folders it makes are the archive's own: they come before those of
    // the pending additions.
    DropPendingFolders();
    const char* given = nullptr;
    for (std::size_t index = 0; index < archiveEntries_; ++index) {
        Entry& entry = entries_[index];
        if (entry.hash != hash || entry.name != nullptr)
            continue;
        if (given == nullptr)
            given = givenNames_->emplace_back(name).c_str();
        CountInFolders(entry, -1);
        entry.name = given;
        entry.state = EntryState::Known;
        entry.folder = FolderOf(FolderPathOf(given));
        CountInFolders(entry, +1);
        ++named_;
    }
    archiveFolders_ = folders_.size();
    AddPendingFolders();
}

// Counts entry in its folder and every folder above it, or takes it back.
void ArchiveModel::CountInFolders(const Entry& entry, int step)
{
    for (std::uint32_t folder = entry.folder;; folder = folders_[folder].parent) {
        folders_[folder].entries += static_cast<std::uint32_t>(step);
        if (folder == kRootFolder)
            return;
    }
}

// The pending additions come after the archive's own entries, so the
// folders only they made come after the archive's folders.
void ArchiveModel::DropPendingFolders()
{
    for (std::size_t i = archiveEntries_; i < entries_.size(); ++i)
        CountInFolders(entries_[i], -1);
    for (std::size_t made = archiveFolders_; made < folders_.size(); ++made)
        if (const std::uint32_t parent = folders_[made].parent; parent < archiveFolders_)
            std::erase(folders_[parent].children, static_cast<std::uint32_t>(made));
    // The index keeps no deletions: the archive's own folders are indexed anew.
    if (folders_.size() > archiveFolders_) {
        folders_.resize(archiveFolders_);
        folderIndex_.Clear();
        for (std::size_t folder = 1; folder < folders_.size(); ++folder)
            folderIndex_.Add(folders_[folder].path, static_cast<std::uint32_t>(folder));
    }
}

void ArchiveModel::AddPendingFolders()
{
    for (std::size_t i = archiveEntries_; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        entry.folder = FolderOf(FolderPathOf(entry.name));
        CountInFolders(entry, +1);
    }
}

void ArchiveModel::Resolve(SharedNames names, const OpenProgress& progress)
{
    if (!names)
        names = std::make_shared<const brv::NameBase>();
    NameEntries(*names, progress);
    PlaceInFolders(progress);
    archiveFolders_ = folders_.size();
    for (std::size_t i = 0; i < archiveEntries_; ++i)
        CountInFolders(entries_[i], +1);
    AddPendingFolders();
    // Last: the entries no longer point into the base before.
    names_ = std::move(names);
}

// Each entry's name is a look-up and a check of its own: shared among the
// cores, each thread a stretch of the table. Only the first tells progress
// (the others keep pace), and a stop it is told ends them all.
void ArchiveModel::NameEntries(const brv::NameBase& names, const OpenProgress& progress)
{
    const std::size_t count = archiveEntries_;
    const unsigned threads = brv::ThreadsForStretches(count, kEntriesPerThread);
    std::vector<std::size_t> named(threads, 0);
    brv::RunOnStretches(threads, count, [&](unsigned thread, std::size_t first, std::size_t last) {
        for (std::size_t at = first; at < last; ++at) {
            if (thread == 0)
                Tell(progress, at * threads, count, kReadShare, kNamingShare);
            Entry& entry = entries_[at];
            const auto name = names.FindName(entry.hash);
            entry.name = nullptr;
            if (!name) {
                entry.state = EntryState::Unknown;
            } else if (!brv::IsSafeEntryName(*name)) {
                entry.state = EntryState::Refused;
            } else {
                // The list's lines end in a zero byte, so the view is a C string.
                entry.name = name->data();
                entry.state = EntryState::Known;
                ++named[thread];
            }
        }
    });
    named_ = std::accumulate(named.begin(), named.end(), std::size_t{0});
}

// The folders are made in table order, so their numbers do not depend on
// how the naming was shared out.
void ArchiveModel::PlaceInFolders(const OpenProgress& progress)
{
    folders_.clear();
    Folder root;
    root.name = path_.substr(brv::PathFolderLength(path_));
    root.parent = kRootFolder;
    folders_.push_back(std::move(root));
    folderIndex_.Clear();
    // Tables mostly keep a folder's entries together.
    std::string_view lastPath;
    std::uint32_t lastFolder = kRootFolder;
    for (std::size_t done = 0; done < archiveEntries_; ++done) {
        Tell(progress, done, archiveEntries_, kReadShare + kNamingShare, kWhole - kReadShare - kNamingShare);
        Entry& entry = entries_[done];
        if (entry.name == nullptr) {
            // The fallback name lives in this buffer only: nothing of it is kept.
            brv::FallbackNameBuffer buffer;
            entry.folder = FolderOf(FolderPathOf(ShownName(entry, buffer)));
            lastPath = {};
            continue;
        }
        const std::string_view path = FolderPathOf(entry.name);
        if (path != lastPath || lastPath.data() == nullptr) {
            lastFolder = FolderOf(path);
            lastPath = path;
        }
        entry.folder = lastFolder;
    }
}

std::uint32_t ArchiveModel::FolderOf(std::string_view path)
{
    if (path.empty())
        return kRootFolder;
    if (const std::uint32_t found = IndexedFolder(path); found != FolderIndex::kNone)
        return found;
    const std::string_view parentPath = FolderPathOf(path.substr(0, path.size() - 1));
    const std::uint32_t parent = FolderOf(parentPath);
    const auto folder = static_cast<std::uint32_t>(folders_.size());
    Folder made;
    made.name = std::string(path.substr(parentPath.size(), path.size() - parentPath.size() - 1));
    made.path = std::string(path);
    made.parent = parent;
    folders_.push_back(std::move(made));
    folders_[parent].children.push_back(folder);
    folderIndex_.Add(path, folder);
    return folder;
}

std::uint32_t ArchiveModel::IndexedFolder(std::string_view path) const
{
    return folderIndex_.Find(path, [this](std::uint32_t folder) -> std::string_view { return folders_[folder].path; });
}

std::string ArchiveModel::Name(std::size_t index) const
{
    brv::FallbackNameBuffer buffer;
    return std::string(ShownName(entries_[index], buffer));
}

bool ArchiveModel::IsInFolder(std::size_t index, std::uint32_t folder) const
{
    for (std::uint32_t at = entries_[index].folder;; at = folders_[at].parent) {
        if (at == folder)
            return true;
        if (at == kRootFolder)
            return false;
    }
}

bool ArchiveModel::HoldsHash(std::uint32_t hash) const
{
    return std::binary_search(archiveHashes_.begin(), archiveHashes_.end(), hash);
}

std::size_t ArchiveModel::Find(std::uint32_t hash) const
{
    const auto found = std::find_if(entries_.begin(), entries_.end(), [hash](const Entry& e) { return e.hash == hash; });
    return static_cast<std::size_t>(found - entries_.begin());
}

bool ArchiveModel::ChangedOnDisk() const
{
    if (!open_)
        return false;
    const std::optional<brv::FileStamp> now = brv::StampOfFile(path_);
    return now && *now != stamp_;
}

std::uint32_t ArchiveModel::FindFolder(std::string_view path) const
{
    if (path.empty())
        return kRootFolder;
    const std::uint32_t found = IndexedFolder(path);
    return found == FolderIndex::kNone ? static_cast<std::uint32_t>(folders_.size()) : found;
}

brv::ArchiveReader& ArchiveModel::Data()
{
    if (!data_)
        data_ = std::make_unique<brv::ArchiveReader>(path_);
    return *data_;
}

std::size_t ArchiveModel::ReadData(std::size_t index, std::uint64_t offset, char* buffer, std::size_t size)
{
    const Entry& entry = entries_[index];
    if (offset >= entry.size)
        return 0;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, entry.size - offset));
    if (entry.state == EntryState::Added) {
        const std::string& source = pendingSources_[entry.offset];
        return source.empty() ? 0 : brv::ReadFileAt(source, offset, buffer, wanted);
    }
    if (const auto replacement = replaced_.find(static_cast<std::uint32_t>(index)); replacement != replaced_.end())
        return replacement->second.source.empty() ? 0
                                                   : brv::ReadFileAt(replacement->second.source, offset, buffer, wanted);
    if (released_)
        return 0;
    return Data().ReadAt(std::uint64_t{entry.offset} + offset, buffer, wanted);
}

const brv::ContentType& ArchiveModel::TypeOf(std::size_t index)
{
    Entry& entry = entries_[index];
    if (released_ && entry.type == nullptr)
        return brv::ContentTypeOf(nullptr, 0);
    if (entry.type == nullptr) {
        std::array<char, brv::kContentSniffSize> head{};
        std::size_t read = 0;
        try {
            read = ReadData(index, 0, head.data(), head.size());
        } catch (const brv::XpacError&) {
            // An archive that cannot be read now shows its entries as data.
        }
        entry.type = &brv::ContentTypeOf(reinterpret_cast<const unsigned char*>(head.data()), read);
    }
    return *entry.type;
}

void ArchiveModel::TellTypes()
{
    std::vector<std::uint32_t> untold;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (entries_[index].type != nullptr)
            continue;
        // What is not read from the archive is told one by one.
        if (IsPending(index) || IsReplaced(index) || released_)
            TypeOf(index);
        else
            untold.push_back(static_cast<std::uint32_t>(index));
    }
    std::sort(untold.begin(), untold.end(),
              [this](std::uint32_t a, std::uint32_t b) { return entries_[a].offset < entries_[b].offset; });
    std::vector<char> piece;
    for (std::size_t first = 0; first < untold.size();) {
        // The entries whose first bytes lie within one piece of the file.
        const std::uint64_t start = entries_[untold[first]].offset;
        std::uint64_t end = start;
        std::size_t last = first;
        for (; last < untold.size(); ++last) {
            const Entry& entry = entries_[untold[last]];
            const std::uint64_t headEnd = std::uint64_t{entry.offset} + std::min<std::uint32_t>(entry.size, brv::kContentSniffSize);
            // Far apart, the data between is not worth reading.
            if (last > first && (headEnd - start > kTypePiece || entry.offset > end + kTypeGap))
                break;
            end = std::max(end, headEnd);
        }
        piece.resize(static_cast<std::size_t>(end - start));
        std::size_t read = 0;
        try {
            read = piece.empty() ? 0 : Data().ReadAt(start, piece.data(), piece.size());
        } catch (const brv::XpacError&) {
            // An archive that cannot be read now shows its entries as data.
        }
        for (std::size_t i = first; i < last; ++i) {
            Entry& entry = entries_[untold[i]];
            const std::uint64_t at = entry.offset - start;
            const std::size_t head = at >= read ? 0
                                                : static_cast<std::size_t>(std::min<std::uint64_t>(
                                                      {read - at, entry.size, brv::kContentSniffSize}));
            entry.type = &brv::ContentTypeOf(reinterpret_cast<const unsigned char*>(piece.data() + at), head);
        }
        first = last;
    }
}

// ---- EntryView

void EntryView::Fill(ArchiveModel& model, std::uint32_t folder, const std::string& search, bool wholeArchive,
                     const EntryFilter* filter)
{
    rows_.clear();
    if (filter != nullptr && filter->KeepsAll())
        filter = nullptr;
    if (filter != nullptr && filter->NeedsTypes())
        model.TellTypes();
    const std::uint32_t scope = wholeArchive ? kRootFolder : folder;
    const bool glob = search.find_first_of("*?[") != std::string::npos;
    const brv::NameGlob pattern(glob ? search : std::string());
    const auto shows = [&](std::size_t index) {
        if (scope != kRootFolder && !model.IsInFolder(index, scope))
            return false;
        if (!search.empty()) {
            brv::FallbackNameBuffer buffer;
            const std::string_view name = ShownName(model.At(index), buffer);
            if (glob ? !pattern.Matches(name) : !ContainsFolded(name, search))
                return false;
        }
        return filter == nullptr || filter->Keeps(model, index);
    };
    // Each keystroke in the search box looks at every entry: shared among the
    // cores, each thread a stretch of the table, the stretches joined in
    // order. A filter may read an entry's data to tell its type, which is
    // the model's to do one at a time.
    const std::size_t count = model.Count();
    const unsigned threads = brv::ThreadsForStretches(count, kEntriesPerThread);
    if (filter != nullptr || threads == 1) {
        rows_.reserve(count);
        for (std::size_t index = 0; index < count; ++index)
            if (shows(index))
                rows_.push_back(static_cast<std::uint32_t>(index));
    } else {
        std::vector<std::vector<std::uint32_t>> found(threads);
        brv::RunOnStretches(threads, count, [&](unsigned thread, std::size_t first, std::size_t last) {
            for (std::size_t index = first; index < last; ++index)
                if (shows(index))
                    found[thread].push_back(static_cast<std::uint32_t>(index));
        });
        std::size_t shown = 0;
        for (const auto& part : found)
            shown += part.size();
        rows_.reserve(shown);
        for (const auto& part : found)
            rows_.insert(rows_.end(), part.begin(), part.end());
    }
    if (sorted_)
        Sort(model, column_, ascending_, text_);
}

void EntryView::Sort(ArchiveModel& model, Column column, bool ascending, TextOf text)
{
    column_ = column;
    ascending_ = ascending;
    sorted_ = true;
    text_ = std::move(text);
    // The window's texts asked once a row, not once a comparison.
    std::unordered_map<std::uint32_t, std::string> texts;
    if (column == Column::Grade && text_)
        for (const std::uint32_t index : rows_)
            texts.emplace(index, text_(index));
    const auto key = [&model, column](std::uint32_t index) -> std::uint64_t {
        const Entry& entry = model.At(index);
        switch (column) {
        case Column::Hash:
            return entry.hash;
        case Column::Size:
            return entry.size;
        case Column::Offset:
            return entry.offset;
        case Column::State:
            return static_cast<std::uint64_t>(entry.state);
        default:
            return 0;
        }
    };
    const auto byName = [&model](std::uint32_t a, std::uint32_t b) {
        brv::FallbackNameBuffer first;
        brv::FallbackNameBuffer second;
        return ShownName(model.At(a), first) < ShownName(model.At(b), second);
    };
    if (column == Column::Type)
        model.TellTypes();
    const auto byType = [&model](std::uint32_t a, std::uint32_t b) {
        return model.TypeOf(a).name < model.TypeOf(b).name;
    };
    const auto byMod = [&model](std::uint32_t a, std::uint32_t b) { return model.ModOf(a) < model.ModOf(b); };
    // Stable, with table order as the last key, so equal keys keep an order
    // that does not depend on the one before.
    std::sort(rows_.begin(), rows_.end());
    const auto less = [&](std::uint32_t a, std::uint32_t b) {
        if (column == Column::Name)
            return byName(a, b);
        if (column == Column::Type)
            return byType(a, b);
        if (column == Column::Mod)
            return byMod(a, b);
        if (column == Column::Grade)
            return texts.empty() ? false : texts.at(a) < texts.at(b);
        return key(a) < key(b);
    };
    if (ascending)
        std::stable_sort(rows_.begin(), rows_.end(), less);
    else
        std::stable_sort(rows_.begin(), rows_.end(), [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
}

std::size_t EntryView::RowOf(std::uint32_t entry) const
{
    return static_cast<std::size_t>(std::find(rows_.begin(), rows_.end(), entry) - rows_.begin());
}

}  // namespace explorer
