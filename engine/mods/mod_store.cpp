/*
 * Keeps the state of an archive's mods in a folder beside it and tells archive states apart.
 * StateOf reduces an archive to its length and a fingerprint of its header and table, and
 * StoreState holds such values next to the mod lists. Save turns a StoreState into JSON and
 * replaces state.json; Load reverses that, and reports JSON that does not parse or fit as a
 * damaged store. The path methods only build names under the store's folder, which the constructor
 * fixes once.
 */
#include "mods/mod_store.h"

#include <nlohmann/json.hpp>

#include "archive/file_source.h"
#include "mods/mod_data.h"
#include "mods/mod_files.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

using Json = nlohmann::json;

Json ToJson(const ArchiveState& state) { return {{"length", state.length}, {"table", state.table}}; }

ArchiveState StateFrom(const Json& json)
{
    return {json.at("length").get<std::uint64_t>(), json.at("table").get<std::string>()};
}

// Mod info is raw bytes in no promised encoding, while JSON strings must be UTF-8, so the four
// info texts go through LatinText here and back through Bytes on loading.
Json ToJson(const std::vector<StoredMod>& mods)
{
    // Starting from an array makes an empty list "[]" and not null. For the pending list the two
    // differ: "[]" is a run that leaves no mods, null is no run at all.
    Json list = Json::array();
    for (const StoredMod& mod : mods)
        list.push_back({{"name", LatinText(mod.info.name)},
                        {"version", LatinText(mod.info.version)},
                        {"author", LatinText(mod.info.author)},
                        {"description", LatinText(mod.info.description)},
                        {"package", mod.package},
                        {"forced", mod.forced}});
    return list;
}

std::string Bytes(const Json& text)
{
    const auto bytes = BytesOfLatinText(text.get<std::string>());
    // Throwing a JSON exception lets the handler in Load treat text that is not bytes like any
    // other malformed field.
    if (!bytes)
        throw Json::other_error::create(501, "not bytes", nullptr);
    return *bytes;
}

std::vector<StoredMod> ModsFrom(const Json& json)
{
    std::vector<StoredMod> mods;
    for (const Json& item : json)
        mods.push_back({{Bytes(item.at("name")), Bytes(item.at("version")), Bytes(item.at("author")),
                         Bytes(item.at("description"))},
                        item.at("package").get<std::string>(),
                        item.at("forced").get<bool>()});
    return mods;
}

}  // namespace

ArchiveState StateOf(platform::File& archive)
{
    FileSource source(archive);
    const std::uint64_t length = archive.Size();
    // Without a readable header, or with no entries, only the header's bytes count, or the whole
    // file if it is shorter.
    std::uint64_t tableEnd = std::min<std::uint64_t>(length, kXpacHeaderSize);
    // The count must be above zero before the cast, or a negative one would become a huge length.
    // The cap at the file's length keeps the fingerprinted range inside the archive.
    if (const auto header = ReadXpacHeader(source); header && header->entryCount > 0)
        tableEnd = std::min(length, TableEnd(static_cast<std::uint64_t>(header->entryCount)));
    const auto print = FingerprintOf(source, 0, tableEnd);
    if (!print)
        throw XpacError(kStreamReadError);
    return {length, *print};
}

ModStore::ModStore(const std::string& archivePath) : sep_(1, platform::kPathSeparator)
{
    const std::size_t folder = platform::FolderPartLength(archivePath);
    // For "data/game.xpac" the folder is "data/.game.xpac.mods".
    folder_ = archivePath.substr(0, folder) + "." + archivePath.substr(folder) + ".mods";
}

bool ModStore::Exists() const { return platform::PathExists(folder_ + sep_ + "state.json"); }

StoreState ModStore::Load() const
{
    try {
        const Json json = Json::parse(ReadBytes(folder_ + sep_ + "state.json"));
        StoreState state;
        state.archive = StateFrom(json.at("archive"));
        state.original = StateFrom(json.at("original"));
        state.mods = ModsFrom(json.at("mods"));
        // A missing key and a null both mean that no run is under way.
        if (json.contains("pending") && !json.at("pending").is_null())
            state.pending = ModsFrom(json.at("pending"));
        state.nextPackage = json.at("nextPackage").get<std::uint32_t>();
        return state;
    } catch (const Json::exception&) {
        // Only JSON errors are reworded; others, such as XpacError, pass through unchanged.
        throw XpacError(folder_ + ": the store of the mods is damaged");
    }
}

void ModStore::Save(const StoreState& state, bool durable) const
{
    MakeFolders(folder_);
    const Json json = {{"format", 1},
                       {"archive", ToJson(state.archive)},
                       {"original", ToJson(state.original)},
                       {"mods", ToJson(state.mods)},
                       {"pending", state.pending ? ToJson(*state.pending) : Json()},
                       {"nextPackage", state.nextPackage}};
    const std::string path = folder_ + sep_ + "state.json";
    ReplaceBytes(path, json.dump(1) + "\n", durable);
}

void ModStore::Remove() const { RemoveTree(folder_); }

std::string ModStore::Base(std::uint32_t hash) const { return folder_ + sep_ + "base" + sep_ + FormatHash(hash); }

std::set<std::uint32_t> ModStore::SavedBases() const
{
    std::set<std::uint32_t> saved;
    const std::string folder = folder_ + sep_ + "base";
    // Without a base folder there are no saved bases, which is not an error.
    if (platform::KindAt(folder) != platform::PathKind::Directory)
        return saved;
    for (const platform::DirectoryEntry& item : platform::ListDirectory(folder)) {
        // A base is written beside as "HASH.new" and renamed when whole.
        std::uint32_t hash = 0;
        if (item.kind == platform::EntryKind::File && item.name.size() == 8 && ParseHash(item.name, hash))
            saved.insert(hash);
    }
    return saved;
}

std::string ModStore::OldBase(std::uint32_t hash) const
{
    return folder_ + sep_ + "oldbase" + sep_ + FormatHash(hash);
}

}  // namespace brv
