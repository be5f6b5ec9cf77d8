/*
 * Turns what a user types into an entry name and matches it to entries by hash. The hashing
 * functions and NameRefusal all go through TypedName, so either slash gives the same result.
 */
#include "typed_name.h"

#include <algorithm>

#include "brv_hash.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"

namespace explorer {

std::string TypedName(const std::string& typed)
{
    std::string name = typed;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::uint32_t TypedNameHash(const std::string& typed) { return brv::StoredHash(TypedName(typed)); }

std::uint32_t ListedHash(const std::string& typed) { return brv_hash(TypedName(typed).c_str()); }

std::string NameRefusal(std::uint32_t hash, const std::string& typed)
{
    const std::string name = TypedName(typed);
    const std::uint32_t typedHash = ListedHash(typed);
    // The hash is compared first, so a name that fails both checks is refused for its hash.
    if (typedHash != hash)
        return "\"" + typed + "\" hashes to " + brv::FormatHash(typedHash) + ", not to the entry's " +
               brv::FormatHash(hash);
    if (!brv::IsWritableName(name, hash))
        return "\"" + typed + "\" cannot be used as a path, so it names no entry";
    return {};
}

std::size_t FindTyped(const ArchiveModel& model, const std::string& typed)
{
    if (typed.empty())
        return model.Count();
    const std::size_t named = model.Find(TypedNameHash(typed));
    std::uint32_t hash = 0;
    // The name wins: eight hexadecimal digits are read as a hash only when no entry has them as
    // its name. Otherwise named is returned, which is past the last entry when nothing was found.
    if (named < model.Count() || typed.size() != 8 || !brv::ParseHash(typed, hash))
        return named;
    return model.Find(hash);
}

}  // namespace explorer
