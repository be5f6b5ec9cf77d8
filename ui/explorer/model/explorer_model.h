#pragma once

// What the explorer shows of an open archive, without any window: the entry
// records with the names the lists give them, the folder tree those names
// make, and the rows of the list (one folder or the whole archive, narrowed
// by a search, in the chosen order). Portable, so it is tested natively.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "folder_index.h"
#include "xpac/archive_reader.h"
#include "xpac/content_type.h"
#include "xpac/mod_package.h"
#include "xpac/file_stamp.h"
#include "xpac/name_base.h"

namespace explorer {

// A names base as the explorer shares it: the window, a worker that names
// entries anew and every model named from it each hold it, so a base goes
// only once nothing points into it any more.
using SharedNames = std::shared_ptr<const brv::NameBase>;

// Added: a file not in the archive yet, shown until it is saved or undone.
enum class EntryState : std::uint8_t { Known, Unknown, Refused, Added };

// One record as the explorer keeps it: a million of these must stay small.
struct Entry {
    std::uint32_t hash;
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t folder;
    // The name a list gives it, in the text of the base the model holds (or
    // of the model's own copy of a pending addition's name); null for an
    // entry shown under its fallback name (unknown or refused).
    const char* name;
    // Told from the data when first asked for.
    const brv::ContentType* type;
    EntryState state;
};

struct Folder {
    std::string name;  // the last component; the archive's file name for the root
    std::string path;  // with its trailing '\'; empty for the root
    std::uint32_t parent;
    std::uint32_t entries = 0;  // in this folder and all below it
    std::vector<std::uint32_t> children;
};

inline constexpr std::uint32_t kRootFolder = 0;

// Told now and then while an archive is opened: how far, in thousandths of
// the whole. It may throw to stop the opening, which leaves the model closed.
using OpenProgress = std::function<void(unsigned thousandths)>;

// A file to be added, shown among the entries under its own name, or one
// that replaces the entries of its hash, shown in their place.
struct PendingEntry {
    std::uint32_t hash;
    std::uint32_t size;
    std::string name;    // archive-side; not used for a replacement
    std::string source;  // the file its data is read from; empty shows no data
};

class ArchiveModel {
public:
    // Reads the table as far as it reads; a damaged table leaves the records
    // before the damage and its error in ReadError. Throws what the archive's
    // reader throws when the file cannot be read at all ("Cannot open file
    // ...", ErrorKind::HeldOpen or AnotherWriter once read.waitSeconds have
    // passed, Stopped once read.stop asks). The file is only ever read. The
    // model keeps names for as long as its entries point into them.
    void Open(const std::string& archivePath, SharedNames names, const OpenProgress& progress = {},
              const brv::ReadOptions& read = {});
    void Close();
    // Names every entry again from names, kept from now on in place of the
    // base before.
    void Resolve(SharedNames names, const OpenProgress& progress = {});
    // The archive's own entries and folders, without the file (read again
    // when asked for data) and without anything pending: a copy to name anew
    // on a worker while this model stays in view.
    ArchiveModel Copy() const;
    // Shows the additions after the archive's own entries and the
    // replacements in place of the entries of their hashes (their sizes,
    // data and types the files'), in place of those shown before. Only the
    // additions' folders are made again: the archive's entries keep their
    // names and places. The texts are copied.
    void ShowPending(const std::vector<PendingEntry>& added, const std::vector<PendingEntry>& replaced = {});

    // Names the archive's entries of this hash that show their fallback
    // name with name, at once, each moved to its folder: a name just put
    // into a list, before the list is read again. The caller has made sure
    // the name is safe and of this hash. The text is copied.
    void GiveName(std::uint32_t hash, const std::string& name);

    bool IsOpen() const { return open_; }
    bool IsArchive() const { return isArchive_; }
    const std::string& Path() const { return path_; }
    const std::string& ReadError() const { return readError_; }
    // The archive file's size and time of change when its table was read.
    const brv::FileStamp& Stamp() const { return stamp_; }
    // True when the file at Path() is no longer the one the table was read
    // from (another program wrote it, or renamed another over it); false
    // while it is, and when nothing can be looked at there.
    bool ChangedOnDisk() const;
    std::size_t Count() const { return entries_.size(); }
    // True when the archive itself (not a pending addition) holds the hash.
    bool HoldsHash(std::uint32_t hash) const;
    // True for a pending addition, shown after the archive's own entries.
    bool IsPending(std::size_t index) const { return index >= archiveEntries_; }
    // True for an entry of the archive shown with the file that replaces it.
    bool IsReplaced(std::size_t index) const { return replaced_.count(static_cast<std::uint32_t>(index)) != 0; }
    const SharedNames& Names() const { return names_; }
    std::size_t NamedCount() const { return named_; }
    const Entry& At(std::size_t index) const { return entries_[index]; }
    // The full name shown and written: the list's name or the fallback name.
    std::string Name(std::size_t index) const;
    const std::vector<Folder>& Folders() const { return folders_; }
    bool IsInFolder(std::size_t index, std::uint32_t folder) const;
    // The mods applied to the archive as its store tells (none without a
    // store, or one that does not read), and the mod whose data an entry of
    // the archive holds: empty for the archive's own data.
    const brv::ModStatus& Mods() const { return mods_; }
    std::string_view ModOf(std::size_t index) const;
    // The first entry with this hash, or Count() when there is none.
    std::size_t Find(std::uint32_t hash) const;
    // The folder with this path (ending in its separator, empty for the
    // root), or Folders().size() when there is none (the root of a closed
    // model too).
    std::uint32_t FindFolder(std::string_view path) const;

