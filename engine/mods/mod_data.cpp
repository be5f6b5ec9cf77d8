/*
 * Turns a mod's manifest into JSON text and back, fingerprints bytes, and opens a package with its
 * manifest and records checked against each other. Opening reads the archive's table, finds the
 * manifest's record by hash, parses the text into a ModManifest, then compares each entry with the
 * records it speaks for. A mismatch ends in an XpacError that names the package, so a ModPackage
 * exists only when those checks passed. Writing and parsing share one set of JSON keys and one set
 * of conditions for leaving fields out, so a change to one needs the same change in the other.
 */
#include "mods/mod_data.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#define XXH_INLINE_ALL
#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "platform/file.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/unpack.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

using Json = nlohmann::json;

// A manifest past this is no manifest: a million entries take some 300 bytes each.
constexpr std::uint64_t kMaxManifestSize = 512ull << 20;

// Each half is padded with zeros to 16 digits, high half first, so the text has 32 lowercase
// digits even when a half is small. Fingerprints are compared as text, so this form has to stay
// the one ManifestReader::Print accepts.
Fingerprint Hex(const XXH128_hash_t& hash)
{
    // 32 digits and the closing null.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return text;
}

// Names are bytes of the ANSI code page: each byte stands in the JSON text as
// the code point of the same number, so every name comes back byte for byte.
std::string ToLatin(const std::string& name)
{
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // Two UTF-8 bytes carry the upper two and the lower six bits. For 0xE9 that is 0xC0 |
            // 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::optional<std::string> FromLatin(const std::string& text)
{
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Code points 128 to 255 begin with 0xC2 or 0xC3 in UTF-8. Another lead byte means a code
        // point past 255, and a lead byte at the very end has no partner; both give nothing.
        if (byte < 0x80) {
            name += text[i];
        } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < text.size()) {
            // Undoes the split: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9. The index moves on here,
            // so the loop does not see the second byte again.
            name += static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
        } else {
            return std::nullopt;
        }
    }
    return name;
}

// Parses and checks the manifest's text. It holds nothing but the package's path, for messages;
// each helper returns a checked value or throws through Fail.
class ManifestReader {
public:
    explicit ManifestReader(std::string packagePath) : path_(std::move(packagePath)) {}

    [[noreturn]] void Fail(const std::string& what) const { throw XpacError(path_ + ": " + what); }

    ModManifest Read(const std::string& text) const
    {
        Json json;
        // The library's exception is turned into an XpacError, so callers meet one kind of
        // failure, with the path in it.
        try {
            json = Json::parse(text);
        } catch (const Json::exception&) {
            Fail("the manifest is not JSON");
        }
        if (!json.is_object())
            Fail("the manifest is not a JSON object");
        ModManifest manifest;
        // The format is settled before the other fields are read, so a package of another format
        // is refused for that and not for a field it may write differently.
        manifest.format = Integer(json, "format", 1, 1000);
        if (manifest.format != kModFormat)
            Fail("the manifest is of format " + std::to_string(manifest.format) + "; this xpac reads format " +
                 std::to_string(kModFormat));
        manifest.info = {Text(json, "name"), Text(json, "version"), Text(json, "author"), Text(json, "description")};
        manifest.targetFile = Text(json, "target");
        const std::string order = Text(json, "byteOrder");
        if (order != "big" && order != "little")
            Fail("the manifest's byteOrder is neither big nor little");
        manifest.byteOrder = order == "big" ? XpacByteOrder::BigEndian : XpacByteOrder::LittleEndian;
        const auto entries = json.find("entries");
        if (entries == json.end() || !entries->is_array())
            Fail("the manifest has no list of entries");
        // Checked before the loop, so an overlong list is refused before entries are built from
        // it.
        if (entries->size() > kMaxHeldEntries)
            Fail("the manifest names more entries than an archive holds");
        // One hash may have one action only; the insertion reports a repeat by returning false.
        std::set<std::uint32_t> seen;
        for (const Json& item : *entries) {
            ModEntry entry = Entry(item);
            if (!seen.insert(entry.hash).second)
                Fail("the manifest gives the entry " + FormatHash(entry.hash) + " twice");
            manifest.entries.push_back(std::move(entry));
        }
        return manifest;
    }

private:
    // An absent key reads as empty text and is no error here. Callers that need a value catch the
    // empty text themselves: byteOrder and action match none of their words, and a fingerprint
    // fails its length test.
    std::string Text(const Json& json, const char* key) const
    {
        const auto found = json.find(key);
        if (found == json.end())
            return {};
        if (!found->is_string())
            Fail(std::string("the manifest's ") + key + " is not text");
        const auto bytes = BytesOfLatinText(found->get<std::string>());
        if (!bytes)
            Fail(std::string("the manifest's ") + key + " holds a character no ANSI byte stands for");
        return *bytes;
    }

