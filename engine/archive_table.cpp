#include "archive_table.h"

#include <algorithm>

#include "xpac_error.h"

namespace brv {

namespace {

// Records read per system call: large enough for few calls, small enough to
// stay a fixed buffer.
constexpr std::size_t kRecordsPerRead = 4096;

// The records that fit in the file after the header: a count read from a
// hostile file never sizes anything by itself.
std::size_t RecordsThatFit(const platform::File& archive, std::int32_t count)
{
    const std::uint64_t size = archive.Size();
    const std::uint64_t room = size > kXpacHeaderSize ? (size - kXpacHeaderSize) / kXpacEntrySize : 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(room, static_cast<std::uint32_t>(count)));
}

}  // namespace

std::optional<ArchiveTable> ReadArchiveTable(const std::string& archivePath)
{
    platform::File archive = platform::File::OpenForReading(archivePath, platform::Sharing::Exclusive);
    const auto header = ReadXpacHeader(archive);
    if (!header)
        return std::nullopt;
    ArchiveTable table{header->byteOrder, {}};
    if (header->entryCount <= 0)
        return table;

    const auto count = static_cast<std::size_t>(header->entryCount);
    table.entries.reserve(RecordsThatFit(archive, header->entryCount));
    std::vector<unsigned char> buffer(std::min(count, kRecordsPerRead) * kXpacEntrySize);
    while (table.entries.size() < count) {
        const std::size_t wanted = std::min(count - table.entries.size(), kRecordsPerRead);
        const std::size_t got = archive.Read(buffer.data(), wanted * kXpacEntrySize);
        for (std::size_t at = 0; at + kXpacEntrySize <= got; at += kXpacEntrySize)
            table.entries.push_back(ParseXpacEntry(buffer.data() + at, table.byteOrder));
        // The unpacking stops at the first record cut short; so does the table.
        if (got != wanted * kXpacEntrySize)
            throw XpacError(kStreamReadError);
    }
    return table;
}

}  // namespace brv
