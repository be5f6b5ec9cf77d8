#pragma once

// What the explorer shows of an open archive, without any window: the entry
// records with the names the lists give them, the folder tree those names
// make, and the rows of the list (one folder or the whole archive, narrowed
// by a search, in the chosen order). Portable, so it is tested natively.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xpac/content_type.h"
#include "xpac/archive_reader.h"
#include "xpac/name_base.h"

namespace explorer {

// Added: a file not in the archive yet, shown until it is saved or undone.
enum class EntryState : std::uint8_t { Known, Unknown, Refused, Added };

// One record as the explorer keeps it: a million of these must stay small.
struct Entry {
    std::uint32_t hash;
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t folder;
    // The name a list gives it, kept in that list's own text; null for an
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

// A file to be added, shown among the entries under its own name.
struct PendingEntry {
    std::uint32_t hash;
    std::uint32_t size;
    const char* name;  // the caller's, alive until the next ShowPending or Open
    // The file it is read from, alive as name; none shows no data.
    const char* source = nullptr;
};

class ArchiveModel {
public:
    // Reads the table as far as it reads; a damaged table leaves the records
    // before the damage and its error in ReadError. Throws "Cannot open file
    // ..." when the file cannot be read at all. The file is only ever read.
    // The names point into names, which must outlive the model unchanged.
    void Open(const std::string& archivePath, const brv::NameBase& names, const OpenProgress& progress = {});
    void Close();
    // Names every entry again from the base, as it stands now.
    void Resolve(const brv::NameBase& names, const OpenProgress& progress = {});
    // Shows these after the archive's own entries, in place of those shown
    // before; their data is read from their files. Only their folders are
    // made again: the archive's entries keep their names and places.
    void ShowPending(const std::vector<PendingEntry>& added);

    bool IsOpen() const { return open_; }
    bool IsArchive() const { return isArchive_; }
    const std::string& Path() const { return path_; }
    const std::string& ReadError() const { return readError_; }
    std::size_t Count() const { return entries_.size(); }
    // True for a pending addition, shown after the archive's own entries.
    bool IsPending(std::size_t index) const { return index >= archiveEntries_; }
    std::size_t NamedCount() const { return named_; }
    const Entry& At(std::size_t index) const { return entries_[index]; }
    // The full name shown and written: the list's name or the fallback name.
    std::string Name(std::size_t index) const;
    const std::vector<Folder>& Folders() const { return folders_; }
    bool IsInFolder(std::size_t index, std::uint32_t folder) const;
    // The first entry with this hash, or Count() when there is none.
    std::size_t Find(std::uint32_t hash) const;

    // The type told by the entry's first bytes; "data" when it cannot be read.
    const brv::ContentType& TypeOf(std::size_t index);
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
    // Looked up by a piece of a name, without making a string of it.
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
    };
    using FolderIndex = std::unordered_map<std::string, std::uint32_t, PathHash, std::equal_to<>>;
    void ReadTable(const OpenProgress& progress);
    // The folder of that path (ending in its separator), made with its parents if new.
    std::uint32_t FolderOf(std::string_view path);
    void CountInFolders(const Entry& entry, int step);
    void DropPendingFolders();
    void AddPendingFolders();
    brv::ArchiveReader& Data();

    std::string path_;
    bool open_ = false;
    bool isArchive_ = false;
    std::string readError_;
    std::vector<Entry> entries_;
    std::size_t archiveEntries_ = 0;  // the first of entries_; pending additions follow
    std::vector<const char*> pendingSources_;  // by a pending addition's offset
    std::vector<Folder> folders_;
    FolderIndex folderIndex_;  // every folder by its path
    std::size_t archiveFolders_ = 0;  // the first of folders_, made by the archive's own entries
    std::size_t named_ = 0;
    std::unique_ptr<brv::ArchiveReader> data_;
    bool released_ = false;
};

enum class Column { Name, Hash, Size, Offset, Type, State };

// The rows of the entry list: indexes into the model.
class EntryView {
public:
    // search: a glob when it holds '*', '?' or '[', else a piece of the name
    // (ASCII letters in either case); empty shows every entry in scope. The
    // scope is the folder and all below it, or the whole archive.
    void Fill(ArchiveModel& model, std::uint32_t folder, const std::string& search, bool wholeArchive);
    void Sort(ArchiveModel& model, Column column, bool ascending);
    std::size_t Size() const { return rows_.size(); }
    std::uint32_t operator[](std::size_t row) const { return rows_[row]; }
    // The row showing the entry, or Size() when it is not shown.
    std::size_t RowOf(std::uint32_t entry) const;

private:
    std::vector<std::uint32_t> rows_;
    Column column_ = Column::Name;
    bool ascending_ = true;
    bool sorted_ = false;
};

// The text shown for a state in the list.
std::string_view StateText(EntryState state);

}  // namespace explorer
