/*
 * Builds a mod package from the differences between an archive and a folder, a list of chosen
 * files or a second archive. Each way in reads the archive's table, compares sizes and contents by
 * hash, and turns each difference into a ModEntry while its data goes into a staging folder. The
 * entries are then sorted, the manifest is written beside the data, and the folder is packed to
 * the output path. The output is checked against the input archives before staging begins, and the
 * staging folder goes with the PackageWriter, also when an exception ends the work.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <set>

#include "archive/file_source.h"
#include "archive/held_update.h"
#include "mods/mod_data.h"
#include "mods/mod_files.h"
#include "platform/file.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/pack.h"
#include "xpac/unpack.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

std::string FileNameOf(const std::string& path)
{
    const std::string full = platform::FullPath(path);
    return full.substr(platform::FolderPartLength(full));
}

// The package's files laid out as unpacking would name them, then packed:
// the manifest, each entry's data by its hash, the base data where kept.
class PackageWriter {
public:
    // Creating the staging folder also clears what an earlier run left at that path.
    explicit PackageWriter(const std::string& outputPath)
        : outputPath_(outputPath), staging_(StagingFolderFor(outputPath))
    {
    }

    void AddData(std::uint32_t hash, XpacSource& source, const XpacEntry& record)
    {
        // The fallback name stands for the hash itself, so the packed record can be found by the
        // entry's hash although its real name may be unknown.
        CopyToFile(source, record.dataOffset, record.dataSize, staging_.PathOf(FallbackName(hash)));
    }

    void AddFile(std::uint32_t hash, const std::string& path)
    {
        platform::File file = platform::File::OpenForReading(path, platform::Sharing::OthersMayRead);
        FileSource source(file);
        CopyToFile(source, 0, file.Size(), staging_.PathOf(FallbackName(hash)));
    }

    void AddBase(std::uint32_t hash, XpacSource& source, const XpacEntry& record)
    {
        // This path must stay the text BaseDataHash hashes, or opening the package finds no base
        // data.
        CopyToFile(source, record.dataOffset, record.dataSize,
                   staging_.PathOf(std::string(kModBaseFolder) + FormatHash(hash)));
    }

    void Finish(const ModManifest& manifest, bool replaceExisting)
    {
        // Comes last because the manifest lists sizes and fingerprints that are known only when
        // all data has been gathered. Packing then takes in whatever the staging folder holds.
        WriteBytes(staging_.PathOf(kModManifestName), EncodeManifest(manifest));
        PackOptions pack;
        // The package takes the byte order recorded for the target archive.
        pack.byteOrder = manifest.byteOrder;
        pack.replaceExisting = replaceExisting;
        PackFolder(staging_.Path(), outputPath_, pack);
    }

private:
    std::string outputPath_;
    ScratchFolder staging_;
};

ModEntry EntryOf(std::uint32_t hash, ModAction action, const std::string& name)
{
    ModEntry entry;
    entry.hash = hash;
    entry.action = action;
    entry.name = name;
    return entry;
}

// Records what the entry looked like in the archive before the change. A short read throws, since
// a manifest without a base fingerprint would be refused when read.
void SetBase(ModEntry& entry, XpacSource& archive, const XpacEntry& record)
{
    entry.baseSize = record.dataSize;
    const auto print = FingerprintOf(archive, record.dataOffset, record.dataSize);
    if (!print)
        throw XpacError(kStreamReadError);
    entry.base = *print;
}

ModManifest NewManifest(const std::string& archivePath, const ArchiveTable& table, const MakeModOptions& options)
{
    ModManifest manifest;
    manifest.info = options.info;
    manifest.targetFile = FileNameOf(archivePath);
    manifest.byteOrder = table.byteOrder;
    return manifest;
}

void Finish(PackageWriter& writer, ModManifest& manifest, const std::string& archivePath, bool replaceExisting)
{
    // Removals are entries as well, so a mod that only removes passes this test.
    if (manifest.entries.empty())
        throw XpacError("Cannot make a mod of \"" + platform::FullPath(archivePath) +
                        "\": no file differs from the archive");
    // Entries found by walking a hash map come in no fixed order; sorting by hash gives the same
    // list for the same changes.
    std::sort(manifest.entries.begin(), manifest.entries.end(),
              [](const ModEntry& a, const ModEntry& b) { return a.hash < b.hash; });
    writer.Finish(manifest, replaceExisting);
}

// Turns the caller's removals, given as names or hashes, into entries. Each must exist in the
// archive, because its size and fingerprint are taken from the record there.
void AddRemovals(ModManifest& manifest, ArchiveReader& archive, const std::unordered_map<std::uint32_t, XpacEntry>& records,
                 const MakeModOptions& options)
{
    for (const std::string& removal : options.removals) {
        const std::uint32_t hash = HashOfNameOrHash(removal);
        const auto record = records.find(hash);
        if (record == records.end())
            throw XpacError(archive.Path() + ": no entry \"" + removal + "\"");
        // A hash, or a fallback name that stands for one, names nothing.
        std::uint32_t parsed = 0;
        // Kept as a name, text such as "0012abcd" would be hashed as a name by the manifest's
        // reader and refused for not matching the entry's hash. An empty name avoids that.
        const bool nameless = (removal.size() == 8 && ParseHash(removal, parsed)) || ParseFallbackName(removal, parsed);
        ModEntry entry = EntryOf(hash, ModAction::Remove, nameless ? std::string() : removal);
        SetBase(entry, archive, record->second);
        manifest.entries.push_back(std::move(entry));
    }
}

// A package written over the archive it is made of would take the archive's
// place, the archive lost.
void RefuseOverwriting(const std::string& archivePath, const std::string& outputPath)
{
    // An output that does not exist yet cannot be the archive.
    if (!platform::PathExists(outputPath))
        return;
    const platform::File archive = platform::File::OpenForReading(archivePath, platform::Sharing::OthersMayReadAndWrite);
    std::optional<platform::FileIdentity> there;
    try {
        there = platform::File::OpenForReading(outputPath, platform::Sharing::OthersMayReadAndWrite).Identity();
    } catch (const XpacError&) {
        return;  // not the archive, which opens; the writing tells what is wrong there
    }
    // The files' identities are compared and not their paths, so another spelling of the path or a
    // link to the same file is caught too.
    if (archive.Identity() == *there)
        throw XpacError("Cannot make a mod of \"" + platform::FullPath(archivePath) + "\": the package \"" +
                        platform::FullPath(outputPath) + "\" would be written over it");
}

// The files that differ from their entries (each under its stored hash) and
// the removals, into the package: what a folder or the chosen files hold.
ModManifest MakeOfFiles(ArchiveReader& archive, const std::string& archivePath, const ArchiveTable& table,
                        const std::vector<PackedEntry>& files, const std::string& outputPath,
                        const MakeModOptions& options)
{
    // Runs before the PackageWriter exists, so a refusal leaves no staging folder behind.
    RefuseOverwriting(archivePath, outputPath);
    const std::unordered_map<std::uint32_t, XpacEntry> records = FirstRecords(table);
    ModManifest manifest = NewManifest(archivePath, table, options);
    PackageWriter writer(outputPath);
    for (const PackedEntry& file : files) {
        std::uint32_t fallback = 0;
        // A file with a fallback name tells only its hash, so its entry is left without a name.
        const std::string name = ParseFallbackName(file.name, fallback) ? std::string() : file.name;
        platform::File data = platform::File::OpenForReading(file.sourcePath, platform::Sharing::OthersMayRead);
        FileSource source(data);
        const auto record = records.find(file.nameHash);
        // Differing sizes settle the matter without reading either side; only files of equal size
        // are fingerprinted.
        if (record != records.end() && record->second.dataSize == file.dataSize &&
            FingerprintOf(archive, record->second.dataOffset, record->second.dataSize) ==
                FingerprintOf(source, 0, file.dataSize))
            continue;  // unchanged
        // The archive decides the action: a hash it already holds is replaced, any other is added.
        // Only a replacement gets base fields, and the old bytes themselves go along only when
        // withBase is set.
        ModEntry entry = EntryOf(file.nameHash, record != records.end() ? ModAction::Replace : ModAction::Add, name);
        if (record != records.end()) {
            SetBase(entry, archive, record->second);
            if (options.withBase) {
                writer.AddBase(file.nameHash, archive, record->second);
                entry.hasBaseData = true;
            }
        }
        entry.dataSize = file.dataSize;
        const auto print = FingerprintOf(source, 0, file.dataSize);
        // The size was noted when the files were collected, so a read that comes up short means
        // the file has shrunk since.
        if (!print)
            throw XpacError("Cannot pack \"" + platform::FullPath(file.sourcePath) +
                            "\": the file changed while it was packed");
        entry.data = *print;
        writer.AddFile(file.nameHash, file.sourcePath);
        manifest.entries.push_back(std::move(entry));
    }
    AddRemovals(manifest, archive, records, options);
    Finish(writer, manifest, archivePath, options.replaceExisting);
    return manifest;
}

}  // namespace

// Entries of the archive that have no file in the folder are left alone; they are not taken as
// removals. Only options.removals takes entries out.
ModManifest MakeModFromFolder(const std::string& archivePath, const std::string& folder,
                              const std::string& outputPath, const MakeModOptions& options)
{
    ArchiveReader archive(archivePath);
    const auto table = archive.ReadTable(TableUse::Rewriting);
    if (!table)
        ThrowNotAnArchive(archivePath);
    if (!platform::IsExistingDirectory(folder))
        throw XpacError("Cannot open folder \"" + platform::FullPath(folder) + "\". Not a folder");
    std::vector<PackedEntry> files = CollectFolderFiles(folder, {archivePath, outputPath});
    // Two files of one hash would become two entries, which the manifest's reader refuses.
    RefuseSharedHashes(files);
    return MakeOfFiles(archive, archivePath, *table, files, outputPath, options);
}

// Works like MakeModFromFolder from the point where the files are known; the caller's list takes
// the place of the folder's contents, and each file passes through CheckedChosenFile first.
ModManifest MakeModFromFiles(const std::string& archivePath, const std::vector<UpdateFile>& files,
                             const std::string& outputPath, const MakeModOptions& options)
{
    ArchiveReader archive(archivePath);
    const auto table = archive.ReadTable(TableUse::Rewriting);
    if (!table)
        ThrowNotAnArchive(archivePath);
    std::vector<PackedEntry> entries;
    entries.reserve(files.size());
    for (const UpdateFile& file : files)
        entries.push_back(CheckedChosenFile(archivePath, file));
    RefuseSharedHashes(entries);
    return MakeOfFiles(archive, archivePath, *table, entries, outputPath, options);
}

// Describes how to get from the old archive to the new one. With old entries A and B, and new
// entries B (changed) and C, the package replaces B, adds C and removes A.
ModManifest MakeModFromArchives(const std::string& oldPath, const std::string& newPath,
                                const std::string& outputPath, const MakeModOptions& options)
{
    ArchiveReader oldArchive(oldPath);
    ArchiveReader newArchive(newPath);
    const auto oldTable = oldArchive.ReadTable(TableUse::Rewriting);
    if (!oldTable)
        ThrowNotAnArchive(oldPath);
    const auto newTable = newArchive.ReadTable(TableUse::Rewriting);
    if (!newTable)
        ThrowNotAnArchive(newPath);
    // Both archives are inputs, so the package may be written over neither.
    RefuseOverwriting(oldPath, outputPath);
    RefuseOverwriting(newPath, outputPath);
    const auto olds = FirstRecords(*oldTable);
    const auto news = FirstRecords(*newTable);
    // The mod is meant for the old archive, so the target's name and the byte order come from that
    // one.
    ModManifest manifest = NewManifest(oldPath, *oldTable, options);
    PackageWriter writer(outputPath);
    for (const auto& [hash, record] : news) {
        const auto old = olds.find(hash);
        if (old != olds.end() && SameEntryData(oldArchive, old->second, newArchive, record))
            continue;
        // The entries stay without names, as the records are matched by hash alone.
        ModEntry entry = EntryOf(hash, old != olds.end() ? ModAction::Replace : ModAction::Add, {});
        if (old != olds.end()) {
            SetBase(entry, oldArchive, old->second);
            if (options.withBase) {
                // Base data is kept for replacements only; removals further down record just the
                // size and fingerprint.
                writer.AddBase(hash, oldArchive, old->second);
                entry.hasBaseData = true;
            }
        }
        entry.dataSize = record.dataSize;
        const auto print = FingerprintOf(newArchive, record.dataOffset, record.dataSize);
        if (!print)
            throw XpacError(kStreamReadError);
        entry.data = *print;
        writer.AddData(hash, newArchive, record);
        manifest.entries.push_back(std::move(entry));
    }
    // The first pass sees only hashes in the new archive, so what exists in the old one alone
    // needs this second pass.
    for (const auto& [hash, record] : olds) {
        if (news.count(hash) != 0)
            continue;
        ModEntry entry = EntryOf(hash, ModAction::Remove, {});
        SetBase(entry, oldArchive, record);
        manifest.entries.push_back(std::move(entry));
    }
    // Removals asked for by the caller are looked up in the old archive, the one the mod applies
    // to.
    AddRemovals(manifest, oldArchive, olds, options);
    Finish(writer, manifest, oldPath, options.replaceExisting);
    return manifest;
}

}  // namespace brv
