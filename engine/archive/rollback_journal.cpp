#include "archive/rollback_journal.h"

#include <chrono>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/file.h"
#include "xpac/hash_text.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

// The journal: signature, the archive's identity, its old and new length,
// the saved length, the saved bytes (the archive's from offset 0) and the new
// bytes that go over them, then a checksum of all that, so a journal whose
// writing was cut short is known as such.
constexpr char kSignature[8] = {'X', 'P', 'A', 'C', 'J', 'R', 'N', '2'};
constexpr std::size_t kFixedPart = sizeof kSignature + 5 * 8;
constexpr std::size_t kChecksumSize = 8;

// What stands where the archive's signature was while a change in place is
// under way: no reader takes the file for an archive.
constexpr char kHalfWrittenMark[4] = {'X', 'P', 'W', '!'};
constexpr std::size_t kMarkSize = sizeof kHalfWrittenMark;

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

std::uint64_t Checksum(const char* bytes, std::size_t size) { return XXH3_64bits(bytes, size); }

std::string FolderOf(const std::string& path) { return path.substr(0, platform::FolderPartLength(path)); }

void WriteAllAt(platform::File& file, std::uint64_t offset, const char* bytes, std::size_t size)
{
    if (file.WriteAt(offset, bytes, size) != size)
        throw file.WriteFailure();
}

struct Journal {
    platform::FileIdentity identity;
    std::uint64_t oldLength;
    std::uint64_t newLength;
    std::string oldBytes;
    std::string newBytes;
};

std::string Encode(const Journal& journal)
{
    std::string out(kSignature, sizeof kSignature);
    PutWord(out, journal.identity.volume);
    PutWord(out, journal.identity.index);
    PutWord(out, journal.oldLength);
    PutWord(out, journal.newLength);
    PutWord(out, journal.oldBytes.size());
    out += journal.oldBytes;
    out += journal.newBytes;
    PutWord(out, Checksum(out.data(), out.size()));
    return out;
}

enum class JournalState {
    Whole,
    // Its writing was cut short, so its run never wrote into the archive.
    CutShort,
    // Not a journal of this format, or one that claims more than the
    // archive it lies beside could have given (so a hostile one costs no
    // more memory than that).
    Foreign,
};

struct ReadResult {
    JournalState state;
    Journal journal;
};

ReadResult ReadJournal(const std::string& path, std::uint64_t archiveSize)
{
    platform::File file = platform::File::OpenForReading(path, platform::Sharing::Exclusive);
    const std::uint64_t size = file.Size();
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof kSignature)), '\0');
    if (file.Read(bytes.data(), bytes.size()) != bytes.size() ||
        bytes.compare(0, bytes.size(), kSignature, bytes.size()) != 0)
        return {JournalState::Foreign, {}};
    if (size < kFixedPart + kChecksumSize)
        return {JournalState::CutShort, {}};
    if ((size - kFixedPart - kChecksumSize) / 2 > archiveSize)
        return {JournalState::Foreign, {}};
    bytes.resize(static_cast<std::size_t>(size));
    const std::size_t rest = bytes.size() - sizeof kSignature;
    if (file.Read(bytes.data() + sizeof kSignature, rest) != rest)
        return {JournalState::CutShort, {}};
    const std::uint64_t saved = GetWord(bytes, kFixedPart - 8);
    if (size != kFixedPart + 2 * saved + kChecksumSize ||
        GetWord(bytes, bytes.size() - kChecksumSize) != Checksum(bytes.data(), bytes.size() - kChecksumSize))
        return {JournalState::CutShort, {}};
    const std::size_t savedSize = static_cast<std::size_t>(saved);
    return {JournalState::Whole,
            {{GetWord(bytes, 8), GetWord(bytes, 16)},
             GetWord(bytes, 24),
             GetWord(bytes, 32),
             bytes.substr(kFixedPart, savedSize),
             bytes.substr(kFixedPart + savedSize, savedSize)}};
}

enum class Fit {
    None,       // another file, or bytes the journal's run never wrote
    Untouched,  // the run wrote nothing yet
    Midway,     // rolled back, as is a change that stood whole but for the journal's removal
};

// Whether journal was written for archive as it now stands, and how far its run got.
Fit FitOf(const Journal& journal, platform::File& archive)
{
    const std::uint64_t size = archive.Size();
    if (archive.Identity() != journal.identity || journal.oldBytes.size() > journal.oldLength ||
        size < std::min(journal.oldLength, journal.newLength) || size > std::max(journal.oldLength, journal.newLength))
        return Fit::None;
    std::string now(journal.oldBytes.size(), '\0');
    if (archive.ReadAt(0, now.data(), now.size()) != now.size())
        return Fit::None;
    bool allOld = size == journal.oldLength;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const bool old = now[i] == journal.oldBytes[i];
        if (!old && now[i] != journal.newBytes[i] && !(i < kMarkSize && now[i] == kHalfWrittenMark[i]))
            return Fit::None;
        allOld = allOld && old;
    }
    return allOld ? Fit::Untouched : Fit::Midway;
}

void PutBack(platform::File& archive, const std::string& oldBytes, std::uint64_t oldLength)
{
    WriteAllAt(archive, 0, oldBytes.data(), oldBytes.size());
    archive.Truncate(oldLength);
    archive.FlushToDisk();
}

void RemoveJournal(const std::string& path)
{
    if (!platform::RemoveFile(path))
        throw XpacError("Cannot remove file \"" + path + "\". " + platform::LastErrorText());
    platform::FlushFolder(FolderOf(path));
}

