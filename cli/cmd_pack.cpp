/*
 * Registers the pack subcommand, whose callback hands one filled options object to Run. Run
 * refuses an existing target, copies the settings into the library's own options and packs either
 * plainly or through PackLike, which first reads a model archive. Both ways yield the packed
 * entries, from which the optional names list and then the summary on standard error are made.
 * Failures travel as exceptions, so no step after the failing one runs.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "xpac/archive_reader.h"
#include "xpac/entry_name.h"
#include "xpac/pack.h"
#include "xpac/system_files.h"
#include "xpac/xpac_error.h"

namespace xpac {

namespace {

// What the command line fills in. brv::PackOptions is a different type with the same last name:
// unqualified, the name means this one, and Run copies from this one to the other.
struct PackOptions {
    std::string folder;
    std::string archive;
    std::string namesOut;
    std::string like;
    std::vector<std::string> namesPaths;
    brv::XpacByteOrder byteOrder = brv::XpacByteOrder::BigEndian;
    double waitSeconds = 0;
    bool force = false;
    bool quiet = false;
};

// One name a line with Windows line ends, as the names lists users share are.
void WriteNamesList(const std::string& path, const std::vector<brv::PackedEntry>& entries)
{
    // Each name ends its line, the last one too: entries a and b give "a\r\nb\r\n", and no entries
    // give an empty file.
    std::string text;
    for (const brv::PackedEntry& entry : entries)
        text.append(entry.name).append("\r\n");
    brv::WriteWholeFile(path, text);
}

// Packs in the form of the archive given with --like, and names the entries
// of it that no file matched.
std::vector<brv::PackedEntry> PackLike(const PackOptions& options, const brv::PackOptions& packOptions)
{
    std::optional<brv::ArchiveTable> model;
    NamingArchive(options.like, [&] { model = brv::ArchiveReader(options.like).ReadTable(brv::TableUse::Rewriting); });
    if (!model)
        throw brv::XpacError(InvalidArchiveMessage(options.like));
    // Loaded before anything is written, so a bad list fails a run that has done nothing.
    brv::NameBase base;
    // LoadBase turns an empty list of paths into the list beside the program, so without this test
    // a run with no --names would load that list instead of using fallback names.
    if (!options.namesPaths.empty())
        LoadBase(base, options.namesPaths);
    brv::PackLikeResult result =
        brv::PackFolderLike(options.folder, options.archive, *model, packOptions, options.like);
    for (const std::uint32_t hash : result.leftOut)
        std::cerr << "xpac: " + options.like + ": left out \"" + brv::WrittenName(base, hash) + "\": no file for it in " +
                         options.folder + '\n'
                  << std::flush;
    for (const std::uint32_t hash : result.otherData) {
        // Counts by hash because one hash may stand on several records: with hashes 5, 7, 5 in the
        // table and 5 in otherData, the message says 2 records.
        const auto records = std::count_if(model->entries.begin(), model->entries.end(),
                                           [&](const brv::XpacEntry& entry) { return entry.nameHash == hash; });
        std::cerr << "xpac: " + options.like + ": the " + std::to_string(records) + " records of \"" +
                         brv::WrittenName(base, hash) + "\" held data of their own; all now hold the data of the file in " +
                         options.folder + '\n'
                  << std::flush;
    }
    for (const std::string& lost : result.notKept)
        std::cerr << "xpac: " + options.like + ": not kept: " + lost + '\n' << std::flush;
    // A member of a local is not moved from by itself on return; without std::move the vector
    // would be copied.
    return std::move(result.entries);
}

void Run(const PackOptions& options)
{
    const auto start = std::chrono::steady_clock::now();
    // Asked before anything is read, so a long tree is not walked for nothing;
    // the final rename refuses again should a file appear meanwhile.
    if (!options.force && brv::PathExists(options.archive))
        throw brv::XpacError(options.archive + ": the file exists; --force replaces it");
    brv::PackOptions packOptions;
    // The parser refuses --byte-order together with --like, so this is BigEndian whenever PackLike
    // gets these options.
    packOptions.byteOrder = options.byteOrder;
    packOptions.replaceExisting = options.force;
    packOptions.waitSeconds = options.waitSeconds;
    packOptions.onLeftOver = TellOfLeftOver;
    const std::vector<brv::PackedEntry> entries = options.like.empty()
                                                      ? brv::PackFolder(options.folder, options.archive, packOptions)
                                                      : PackLike(options, packOptions);
    // Comes after packing, so a failure here leaves the archive already written, and before the
    // quiet test, so --quiet still writes the list.
    if (!options.namesOut.empty())
        WriteNamesList(options.namesOut, entries);
    if (options.quiet)
        return;
    std::uint64_t bytes = 0;
    for (const brv::PackedEntry& entry : entries)
        bytes += entry.dataSize;
    char time[32];
    // The text carries the line end of the summary: three entries of 10, 20 and 30 bytes might
    // close as "3 entries, 60 bytes, 0.01 s".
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
        "folders, sorted by name; empty folders are not kept; a file at __Unknown\\XXXXXXXX is stored under the "
        "hash XXXXXXXX");
    // The parser writes into these members after this function has returned; the callback's copy
    // of the pointer keeps them alive until then.
    auto options = std::make_shared<PackOptions>();
    command->add_option("FOLDER", options->folder, "folder to pack")->required();
    command->add_option("-o,--output", options->archive, "the archive to write")->type_name("ARCHIVE")->required();
    auto* byteOrder = command
        ->add_option_function<std::string>(
            "--byte-order",
            [options](const std::string& order) {
                options->byteOrder = order == "little" ? brv::XpacByteOrder::LittleEndian
                                                       : brv::XpacByteOrder::BigEndian;
            },
            "big (signature XPAC, the default) or little (signature CAPX)")
        ->type_name("big|little")
        ->check(CLI::IsMember({"big", "little"}));
    auto* like = command
        ->add_option("--like", options->like,
                     "follow the archive OLD: its byte order, header, table order and reserved words for the entries "
                     "FOLDER has, and its data alignment; files OLD lacks come after, sorted by name")
        ->type_name("OLD")
        ->excludes(byteOrder);
    // A vector option may otherwise go on taking arguments after its first, so each --names is
    // held to one file.
    command
        ->add_option("--names", options->namesPaths,
                     "with --like: the names list that names the entries of OLD left out (fallback names without it); "
                     "may be given more than once, the first list that has a hash names it")
        ->type_name("FILE")
        ->allow_extra_args(false)
        ->needs(like);
    command->add_option("--names-out", options->namesOut, "also write the names of the packed files to FILE, a names list")
        ->type_name("FILE");
    AddWaitOption(*command, options->waitSeconds);
    command->add_flag("--force", options->force, "replace ARCHIVE if it exists");
    command->add_flag("-q,--quiet", options->quiet, "no summary line");
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