    std::uint64_t Integer(const Json& json, const char* key, std::uint64_t least, std::uint64_t most) const
    {
        // The tests run left to right, so the value is fetched only once it is known to be an
        // unsigned integer. Negative numbers, fractions and quoted digits are refused by the type
        // test, before the range is looked at.
        const auto found = json.find(key);
        if (found == json.end() || !found->is_number_unsigned() || found->get<std::uint64_t>() < least ||
            found->get<std::uint64_t>() > most)
            Fail(std::string("the manifest's ") + key + " is not a whole number from " + std::to_string(least) +
                 " to " + std::to_string(most));
        return found->get<std::uint64_t>();
    }

    Fingerprint Print(const Json& json, const char* key) const
    {
        const std::string print = Text(json, key);
        // Uppercase digits are refused, because fingerprints are compared as text with the
        // lowercase output of Hex and would not match.
        if (print.size() != 32 || print.find_first_not_of("0123456789abcdef") != std::string::npos)
            Fail(std::string("the manifest's ") + key + " is not 32 hexadecimal digits");
        return print;
    }

    ModEntry Entry(const Json& item) const
    {
        if (!item.is_object())
            Fail("an entry of the manifest is not a JSON object");
        ModEntry entry;
        std::uint32_t hash = 0;
        // The length is tested beside the parsing, so a shorter or longer spelling of the same
        // number does not pass.
        if (!ParseHash(Text(item, "hash"), hash) || Text(item, "hash").size() != 8)
            Fail("an entry of the manifest has no hash of eight hexadecimal digits");
        entry.hash = hash;
        const std::string action = Text(item, "action");
        if (action == "replace")
            entry.action = ModAction::Replace;
        else if (action == "add")
            entry.action = ModAction::Add;
        else if (action == "remove")
            entry.action = ModAction::Remove;
        else
            Fail("the entry " + FormatHash(hash) + " has no action replace, add or remove");
        entry.name = Text(item, "name");
        // A name is optional, but one that is given has to hash to the entry's own hash; otherwise
        // the name shown and the record changed could be two different things.
        if (!entry.name.empty() && (!IsSafeEntryName(entry.name) || StoredHash(entry.name) != hash))
            Fail("the name \"" + entry.name + "\" of the entry " + FormatHash(hash) +
                 " is unsafe as a path or not of that hash");
        // An added entry has no predecessor and so no base fields; a removed one has no new data.
        // A replacement passes both tests and needs all four fields.
        if (entry.action != ModAction::Add) {
            entry.baseSize = Integer(item, "baseSize", 0, kMaxEntrySize);
            entry.base = Print(item, "base");
        }
        if (entry.action != ModAction::Remove) {
            entry.dataSize = Integer(item, "size", 0, kMaxEntrySize);
            entry.data = Print(item, "data");
        }
        const auto withBase = item.find("baseData");
        // Anything but a plain true, an absent key included, counts as no base data and raises no
        // error.
        entry.hasBaseData = withBase != item.end() && withBase->is_boolean() && withBase->get<bool>();
        return entry;
    }

    std::string path_;
};

}  // namespace

// Streams the range through the hash in pieces of at most 1 MiB, so large entries need little
// memory. The result equals FingerprintOfBytes over the same bytes. A range of 2.5 MiB is read as
// 1, 1 and 0.5 MiB.
std::optional<Fingerprint> FingerprintOf(XpacSource& source, std::uint64_t offset, std::uint64_t size)
{
    XXH3_state_t* state = XXH3_createState();
    // Frees the state on each way out, the early return of a short read included.
    const std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> owned(state, XXH3_freeState);
    XXH3_128bits_reset(state);
    // With size 0 the buffer is empty and the loop does not run, leaving the fingerprint of no
    // bytes. With any other size the buffer holds at least one byte, so each round moves on.
    std::vector<char> piece(static_cast<std::size_t>(std::min<std::uint64_t>(size, 1 << 20)));
    for (std::uint64_t done = 0; done < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - done));
        if (source.ReadAt(offset + done, piece.data(), want) != want)
            return std::nullopt;
        XXH3_128bits_update(state, piece.data(), want);
        done += want;
    }
    return Hex(XXH3_128bits_digest(state));
}

