#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive_layout.h"
#include "commands.h"
#include "console.h"
#include "hash_text.h"
#include "platform/file.h"
#include "xpac_error.h"

namespace xpac {

namespace {

struct CatOptions {
    std::string archive;
    std::vector<std::string> entries;
    std::string namesPath;
    bool force = false;
};

constexpr std::size_t kPiece = 1 << 20;

// As file(1) and the compressors judge it: a zero byte or a control
// character that text does not hold.
bool LooksBinary(const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' && byte != '\v' &&
            byte != '\b' && byte != 0x1B)
            return true;
        if (byte == 0x7F)
            return true;
    }
    return false;
}

// Calls use with each piece of the entry's data in order. A range that runs
// past the end of the archive gives what is there and throws "Stream read error".
template <typename Use>
void ForEachPiece(brv::platform::File& archive, const brv::XpacEntry& entry, std::vector<char>& buffer, Use use)
{
    archive.Seek(entry.dataOffset);
    for (std::uint64_t done = 0; done < entry.dataSize;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(entry.dataSize - done, kPiece));
        const std::size_t got = archive.Read(buffer.data(), piece);
        use(buffer.data(), got);
        if (got != piece)
            throw brv::XpacError(brv::kStreamReadError);
        done += got;
    }
}

// The first record of each hash, the one a game's lookup finds.
std::unordered_map<std::uint32_t, const brv::XpacEntry*> FirstRecords(const brv::ArchiveLayout& layout)
{
    std::unordered_map<std::uint32_t, const brv::XpacEntry*> first;
    first.reserve(layout.entries.size());
    for (const brv::XpacEntry& entry : layout.entries)
        first.emplace(entry.nameHash, &entry);
    return first;
}

bool HoldsBinaryData(brv::platform::File& archive, const brv::XpacEntry& entry, std::vector<char>& buffer)
{
    bool binary = false;
    ForEachPiece(archive, entry, buffer, [&](const char* data, std::size_t size) {
        binary = binary || LooksBinary(data, size);
    });
    return binary;
}

void Run(const CatOptions& options)
{
    brv::platform::File archive =
        brv::platform::File::OpenForReading(options.archive, brv::platform::Sharing::OthersMayRead);
    const auto layout = brv::ReadArchiveLayout(archive, options.archive);
    if (!layout)
        throw brv::XpacError(InvalidArchiveMessage(options.archive));
    // Raw bytes can switch a terminal's character set or worse; like the
    // compressors, refuse unless asked.
    const bool guardTerminal = !options.force && StandardOutputIsTerminal();
    const auto records = FirstRecords(*layout);
    std::vector<char> buffer(kPiece);
    bool failed = false;
    const auto tell = [&](const std::string& message) {
        std::cout.flush();
        std::cerr << "xpac: " + options.archive + ": " + message + '\n' << std::flush;
        failed = true;
    };
    for (const std::string& asked : options.entries) {
        const auto found = records.find(brv::HashOfNameOrHash(asked));
        if (found == records.end()) {
            tell("no entry \"" + asked + "\"");
            continue;
        }
        const brv::XpacEntry& entry = *found->second;
        if (guardTerminal && HoldsBinaryData(archive, entry, buffer)) {
            tell("\"" + asked + "\" holds binary data; not written to a terminal (--force writes it)");
            continue;
        }
        ForEachPiece(archive, entry, buffer, [](const char* data, std::size_t size) {
            std::cout.write(data, static_cast<std::streamsize>(size));
        });
    }
    if (failed)
        throw ReportedFailure();
}

}  // namespace

void AddCatCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "cat",
        "write the data of each named entry of ARCHIVE to standard output, byte for byte, in the order given; eight "
        "hexadecimal digits are a hash, __Unknown\\XXXXXXXX the hash XXXXXXXX, anything else a name");
    auto options = std::make_shared<CatOptions>();
    command->add_option("ARCHIVE", options->archive, "XPAC archive")->required();
    command->add_option("ENTRY", options->entries, "NAME or HASH of an entry")->required()->type_name("NAME|HASH");
    // Taken so command lines written for extract work; a name finds its entry
    // by its hash, which needs no list.
    command->add_option("--names", options->namesPath, "names list (not needed: entries are found by hash)")
        ->type_name("FILE");
    command->add_flag("--force", options->force, "write binary data to a terminal too");
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
