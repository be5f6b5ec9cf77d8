/*
 * Packs a folder tree in two stages. CollectPackEntries first plans the archive: it walks the
 * tree, sorts the entries by name, refuses shared hashes and gives each file its offset.
 * PackFolder then writes header and table, followed by the data, into a PendingArchive and commits
 * it last. The offsets come from the order of the entries, so the data must be written in that
 * same order with nothing between.
 */
#include "pack.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>
#include <string_view>

#include "brv_hash.h"
#include "hash_text.h"
#include "platform/file.h"
#include "unpack.h"
#include "xpac_error.h"

namespace brv {

namespace {

// The largest size or offset a table word can hold; it is 64 bits wide so that sums are compared
// before they are narrowed.
constexpr std::uint64_t kMaxWord = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void ThrowCannotPack(const std::string& path, const std::string& why)
{
    throw XpacError("Cannot pack \"" + platform::FullPath(path) + "\": " + why);
}

// "/d/" and "/d" both give "/d/x" for x. Walk compares these paths with skipPath_ as text, so a
// doubled separator would keep them from matching.
std::string ChildPath(const std::string& folder, const std::string& name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != platform::kPathSeparator)
        path += platform::kPathSeparator;
    return path + name;
}

// A component that would split differently, or that a names list could not
// hold on one line, would not come back under the same name.
bool IsStorableComponent(std::string_view component)
{
    return component.find_first_of(std::string_view("\\\r\n", 3)) == std::string_view::npos;
}

// Walks depth first and adds files only, so an empty folder leaves no trace in the archive. The
// vector is held by reference and must outlive the walker.
class TreeWalker {
public:
    TreeWalker(std::vector<PackedEntry>& entries, std::string skipPath)
        : entries_(entries), skipPath_(std::move(skipPath))
    {
    }

    void Walk(const std::string& folder, const std::string& namePrefix)
    {
        for (const platform::DirectoryEntry& item : platform::ListDirectory(folder)) {
            const std::string path = ChildPath(folder, item.name);
            if (!IsStorableComponent(item.name))
                ThrowCannotPack(path, "its name cannot be stored in an archive");
            const std::string name = namePrefix + item.name;
            switch (item.kind) {
            case platform::EntryKind::Directory:
                // Archive names use '\' on each system, so a.wav in the folder snd becomes
                // "snd\a.wav".
                Walk(path, name + '\\');
                break;
            case platform::EntryKind::File:
                if (path != skipPath_)
                    AddFile(path, name, item.size);
                break;
            case platform::EntryKind::Other:
                ThrowCannotPack(path, "not a file or folder");
            }
        }
    }

private:
    void AddFile(const std::string& path, const std::string& name, std::uint64_t size)
    {
        if (!IsSafeEntryName(name))
            ThrowCannotPack(path, "its name cannot be stored in an archive");
        if (size > kMaxWord)
            ThrowCannotPack(path, "an archive holds files of up to 4294967295 bytes");
        // The offset stays 0 until LayOut, which needs the final order of all entries.
        entries_.push_back({name, path, brv_hash(name.c_str()), 0, static_cast<std::uint32_t>(size)});
    }

    std::vector<PackedEntry>& entries_;
    const std::string skipPath_;
};

// Case twins and true collisions alike: the archive could hold only one of
// the two under that hash.
void RefuseSharedHashes(const std::vector<PackedEntry>& entries)
{
    // Pointers are sorted instead of the entries, which must keep their name order for LayOut.
    // They stay valid because the vector does not change here.
    std::vector<const PackedEntry*> byHash;
    byHash.reserve(entries.size());
    for (const PackedEntry& entry : entries)
        byHash.push_back(&entry);
    std::stable_sort(byHash.begin(), byHash.end(),
                     [](const PackedEntry* a, const PackedEntry* b) { return a->nameHash < b->nameHash; });
    // Equal hashes are neighbours after the sort, so comparing each entry with the next finds any
    // shared one.
    const auto twin = std::adjacent_find(byHash.begin(), byHash.end(), [](const PackedEntry* a, const PackedEntry* b) {
        return a->nameHash == b->nameHash;
    });
    if (twin != byHash.end())
        throw XpacError("\"" + (*twin)->name + "\" and \"" + (*std::next(twin))->name + "\" share the hash " +
                        FormatHash((*twin)->nameHash) + "; an archive can hold only one of them");
}

void LayOut(std::vector<PackedEntry>& entries, const std::string& folder)
{
    // With the 16-byte header and 16-byte rows that HeaderAndTable writes, two files of 10 and 5
    // bytes get the offsets 48 and 58.
    std::uint64_t offset = kXpacHeaderSize + std::uint64_t{kXpacEntrySize} * entries.size();
    for (PackedEntry& entry : entries) {
        // Tested before the cast, which would wrap. Only the start of an entry must fit, so the
        // last file may end beyond the limit.
        if (offset > kMaxWord)
            ThrowCannotPack(folder, "the files pass the 4 GiB that an archive's offsets reach");
        entry.dataOffset = static_cast<std::uint32_t>(offset);
        offset += entry.dataSize;
    }
}

void PutWord(std::string& out, std::uint32_t word, XpacByteOrder order)
{
    for (int k = 0; k < 4; ++k) {
        // Shifts make the result independent of the host: 0x12345678 goes out as 12 34 56 78 in
        // big-endian order and as 78 56 34 12 otherwise.
        const int shift = order == XpacByteOrder::BigEndian ? 24 - 8 * k : 8 * k;
        out += static_cast<char>((word >> shift) & 0xFF);
    }
}

std::string HeaderAndTable(const std::vector<PackedEntry>& entries, XpacByteOrder order)
{
    std::string bytes(order == XpacByteOrder::BigEndian ? "XPAC" : "CAPX");
    bytes.reserve(kXpacHeaderSize + kXpacEntrySize * entries.size());
    // The count fits: LayOut has already refused a table that alone reaches past 32-bit offsets.
    PutWord(bytes, static_cast<std::uint32_t>(entries.size()), order);
    // The two zero words bring the header to 16 bytes; without them each offset would point too
    // far.
    PutWord(bytes, 0, order);
    PutWord(bytes, 0, order);
    for (const PackedEntry& entry : entries) {
        PutWord(bytes, entry.nameHash, order);
        PutWord(bytes, entry.dataOffset, order);
        PutWord(bytes, entry.dataSize, order);
        PutWord(bytes, 0, order);
    }
    return bytes;
}

// The new archive while it is written: a file of its own beside the target,
// deleted unless it was given the target's name.
class PendingArchive {
public:
    explicit PendingArchive(const std::string& target) : target_(target)
    {
        const std::size_t folderLength = platform::FolderPartLength(target);
        std::random_device random;
        // A fresh name each try: two packings into one folder never meet.
        for (int attempt = 0;; ++attempt) {
            char tag[16];
            std::snprintf(tag, sizeof tag, "%08X", static_cast<unsigned>(random()));
            // "/d/a.xpac" becomes something like "/d/.a.xpac.0012ABCD.tmp". Staying in the same
            // folder keeps the final rename on one volume.
            path_ = target.substr(0, folderLength) + "." + target.substr(folderLength) + "." + tag + ".tmp";
            try {
                file_ = platform::File::CreateNew(path_);
                return;
            } catch (const XpacError& error) {
                // Only a name already taken is worth another try, nine tries in all; other
                // failures are told at once. A throw here leaves the object unconstructed, so the
                // destructor does not run and cannot delete a file that belongs to someone else.
                if (attempt == 8 || !platform::PathExists(path_))
                    throw XpacError(TellOfTarget(error.what()));
            }
        }
    }
    PendingArchive(const PendingArchive&) = delete;
    PendingArchive& operator=(const PendingArchive&) = delete;
    ~PendingArchive()
    {
        if (committed_)
            return;
        // Closed first because Windows does not delete a file held open without sharing. After a
        // failed Commit it is closed already, and this does nothing.
        file_.Close();
        platform::RemoveFile(path_);
    }