Fingerprint FingerprintOfBytes(const std::string& bytes) { return Hex(XXH3_128bits(bytes.data(), bytes.size())); }

// Hashes the folder's name followed by the entry's hash as text. PackageWriter::AddBase stores the
// file under the same text, and the two must stay alike or the base data is not found.
std::uint32_t BaseDataHash(std::uint32_t hash) { return StoredHash(std::string(kModBaseFolder) + FormatHash(hash)); }

std::uint32_t ManifestHash() { return StoredHash(kModManifestName); }

const char* ModActionName(ModAction action)
{
    switch (action) {
    case ModAction::Replace:
        return "replace";
    case ModAction::Add:
        return "add";
    case ModAction::Remove:
        return "remove";
    }
    return "replace";
}


// Fields that do not apply to an action are left out, under the same conditions
// ManifestReader::Entry reads them. An empty name is left out too and reads back as empty.
std::string EncodeManifest(const ModManifest& manifest)
{
    Json entries = Json::array();
    for (const ModEntry& entry : manifest.entries) {
        Json item = {{"hash", FormatHash(entry.hash)}, {"action", ModActionName(entry.action)}};
        if (!entry.name.empty())
            item["name"] = LatinText(entry.name);
        if (entry.action != ModAction::Add) {
            item["baseSize"] = entry.baseSize;
            item["base"] = entry.base;
        }
        if (entry.action != ModAction::Remove) {
            item["size"] = entry.dataSize;
            item["data"] = entry.data;
        }
        if (entry.hasBaseData)
            item["baseData"] = true;
        entries.push_back(std::move(item));
    }
    const Json json = {{"format", manifest.format},
                       {"name", LatinText(manifest.info.name)},
                       {"version", LatinText(manifest.info.version)},
                       {"author", LatinText(manifest.info.author)},
                       {"description", LatinText(manifest.info.description)},
                       {"target", LatinText(manifest.targetFile)},
                       {"byteOrder", manifest.byteOrder == XpacByteOrder::BigEndian ? "big" : "little"},
                       {"entries", std::move(entries)}};
    // dump throws on text that is not valid UTF-8, which is why names and the other free text pass
    // through LatinText first.
    return json.dump(1) + "\n";
}

std::string LatinText(const std::string& bytes) { return ToLatin(bytes); }

std::optional<std::string> BytesOfLatinText(const std::string& text) { return FromLatin(text); }

std::unordered_map<std::uint32_t, XpacEntry> FirstRecords(const ArchiveTable& table)
{
    std::unordered_map<std::uint32_t, XpacEntry> first;
    first.reserve(table.entries.size());
    // emplace leaves an existing key alone, so a later record of the same hash is dropped and the
    // map may end up smaller than the table.
    for (const XpacEntry& entry : table.entries)
        first.emplace(entry.nameHash, entry);
    return first;
}

