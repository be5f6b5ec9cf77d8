#include "archive/rollback_journal.h"

#include <cstring>
#include <optional>

#include "platform/file.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

// The journal: signature, the archive's old length, the saved length, the
// saved bytes (the archive's from offset 0), and a checksum of all that, so
// a journal whose writing was cut short is known as such.
constexpr char kSignature[8] = {'X', 'P', 'A', 'C', 'J', 'R', 'N', '1'};
constexpr std::size_t kFixedPart = sizeof kSignature + 8 + 8;

void PutWord(std::string& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetWord(const std::string& in, std::size_t at)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return value;
}

std::uint64_t Checksum(const char* bytes, std::size_t size)
{
    std::uint64_t hash = 0xCBF29CE484222325ull;  // 64-bit FNV-1a
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 0x100000001B3ull;
    return hash;
}

std::string FolderOf(const std::string& path) { return path.substr(0, platform::FolderPartLength(path)); }

void WriteAllAt(platform::File& file, std::uint64_t offset, const std::string& bytes)
{
    if (file.WriteAt(offset, bytes.data(), bytes.size()) != bytes.size())
        throw file.WriteFailure();
}

struct SavedState {
    std::uint64_t oldLength;
    std::string bytes;
};

// The old state a whole journal holds; nothing for one cut short.
std::optional<SavedState> ReadJournal(const std::string& path)
{
    platform::File file = platform::File::OpenForReading(path, platform::Sharing::Exclusive);
    const std::uint64_t size = file.Size();
    if (size < kFixedPart + 8)
        return std::nullopt;
    std::string journal(static_cast<std::size_t>(size), '\0');
    if (file.Read(journal.data(), journal.size()) != journal.size() ||
        std::memcmp(journal.data(), kSignature, sizeof kSignature) != 0)
        return std::nullopt;
    const std::uint64_t savedLength = GetWord(journal, sizeof kSignature + 8);
    if (savedLength != size - kFixedPart - 8 ||
        GetWord(journal, journal.size() - 8) != Checksum(journal.data(), journal.size() - 8))
        return std::nullopt;
    return SavedState{GetWord(journal, sizeof kSignature), journal.substr(kFixedPart, savedLength)};
}

void PutBack(platform::File& archive, const SavedState& state)
{
    WriteAllAt(archive, 0, state.bytes);
    archive.Truncate(state.oldLength);
    archive.FlushToDisk();
}

void RemoveJournal(const std::string& path)
{
    if (!platform::RemoveFile(path))
        throw XpacError(kStreamWriteError);
    platform::FlushFolder(FolderOf(path));
}

}  // namespace

std::string JournalPath(const std::string& archivePath)
{
    const std::string full = platform::ResolveLinks(platform::FullPath(archivePath));
    const std::size_t folderLength = platform::FolderPartLength(full);
    return full.substr(0, folderLength) + "." + full.substr(folderLength) + ".journal";
}

RollbackJournal::RollbackJournal(const std::string& archivePath, platform::File& archive, std::uint64_t savedLength)
    : path_(JournalPath(archivePath)), archive_(archive), oldLength_(archive.Size())
{
    saved_.resize(static_cast<std::size_t>(std::min(savedLength, oldLength_)));
    if (archive.ReadAt(0, saved_.data(), saved_.size()) != saved_.size())
        throw XpacError(kStreamReadError);
    std::string journal(kSignature, sizeof kSignature);
    PutWord(journal, oldLength_);
    PutWord(journal, saved_.size());
    journal += saved_;
    PutWord(journal, Checksum(journal.data(), journal.size()));
    platform::File file = platform::File::Create(path_);
    if (file.Write(journal.data(), journal.size()) != journal.size()) {
        const XpacError failure = file.WriteFailure();
        file.Close();
        platform::RemoveFile(path_);
        throw failure;
    }
    // Both the bytes and the journal's name must be on the disk before the
    // archive loses a byte.
    file.FlushToDisk();
    platform::FlushFolder(FolderOf(path_));
}

RollbackJournal::~RollbackJournal()
{
    if (committed_)
        return;
    try {
        PutBack(archive_, {oldLength_, saved_});
        RemoveJournal(path_);
    } catch (const XpacError&) {
        // The next run that takes the lock rolls back from the journal.
    }
}

void RollbackJournal::Commit()
{
    archive_.FlushToDisk();
    RemoveJournal(path_);
    committed_ = true;
}

void RollBackLeftJournal(const std::string& archivePath, platform::File& archive, const LeftOverReport& report)
{
    const std::string path = JournalPath(archivePath);
    if (!platform::PathExists(path))
        return;
    const std::optional<SavedState> state = ReadJournal(path);
    if (state)
        PutBack(archive, *state);
    RemoveJournal(path);
    if (report)
        report({path, true, state.has_value()});
}

}  // namespace brv