    platform::File& File() { return file_; }

    void Commit(bool replaceExisting)
    {
        file_.Close();
        platform::RenameFile(path_, target_, replaceExisting);
        // Set only after the rename succeeded: if RenameFile throws, the destructor still deletes
        // the new file.
        committed_ = true;
    }

private:
    // The user named the archive, not the file beside it: a folder that
    // cannot take the new file is told with the archive's path.
    std::string TellOfTarget(std::string message) const
    {
        const std::string shown = platform::FullPath(path_);
        const std::size_t at = message.find(shown);
        if (at != std::string::npos)
            message.replace(at, shown.size(), target_);
        return message;
    }

    const std::string target_;
    std::string path_;
    platform::File file_;
    bool committed_ = false;
};

void CopyFileData(const PackedEntry& entry, platform::File& archive)
{
    platform::File source = platform::File::OpenForReading(entry.sourcePath, platform::Sharing::OthersMayRead);
    // The table already holds the size seen when the tree was listed.
    if (source.Size() != entry.dataSize)
        ThrowCannotPack(entry.sourcePath, "the file changed while it was packed");
    // A short copy has two causes, a source that ended early or an archive that took no more.
    // Asking the source for its size again tells which one to report.
    if (entry.dataSize != 0 && source.CopyRangeTo(archive, 0, entry.dataSize) != entry.dataSize) {
        if (source.Size() != entry.dataSize)
            ThrowCannotPack(entry.sourcePath, "the file changed while it was packed");
        throw XpacError(kStreamWriteError);
    }
}

}  // namespace

std::vector<PackedEntry> CollectPackEntries(const std::string& folder, const std::string& skipPath)
{
    std::vector<PackedEntry> entries;
    const std::string root = platform::FullPath(folder);
    // Both paths are made full so that the archive's own path can match the one the walk builds.
    TreeWalker(entries, skipPath.empty() ? std::string() : platform::FullPath(skipPath)).Walk(root, "");
    // ListDirectory promises no order; sorting gives the same tree the same layout each time, and
    // must come before LayOut.
    std::sort(entries.begin(), entries.end(),
              [](const PackedEntry& a, const PackedEntry& b) { return a.name < b.name; });
    RefuseSharedHashes(entries);
    LayOut(entries, root);
    return entries;
}

std::vector<PackedEntry> PackFolder(const std::string& folder, const std::string& archivePath,
                                    const PackOptions& options)
{
    const std::string target = platform::FullPath(archivePath);
    if (!platform::IsExistingDirectory(folder))
        throw XpacError("Cannot open folder \"" + platform::FullPath(folder) + "\". Not a folder");
    // Collected before the pending file exists, or an archive inside the folder would have its own
    // temporary file listed as an entry.
    const std::vector<PackedEntry> entries = CollectPackEntries(folder, target);
    PendingArchive pending(target);
    const std::string table = HeaderAndTable(entries, options.byteOrder);
    // Write reports a failure by a short count rather than a throw, so the count must be checked.
    if (pending.File().Write(table.data(), table.size()) != table.size())
        throw XpacError(kStreamWriteError);
    for (const PackedEntry& entry : entries)
        CopyFileData(entry, pending.File());
    // Any throw before this point destroys pending, which deletes the new file and leaves the
    // target alone.
    pending.Commit(options.replaceExisting);
    return entries;
}

}  // namespace brv