// Members are set up in the order they are declared, so the stamp is taken before the reader opens
// the file.
ModPackage::ModPackage(const std::string& path)
    : path_(path), stamp_(platform::StampOf(path)), reader_(std::make_unique<ArchiveReader>(path))
{
    const ManifestReader check(path);
    const auto table = reader_->ReadTable(TableUse::Rewriting);
    if (!table)
        check.Fail("not a mod package: it is no XPAC archive");
    records_ = FirstRecords(*table);
    // FirstRecords drops repeats, so a smaller map means that two records share a hash.
    if (records_.size() != table->entries.size())
        check.Fail("the package holds two records of one hash");
    const auto manifestRecord = records_.find(ManifestHash());
    if (manifestRecord == records_.end())
        check.Fail("not a mod package: it has no manifest");
    // Tested ahead of ReadSmall, which returns nothing both for too large an entry and for a short
    // read. After this, nothing can only mean the short read.
    if (manifestRecord->second.dataSize > kMaxManifestSize)
        check.Fail("the manifest is larger than a manifest can be");
    const auto text = ReadSmall(*reader_, manifestRecord->second, kMaxManifestSize);
    if (!text)
        check.Fail("the manifest runs past the end of the package");
    manifest_ = check.Read(*text);
    // The reserved hashes are gathered in a pass of their own, since an entry early in the list
    // may collide with the base data of a later one.
    std::set<std::uint32_t> reserved = {ManifestHash()};
    for (const ModEntry& entry : manifest_.entries)
        if (entry.hasBaseData)
            reserved.insert(BaseDataHash(entry.hash));
    // Collects the hash of each record the manifest accounts for, to find leftovers at the end.
    std::set<std::uint32_t> named = {ManifestHash()};
    for (const ModEntry& entry : manifest_.entries) {
        if (reserved.count(entry.hash) != 0)
            check.Fail("the entry " + FormatHash(entry.hash) + " lies under a name the package reserves");
        if (entry.action != ModAction::Remove) {
            const auto record = records_.find(entry.hash);
            if (record == records_.end())
                check.Fail("the manifest names the entry " + FormatHash(entry.hash) + " but the package lacks it");
            // Sizes are compared first, which spares reading data that cannot match. A short read
            // gives an empty optional, which equals no fingerprint and so fails as well.
            if (record->second.dataSize != entry.dataSize ||
                FingerprintOf(*reader_, record->second.dataOffset, record->second.dataSize) != entry.data)
                check.Fail("the data of the entry " + FormatHash(entry.hash) + " does not match its fingerprint");
            named.insert(entry.hash);
        }
        if (entry.hasBaseData) {
            const auto base = BaseRecord(entry.hash);
            // An added entry replaces nothing, so base data for it is refused. The test for a
            // found record has to come before its fields are used.
            if (entry.action == ModAction::Add || !base || base->dataSize != entry.baseSize ||
                FingerprintOf(*reader_, base->dataOffset, base->dataSize) != entry.base)
                check.Fail("the base data of the entry " + FormatHash(entry.hash) + " does not match its fingerprint");
            named.insert(BaseDataHash(entry.hash));
        }
    }
    // The opposite direction: each record must be named. Data stored under the hash of a removed
    // entry fails here too, as removals put no data hash into the set.
    for (const auto& [hash, record] : records_)
        if (named.count(hash) == 0)
            check.Fail("the package holds the entry " + FormatHash(hash) + ", which its manifest does not name");
}

std::optional<XpacEntry> ModPackage::BaseRecord(std::uint32_t hash) const
{
    // Looks under the hash derived for base data, not under the entry's own. Nothing is the normal
    // answer for a package made without base data.
    const auto found = records_.find(BaseDataHash(hash));
    if (found == records_.end())
        return std::nullopt;
    return found->second;
}

// Copies through a buffer of at most 1 MiB. Size 0 still creates the file and leaves it empty.
void CopyToFile(XpacSource& source, std::uint64_t offset, std::uint64_t size, const std::string& path)
{
    platform::File file = platform::File::Create(path);
    std::vector<char> piece(static_cast<std::size_t>(std::min<std::uint64_t>(size, 1 << 20)));
    for (std::uint64_t done = 0; done < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - done));
        if (source.ReadAt(offset + done, piece.data(), want) != want)
            throw XpacError(kStreamReadError);
        if (file.Write(piece.data(), want) != want)
            throw file.WriteFailure();
        done += want;
    }
}

std::optional<std::string> ReadSmall(XpacSource& source, const XpacEntry& entry, std::uint64_t maxSize)
{
    // The limit is tested before the string is allocated, so a huge size in a record costs no
    // memory.
    if (entry.dataSize > maxSize)
        return std::nullopt;
    std::string bytes(entry.dataSize, '\0');
    if (source.ReadAt(entry.dataOffset, bytes.data(), bytes.size()) != bytes.size())
        return std::nullopt;
    return bytes;
}

// Opens the package in full, so all its checks run, and copies the manifest out before the
// temporary package goes.
ModManifest ReadModManifest(const std::string& packagePath) { return ModPackage(packagePath).Manifest(); }

}  // namespace brv
