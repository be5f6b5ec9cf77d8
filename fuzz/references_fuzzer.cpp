// Name recovery over hostile entry data: the fuzzer's bytes become the data
// of two entries of an archive, one whose name the list knows and one it
// does not, and every strategy runs on them, the scan of the entries' data
// for references among them. Whatever the bytes, each name found hashes to
// the hash it is offered for, a name the scan read holds only the
// characters that file names use, and no name whose data contradicts it is
// accepted.
//
// Input: the first byte times 8 is the length of the named entry's data (cut
// to what there is), the rest is the other entry's.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "fuzz_support.h"
#include "xpac/name_recovery.h"
#include "xpac/name_guess.h"

namespace {

constexpr std::uint32_t kUnnamedHash = 0x0BADF00D;

const std::vector<std::string_view>& KnownNames()
{
    // Top folders, an extension with a partner, and the named entry's folder.
    static const std::vector<std::string_view> names = {"levels\\l.mdl", "art\\a.dds", "art\\a.tga",
                                                        "art\\b.dds",    "art\\b.tga", "scripts\\main.lua"};
    return names;
}

// The entries' hashes, and names a reference could make in each form.
const brv::TargetSet& Targets()
{
    static const brv::TargetSet targets = [] {
        std::vector<std::uint32_t> hashes = {brv_hash("levels\\l.mdl"), kUnnamedHash};
        for (const char* name :
             {"art\\c.dds", "art\\c.tga", "levels\\c.tga", "c.lua", "scripts\\c.lua", "levels\\x\\y.dds"})
            hashes.push_back(brv_hash(name));
        return brv::TargetSet(hashes);
    }();
    return targets;
}

bool IsFileNameText(std::string_view name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = std::min<std::size_t>(std::size_t{data[0]} * 8, rest.size());
    const std::string archive = (fuzz::ScratchFolder() / "references.xpac").string();
    const std::string bytes = test::ArchiveBuilder()
                                  .Add("levels\\l.mdl", std::string(rest.substr(0, split)))
                                  .Add(kUnnamedHash, std::string(rest.substr(split)))
                                  .Bytes();
    fuzz::WriteBytes(archive, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());

    brv::RecoveryOptions options;
    options.archives = {archive};
    options.threads = 1;
    options.nameOf = [](std::uint32_t hash) -> std::optional<std::string_view> {
        if (hash == brv_hash("levels\\l.mdl"))
            return "levels\\l.mdl";
        return std::nullopt;
    };
    const brv::RecoveryResult result = brv::RecoverNames(KnownNames(), Targets(), options);
    for (const brv::RecoveredName& found : result.names) {
        fuzz::Check(brv_hash(found.name.c_str()) == found.hash, "a name found for a hash it does not have");
        if (found.strategy == brv::RecoveryStrategy::References)
            fuzz::Check(IsFileNameText(found.name), "a reference holds a character file names do not use");
        fuzz::Check(!(found.accepted && found.contradicted), "a name its data contradicts was accepted");
    }
    return 0;
}
