#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "pack.h"
#include "platform/file.h"
#include "xpac_error.h"

namespace xpac {

namespace {

struct PackOptions {
    std::string folder;
    std::string archive;
    std::string namesOut;
    brv::XpacByteOrder byteOrder = brv::XpacByteOrder::BigEndian;
    bool force = false;
    bool quiet = false;
};

// One name a line with Windows line ends, as the names lists users share are.
void WriteNamesList(const std::string& path, const std::vector<brv::PackedEntry>& entries)
{
    std::string text;
    for (const brv::PackedEntry& entry : entries)
        text.append(entry.name).append("\r\n");
    brv::platform::File file = brv::platform::File::Create(path);
    if (file.Write(text.data(), text.size()) != text.size())
        throw brv::XpacError(brv::kStreamWriteError);
}

void Run(const PackOptions& options)
{
    const auto start = std::chrono::steady_clock::now();
    // Asked before anything is read, so a long tree is not walked for nothing;
    // the final rename refuses again should a file appear meanwhile.
    if (!options.force && brv::platform::PathExists(options.archive))
        throw brv::XpacError(options.archive + ": the file exists; --force replaces it");
    brv::PackOptions packOptions;
    packOptions.byteOrder = options.byteOrder;
    packOptions.replaceExisting = options.force;
    const std::vector<brv::PackedEntry> entries = brv::PackFolder(options.folder, options.archive, packOptions);
    if (!options.namesOut.empty())
        WriteNamesList(options.namesOut, entries);
    if (options.quiet)
        return;
    std::uint64_t bytes = 0;
    for (const brv::PackedEntry& entry : entries)
        bytes += entry.dataSize;
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s\n",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::cerr << options.archive + ": " + std::to_string(entries.size()) + " entries, " + std::to_string(bytes) +
                     " bytes, " + time
              << std::flush;
}

}  // namespace

void AddPackCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "pack",
        "write an XPAC archive of every file under FOLDER, each named by its path under FOLDER with \\ between "
        "folders, sorted by name; empty folders are not kept");
    auto options = std::make_shared<PackOptions>();
    command->add_option("FOLDER", options->folder, "folder to pack")->required();
    command->add_option("-o,--output", options->archive, "the archive to write")->type_name("ARCHIVE")->required();
    command
        ->add_option_function<std::string>(
            "--byte-order",
            [options](const std::string& order) {
                options->byteOrder = order == "little" ? brv::XpacByteOrder::LittleEndian
                                                       : brv::XpacByteOrder::BigEndian;
            },
            "big (signature XPAC, the default) or little (signature CAPX)")
        ->type_name("big|little")
        ->check(CLI::IsMember({"big", "little"}));
    command->add_option("--names-out", options->namesOut, "also write the names of the packed files to FILE, a names list")
        ->type_name("FILE");
    command->add_flag("--force", options->force, "replace ARCHIVE if it exists");
    command->add_flag("-q,--quiet", options->quiet, "no summary line");
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
