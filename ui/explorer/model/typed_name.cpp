#include "typed_name.h"

#include <algorithm>

#include "xpac/entry_name.h"
#include "xpac/hash_text.h"

namespace explorer {

std::uint32_t TypedNameHash(const std::string& typed)
{
    std::string name = typed;
    std::replace(name.begin(), name.end(), '/', '\\');
    return brv::StoredHash(name);
}

std::size_t FindTyped(const ArchiveModel& model, const std::string& typed)
{
    if (typed.empty())
        return model.Count();
    const std::size_t named = model.Find(TypedNameHash(typed));
    std::uint32_t hash = 0;
    if (named < model.Count() || typed.size() != 8 || !brv::ParseHash(typed, hash))
        return named;
    return model.Find(hash);
}

}  // namespace explorer
