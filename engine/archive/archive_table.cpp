#include "xpac/archive_table.h"

#include <algorithm>

#include "platform/file.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

// Records read per system call: large enough for few calls, small enough to
// stay a fixed buffer.
constexpr std::size_t kRecordsPerRead = 4096;

}  // namespace

void ThrowTooLarge(const std::string& archivePath, std::size_t maxEntries)
{
    throw XpacError(archivePath + ": the archive has more than " + std::to_string(maxEntries) +
                    " entries, too many for this command");
}

ArchiveTableReader::ArchiveTableReader(const std::string& archivePath)
    : archive_(std::make_unique<platform::File>(
          platform::File::OpenForReading(archivePath, platform::Sharing::Exclusive))),
      header_(ReadXpacHeader(*archive_))
{
    unread_ = DeclaredRecords();
    block_.resize(std::min<std::size_t>(unread_, kRecordsPerRead) * kXpacEntrySize);
}

ArchiveTableReader::~ArchiveTableReader() = default;

std::uint32_t ArchiveTableReader::DeclaredRecords() const
{
    return header_ && header_->entryCount > 0 ? static_cast<std::uint32_t>(header_->entryCount) : 0;
}

std::size_t ArchiveTableReader::ExpectedRecords() const
{
    // A count read from a hostile file never sizes anything by itself.
    const std::uint64_t size = archive_->Size();
    const std::uint64_t room = size > kXpacHeaderSize ? (size - kXpacHeaderSize) / kXpacEntrySize : 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(room, DeclaredRecords()));
}

void ArchiveTableReader::ReadBlock()
{
    const std::size_t records = std::min<std::size_t>(unread_, kRecordsPerRead);
    const std::size_t got = archive_->Read(block_.data(), records * kXpacEntrySize);
    unread_ -= static_cast<std::uint32_t>(records);
    at_ = 0;
    end_ = got - got % kXpacEntrySize;
    cut_ = got != records * kXpacEntrySize;
}

std::optional<XpacEntry> ArchiveTableReader::Next()
{
    if (at_ == end_) {
        if (cut_)
            throw XpacError(kStreamReadError);
        if (unread_ == 0)
            return std::nullopt;
        ReadBlock();
        if (at_ == end_)
            throw XpacError(kStreamReadError);
    }
    const XpacEntry entry = ParseXpacEntry(block_.data() + at_, header_->byteOrder);
    at_ += kXpacEntrySize;
    return entry;
}

std::optional<ArchiveTable> ReadArchiveTable(const std::string& archivePath, std::size_t maxEntries)
{
    ArchiveTableReader reader(archivePath);
    if (!reader.IsArchive())
        return std::nullopt;
    // Refused before a record is held; and again should the file grow meanwhile.
    if (reader.ExpectedRecords() > maxEntries)
        ThrowTooLarge(archivePath, maxEntries);
    ArchiveTable table{reader.ByteOrder(), {}};
    table.entries.reserve(reader.ExpectedRecords());
    while (const auto entry = reader.Next()) {
        if (table.entries.size() == maxEntries)
            ThrowTooLarge(archivePath, maxEntries);
        table.entries.push_back(*entry);
    }
    return table;
}

}  // namespace brv