// Gives what stands at the journal's name a name of its own beside it, so no
// later run takes it for this archive's journal and nothing of it is lost.
std::string SetAside(const std::string& path)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (std::uint32_t attempt = 0;; ++attempt) {
        const std::string aside =
            path + "." + FormatHash(static_cast<std::uint32_t>(now) + attempt * 0x9E3779B9u) + ".unused";
        if (platform::PathExists(aside))
            continue;
        try {
            platform::RenameFile(path, aside, false);
        } catch (const XpacError&) {
            throw XpacError("Cannot remove file \"" + path + "\". " + platform::LastErrorText());
        }
        platform::FlushFolder(FolderOf(path));
        return aside;
    }
}

[[noreturn]] void ThrowUnsettled(const std::string& shownPath)
{
    throw XpacError(shownPath +
                    ": a run that did not finish left this archive half-written and no rollback journal beside it "
                    "fits it; an update through the name that run used rolls it back");
}

}  // namespace

std::string JournalPath(const std::string& archivePath)
{
    const std::string full = platform::ResolveLinks(platform::FullPath(archivePath));
    const std::size_t folderLength = platform::FolderPartLength(full);
    return full.substr(0, folderLength) + "." + full.substr(folderLength) + ".journal";
}

bool JournalStandsFor(const std::string& archivePath, platform::File& archive)
{
    const std::string path = JournalPath(archivePath);
    if (platform::KindAt(path) != platform::PathKind::File)
        return false;
    try {
        platform::File file = platform::File::OpenForReading(path, platform::Sharing::OthersMayReadAndWrite);
        std::string start(sizeof kSignature + 16, '\0');
        const std::size_t got = file.Read(start.data(), start.size());
        // A journal of the format before identities could be anyone's: as
        // before, it stands for the archive beside it.
        if (got >= sizeof kSignature && start.compare(0, 7, kSignature, 7) == 0 && start[7] == '1')
            return true;
        if (got != start.size() || start.compare(0, sizeof kSignature, kSignature, sizeof kSignature) != 0)
            return false;
        const platform::FileIdentity identity = archive.Identity();
        return GetWord(start, 8) == identity.volume && GetWord(start, 16) == identity.index;
    } catch (const XpacError&) {
        return false;
    }
}

bool IsMarkedHalfWritten(platform::File& archive)
{
    char start[kMarkSize] = {};
    return archive.ReadAt(0, start, kMarkSize) == kMarkSize && std::memcmp(start, kHalfWrittenMark, kMarkSize) == 0;
}

RollbackJournal::RollbackJournal(const std::string& archivePath, platform::File& archive,
                                 const std::string& newStart, std::uint64_t newLength)
    : path_(JournalPath(archivePath)), archive_(archive), oldLength_(archive.Size())
{
    Journal journal{archive.Identity(), oldLength_, newLength, {}, {}};
    journal.oldBytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(newStart.size(), oldLength_)));
    if (archive.ReadAt(0, journal.oldBytes.data(), journal.oldBytes.size()) != journal.oldBytes.size())
        throw XpacError(kStreamReadError);
    journal.newBytes = newStart.substr(0, journal.oldBytes.size());
    const std::string bytes = Encode(journal);
    platform::File file = platform::File::Create(path_);
    if (file.Write(bytes.data(), bytes.size()) != bytes.size()) {
        const XpacError failure = file.WriteFailure();
        file.Close();
        platform::RemoveFile(path_);
        throw failure;
    }
    // Both the bytes and the journal's name must be on the disk before the
    // archive loses a byte. The mark needs no flush of its own: until the
    // change is flushed whole the journal stands beside the archive, and
    // readers through this name see that.
    file.FlushToDisk();
    platform::FlushFolder(FolderOf(path_));
    saved_ = std::move(journal.oldBytes);
    markedStart_ = newStart;
    signature_ = newStart.substr(0, kMarkSize);
    markedStart_.replace(0, signature_.size(), kHalfWrittenMark, signature_.size());
    WriteAllAt(archive_, 0, kHalfWrittenMark, kMarkSize);
}

RollbackJournal::~RollbackJournal()
{
    if (committed_)
        return;
    try {
        PutBack(archive_, saved_, oldLength_);
        RemoveJournal(path_);
    } catch (const XpacError&) {
        // The next run that takes the lock rolls back from the journal.
    }
}

void RollbackJournal::Commit()
{
    // The signature goes over the mark before the one flush: whatever part
    // of the change a power loss keeps, the journal is still there for it.
    WriteAllAt(archive_, 0, signature_.data(), signature_.size());
    archive_.FlushToDisk();
    RemoveJournal(path_);
    committed_ = true;
}

void SettleLeftJournal(const std::string& archivePath, const std::string& shownPath, platform::File* archive,
                       const LeftOverReport& report)
{
    const std::string path = JournalPath(archivePath);
    const bool marked = archive != nullptr && IsMarkedHalfWritten(*archive);
    const platform::PathKind kind = platform::KindAt(path);
    if (kind == platform::PathKind::Missing) {
        if (marked)
            ThrowUnsettled(shownPath);
        return;
    }
    ReadResult read{JournalState::Foreign, {}};
    if (kind == platform::PathKind::File && archive != nullptr)
        read = ReadJournal(path, archive->Size());
    Fit fit = read.state == JournalState::Whole ? FitOf(read.journal, *archive) : Fit::None;
    if (read.state == JournalState::CutShort && !marked)
        fit = Fit::Untouched;
    if (fit == Fit::None) {
        const std::string aside = SetAside(path);
        if (report)
            report({path, true, false, aside});
        if (marked)
            ThrowUnsettled(shownPath);
        return;
    }
    if (fit == Fit::Midway)
        PutBack(*archive, read.journal.oldBytes, read.journal.oldLength);
    RemoveJournal(path);
    if (report)
        report({path, true, fit == Fit::Midway, {}});
}

}  // namespace brv
