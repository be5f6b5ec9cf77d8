/*
 * Reads an archive's table by path, either record by record through ArchiveTableReader or whole
 * through the two free functions. Each way takes the shared lock before it reads. The reader keeps
 * its lock for as long as it lives, while the free functions let go on return, so a writer may
 * change the archive after that.
 */
#include "xpac/archive_table.h"

#include "archive/archive_lock.h"
#include "archive/file_source.h"
#include "platform/file.h"

namespace brv {

// Members are initialised in the order they are declared, which must stay file, lock, source,
// header.
struct ArchiveTableReader::Open {
    explicit Open(const std::string& archivePath)
        : file(platform::File::OpenForReading(archivePath, platform::Sharing::Exclusive)),
          locked((LockForReading(file, archivePath), true)),
          source(file),
          header(ReadXpacHeader(source))
    {
        if (header)
            reader.emplace(source, *header);
    }

    platform::File file;
    bool locked;
    FileSource source;
    std::optional<XpacHeader> header;
    std::optional<XpacTableReader> reader;
};

ArchiveTableReader::ArchiveTableReader(const std::string& archivePath) : open_(std::make_unique<Open>(archivePath)) {}

// Defined here because destroying open_ needs the complete Open.
ArchiveTableReader::~ArchiveTableReader() = default;

bool ArchiveTableReader::IsArchive() const { return open_->header.has_value(); }

XpacByteOrder ArchiveTableReader::ByteOrder() const
{
    // BigEndian is also the answer for a file with no header, so IsArchive has to be asked first.
    return open_->header ? open_->header->byteOrder : XpacByteOrder::BigEndian;
}

std::size_t ArchiveTableReader::ExpectedRecords() { return open_->reader ? open_->reader->ExpectedRecords() : 0; }

std::optional<XpacEntry> ArchiveTableReader::Next() { return open_->reader ? open_->reader->Next() : std::nullopt; }

std::optional<ArchiveTable> ReadArchiveTable(const std::string& archivePath, std::size_t maxEntries)
{
    platform::File file = platform::File::OpenForReading(archivePath, platform::Sharing::Exclusive);
    LockForReading(file, archivePath);
    FileSource source(file);
    return ReadXpacTable(source, archivePath, TableUse::Reading, maxEntries);
}

// Unlike ReadArchiveTable it reads for rewriting and passes no entry limit.
std::optional<ArchiveTable> ReadArchiveLayout(const std::string& archivePath)
{
    platform::File file = platform::File::OpenForReading(archivePath, platform::Sharing::OthersMayRead);
    LockForReading(file, archivePath);
    FileSource source(file);
    return ReadXpacTable(source, archivePath, TableUse::Rewriting);
}

}  // namespace brv
