/*
 * Writes chosen entries of an archive to standard output as raw bytes. AddCatCommand binds the
 * command line to a CatOptions, and its callback hands that to Run, which reads the table once,
 * indexes it by name hash and takes the requested entries in order. An unknown entry, or binary
 * data bound for a terminal, is reported and passed over, and the command fails only after the
 * rest are done. An exception from reading ends it at once.
 */
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands.h"
#include "console.h"
#include "xpac/archive_reader.h"
#include "xpac/hash_text.h"
#include "xpac/xpac_error.h"

namespace xpac {

namespace {

struct CatOptions {
    std::string archive;
    std::vector<std::string> entries;
    bool force = false;
    brv::ReadOptions read;
};

// As file(1) and the compressors judge it: a zero byte or a control
// character that text does not hold.
bool LooksBinary(const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
        // control characters; as it is, UTF-8 text passes.
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' && byte != '\v' &&
            byte != '\b' && byte != 0x1B)
            return true;
        if (byte == 0x7F)
            return true;
    }
    return false;
}

// The first record of each hash, the one a game's lookup finds.
std::unordered_map<std::uint32_t, const brv::XpacEntry*> FirstRecords(const brv::ArchiveTable& layout)
{
    std::unordered_map<std::uint32_t, const brv::XpacEntry*> first;
    first.reserve(layout.entries.size());
    // emplace leaves an existing key alone, so later duplicates are ignored. The stored pointers
    // lead into layout.entries, which must outlive the map and stay unchanged.
    for (const brv::XpacEntry& entry : layout.entries)
        first.emplace(entry.nameHash, &entry);
    return first;
}

bool HoldsBinaryData(brv::ArchiveReader& archive, const brv::XpacEntry& entry)
{
    bool binary = false;
    archive.ForEachPiece(entry, [&](const char* data, std::size_t size) {
        // Pieces are judged one by one without joining them; once one is binary, later pieces are
        // no longer scanned.
        binary = binary || LooksBinary(data, size);
    });
    return binary;
}

void Run(const CatOptions& options)
{
    brv::ArchiveReader archive(options.archive, options.read);
    std::optional<brv::ArchiveTable> layout;
    NamingArchive(options.archive, [&] { layout = archive.ReadTable(brv::TableUse::Rewriting); });
    if (!layout)
        throw brv::XpacError(InvalidArchiveMessage(options.archive));
    // Raw bytes can switch a terminal's character set or worse; like the
    // compressors, refuse unless asked.
    const bool guardTerminal = !options.force && StandardOutputIsTerminal();
    const auto records = FirstRecords(*layout);
    bool failed = false;
    // Flushes the data already written first, so that a message appears after the output of the
    // entries before it, then marks the run as failed without stopping it.
    const auto tell = [&](const std::string& message) {
        std::cout.flush();
        std::cerr << "xpac: " + options.archive + ": " + message + '\n' << std::flush;
        failed = true;
    };
    for (const std::string& asked : options.entries) {
        const auto found = records.find(brv::HashOfNameOrHash(EntryArgument(asked)));
        if (found == records.end()) {
            tell("no entry \"" + asked + "\"");
            continue;
        }
        const brv::XpacEntry& entry = *found->second;
        // Data that runs past the end of the archive stops the command, the
        // entry named after its archive: "<archive>: "<entry>": Stream read error".
        const std::string entryShown = options.archive + ": \"" + asked + "\"";
        bool binary = false;
        // The whole entry is checked before its first byte is written, so a refused entry leaves
        // nothing on the terminal. When output goes elsewhere or --force is given, the short
        // circuit saves this extra read.
        NamingArchive(entryShown, [&] { binary = guardTerminal && HoldsBinaryData(archive, entry); });
        if (binary) {
            tell("\"" + asked + "\" holds binary data; not written to a terminal (--force writes it)");
            continue;
        }
        NamingArchive(entryShown, [&] {
            archive.ForEachPiece(entry, [](const char* data, std::size_t size) {
                std::cout.write(data, static_cast<std::streamsize>(size));
            });
        });
    }
    // Thrown last, so one bad entry does not keep the others from being written; the details have
    // already gone to standard error.
    if (failed)
        throw ReportedFailure();
}

}  // namespace

void AddCatCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "cat",
        "write the data of each named entry of ARCHIVE to standard output, byte for byte, in the order given; eight "
        "hexadecimal digits are a hash, __Unknown\\XXXXXXXX the hash XXXXXXXX, anything else a name, with \\ or / "
        "between folders");
    // The options hold references to these fields and the callback runs after this function has
    // returned, so the callback's shared copy keeps them alive.
    auto options = std::make_shared<CatOptions>();
    command->add_option("ARCHIVE", options->archive, "XPAC archive")->required();
    command->add_option("ENTRY", options->entries, "NAME or HASH of an entry")->required()->type_name("NAME|HASH");
    command->add_flag("--force", options->force, "write binary data to a terminal too");
    AddWaitOption(*command, options->read.waitSeconds, true);
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
