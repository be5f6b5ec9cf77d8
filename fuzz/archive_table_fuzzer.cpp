// The header and entry table readers: the in-memory decoders, the format's
// table reader over the file (the one the unpacking reads with), the
// streaming table reader, ArchiveReader::ReadTable and the whole-table read for
// rewriting must agree on every input, and none may trust a count read from
// the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "archive/file_source.h"
#include "fuzz_support.h"
#include "platform/file.h"
#include "xpac/archive_reader.h"
#include "xpac/xpac_error.h"
#include "xpac/xpac_format.h"

namespace {

// What the bytes hold, read the way the format reads: nothing for no archive,
// or the header and the records that are there in full.
struct Expected {
    bool archive = false;
    bool headerCut = false;
    brv::XpacByteOrder byteOrder = brv::XpacByteOrder::LittleEndian;
    std::int32_t count = 0;
    std::vector<brv::XpacEntry> whole;
};

Expected ParseInMemory(const std::uint8_t* data, std::size_t size)
{
    Expected expected;
    std::optional<brv::XpacHeader> header;
    try {
        header = brv::DecodeXpacHeader(data, size);
    } catch (const brv::XpacError& error) {
        fuzz::Check(std::string(error.what()) == brv::kStreamReadError, "header parser threw something else");
        fuzz::Check(size >= 4 && size < 8, "header parser threw for a whole count");
        expected.archive = true;
        expected.headerCut = true;
        return expected;
    }
    fuzz::Check(header.has_value() == (size >= 8 && (std::string(reinterpret_cast<const char*>(data), 4) == "XPAC" ||
                                                     std::string(reinterpret_cast<const char*>(data), 4) == "CAPX")),
                "signature test");
    if (!header)
        return expected;
    expected.archive = true;
    expected.byteOrder = header->byteOrder;
    expected.count = header->entryCount;
    const std::size_t fit = size > brv::kXpacHeaderSize ? (size - brv::kXpacHeaderSize) / brv::kXpacEntrySize : 0;
    const std::size_t wanted = expected.count > 0 ? std::min<std::size_t>(fit, static_cast<std::size_t>(expected.count)) : 0;
    for (std::size_t i = 0; i < wanted; ++i)
        expected.whole.push_back(
            brv::DecodeXpacEntry(data + brv::kXpacHeaderSize + i * brv::kXpacEntrySize, expected.byteOrder));
    return expected;
}

bool TableComplete(const Expected& expected)
{
    return expected.count <= 0 || expected.whole.size() == static_cast<std::size_t>(expected.count);
}

// The unpacking's way: the format's reader over the file, one record after
// another until the count or the first record cut short.
void CheckFormatReader(const std::string& path, const Expected& expected)
{
    brv::platform::File archive = brv::platform::File::OpenForReading(path, brv::platform::Sharing::Exclusive);
    brv::FileSource source(archive);
    std::optional<brv::XpacHeader> header;
    try {
        header = brv::ReadXpacHeader(source);
    } catch (const brv::XpacError& error) {
        fuzz::Check(expected.headerCut && std::string(error.what()) == brv::kStreamReadError, "file header reader threw");
        return;
    }
    fuzz::Check(!expected.headerCut && header.has_value() == expected.archive, "file and memory header readers differ");
    if (!header)
        return;
    fuzz::Check(header->byteOrder == expected.byteOrder && header->entryCount == expected.count, "header values differ");
    brv::XpacTableReader reader(source, *header);
    fuzz::Check(reader.ExpectedRecords() == expected.whole.size(),
                "expected records differ from the whole ones");
    // One record past the whole ones is enough to see the cut or the end.
    for (std::size_t i = 0; i <= expected.whole.size(); ++i) {
        try {
            const auto entry = reader.Next();
            if (i < expected.whole.size())
                fuzz::Check(entry && *entry == expected.whole[i], "format reader gave another record");
            else
                fuzz::Check(!entry && TableComplete(expected), "format reader read past the table");
        } catch (const brv::XpacError& error) {
            fuzz::Check(i == expected.whole.size() && !TableComplete(expected) &&
                            std::string(error.what()) == brv::kStreamReadError,
                        "format reader threw for a whole record");
            return;
        }
    }
}

// The whole table for rewriting: everything or "Stream read error" before any record.
void CheckLayout(const std::string& path, const Expected& expected, std::size_t size)
{
    std::optional<brv::ArchiveTable> table;
    try {
        table = brv::ArchiveReader(path).ReadTable(brv::TableUse::Rewriting);
    } catch (const brv::XpacError& error) {
        fuzz::Check(std::string(error.what()) == brv::kStreamReadError, "layout reader threw something else");
        fuzz::Check(expected.headerCut || size < brv::kXpacHeaderSize || !TableComplete(expected),
                    "layout reader threw for a whole archive");
        return;
    }
    fuzz::Check(table.has_value() == expected.archive, "layout reader took another signature");
    if (table)
        fuzz::Check(TableComplete(expected) && table->entries == expected.whole && table->fileSize == size,
                    "layout reader gave another table");
}

// The streaming reader: the whole records in order, then the end or, for a
// table cut short, "Stream read error".
void CheckTableReader(const std::string& path, const Expected& expected)
{
    std::vector<brv::XpacEntry> seen;
    try {
        brv::ArchiveReader reader(path);
        fuzz::Check(!expected.headerCut && reader.IsArchive() == expected.archive, "table reader took another signature");
        while (const auto entry = reader.Next())
            seen.push_back(*entry);
        fuzz::Check(TableComplete(expected), "table reader missed a table cut short");
    } catch (const brv::XpacError& error) {
        fuzz::Check(std::string(error.what()) == brv::kStreamReadError, "table reader threw something else");
        fuzz::Check(expected.headerCut || !TableComplete(expected), "table reader threw for a whole table");
    }
    fuzz::Check(seen == expected.whole || (!expected.archive && seen.empty()), "table reader gave other records");
}

void CheckWholeTable(const std::string& path, const Expected& expected)
{
    std::optional<brv::ArchiveTable> table;
    try {
        table = brv::ArchiveReader(path).ReadTable();
    } catch (const brv::XpacError& error) {
        fuzz::Check(std::string(error.what()) == brv::kStreamReadError, "table reader threw something else");
        fuzz::Check(expected.headerCut || !TableComplete(expected), "table reader threw for a whole table");
        return;
    }
    fuzz::Check(!expected.headerCut && table.has_value() == expected.archive, "table reader took another signature");
    if (!table)
        return;
    fuzz::Check(TableComplete(expected), "table reader missed a table cut short");
    fuzz::Check(table->byteOrder == expected.byteOrder && table->entries == expected.whole, "table reader gave other records");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Expected expected = ParseInMemory(data, size);
    const std::string path = (fuzz::ScratchFolder() / "table.xpac").string();
    fuzz::WriteBytes(path, data, size);
    CheckFormatReader(path, expected);
    // The mark a change in place puts over the signature until it ends: the
    // readers of files refuse such a file whatever follows.
    if (size >= 4 && std::memcmp(data, "XPW!", 4) == 0) {
        std::string message;
        try {
            brv::ArchiveReader reader(path);
        } catch (const brv::XpacError& error) {
            message = error.what();
        }
        fuzz::Check(message == path + ": a run that did not finish left this archive half-written; the next update "
                                      "of it rolls it back",
                    "a marked file read as an archive");
        return 0;
    }
    CheckTableReader(path, expected);
    CheckWholeTable(path, expected);
    CheckLayout(path, expected, size);
    return 0;
}