    // The type told by the entry's first bytes; "data" when it cannot be read.
    const brv::ContentType& TypeOf(std::size_t index);
    // Tells the type of every entry not told yet, reading the archive in the
    // order of the data, the first bytes of entries that lie close together
    // in one read: a filter or order by type at a million small entries costs
    // a few hundred reads, not a million, and large entries only their heads.
    void TellTypes();
    // Up to size bytes of the entry's data from offset within it.
    std::size_t ReadData(std::size_t index, std::uint64_t offset, char* buffer, std::size_t size);
    // Lets go of the archive file for a command that needs it to itself;
    // until TakeFileBack, reads of its entries give nothing and types are not
    // told.
    void ReleaseFile()
    {
        data_.reset();
        released_ = true;
    }
    void TakeFileBack() { released_ = false; }

private:
    // What a replaced entry shows in place of its record.
    struct Replacement {
        std::uint32_t archiveSize;
        std::string source;
    };
    void ReadTable(const OpenProgress& progress, const brv::ReadOptions& read);
    void ReadMods();
    void ShowReplacements(const std::vector<PendingEntry>& replaced);
    // The folder of that path (ending in its separator), made with its parents if new.
    void NameEntries(const brv::NameBase& names, const OpenProgress& progress);
    void PlaceInFolders(const OpenProgress& progress);
    std::uint32_t FolderOf(std::string_view path);
    void CountInFolders(const Entry& entry, int step);
    void DropPendingFolders();
    std::uint32_t IndexedFolder(std::string_view path) const;
    void AddPendingFolders();
    brv::ArchiveReader& Data();

    std::string path_;
    bool open_ = false;
    bool isArchive_ = false;
    std::string readError_;
    brv::FileStamp stamp_;
    std::vector<Entry> entries_;
    std::size_t archiveEntries_ = 0;  // the first of entries_; pending additions follow
    // The archive's hashes, sorted, each once: four bytes an entry, where a
    // set would take ten times that. Made with the table, on the worker.
    std::vector<std::uint32_t> archiveHashes_;
    SharedNames names_;
    // A pending addition's name and file, by its offset: filled whole before
    // the entries point into them, and left be until the next ShowPending.
    std::vector<std::string> pendingNames_;
    std::vector<std::string> pendingSources_;
    std::unordered_map<std::uint32_t, Replacement> replaced_;  // by entry
    // The names given here, which entries point into; a copy shares them
    // until it is named anew.
    std::shared_ptr<std::deque<std::string>> givenNames_;
    std::vector<Folder> folders_;
    FolderIndex folderIndex_;  // every folder by its path
    std::size_t archiveFolders_ = 0;  // the first of folders_, made by the archive's own entries
    std::size_t named_ = 0;
    std::unique_ptr<brv::ArchiveReader> data_;
    bool released_ = false;
    brv::ModStatus mods_;
    // Of each hash whose data a mod gave: the mod's place in mods_.mods.
    std::unordered_map<std::uint32_t, std::uint32_t> modOf_;
};

// Grade: a text the window gives (the evidence lives beside the names lists).
enum class Column { Name, Hash, Size, Offset, Type, State, Mod, Grade };

class EntryFilter;

// The rows of the entry list: indexes into the model.
class EntryView {
public:
    // search: a glob when it holds '*', '?' or '[', else a piece of the name
    // (ASCII letters in either case); empty shows every entry in scope. The
    // scope is the folder and all below it, or the whole archive. The filter,
    // when given, keeps only the entries it keeps (entry_filter.h).
    void Fill(ArchiveModel& model, std::uint32_t folder, const std::string& search, bool wholeArchive,
              const EntryFilter* filter = nullptr);
    // text: the Grade column's text of an entry, kept for the next Fill.
    using TextOf = std::function<std::string(std::uint32_t entry)>;
    void Sort(ArchiveModel& model, Column column, bool ascending, TextOf text = {});
    std::size_t Size() const { return rows_.size(); }
    std::uint32_t operator[](std::size_t row) const { return rows_[row]; }
    // The row showing the entry, or Size() when it is not shown.
    std::size_t RowOf(std::uint32_t entry) const;

private:
    std::vector<std::uint32_t> rows_;
    Column column_ = Column::Name;
    bool ascending_ = true;
    bool sorted_ = false;
    TextOf text_;
};

// The text shown for a state in the list.
std::string_view StateText(EntryState state);

}  // namespace explorer
