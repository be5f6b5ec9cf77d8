#include "names_lists.h"

#include <memory>

NamesLists::Lists NamesLists::Of(bool withMain, const std::string& added) const
{
    Lists lists{withMain, added, {}};
    if (withMain)
        lists.paths.push_back(mainPath_);
    if (!added.empty())
        lists.paths.push_back(added);
    return lists;
}

explorer::SharedNames NamesLists::Load(const Lists& lists, std::stop_token stop)
{
    auto base = std::make_shared<brv::NameBase>();
    // Told after each name hashed: a stop asked ends the load there.
    base->LoadNameBases(lists.paths, [&stop] {
        if (stop.stop_requested())
            throw toolkit::JobStopped{};
    });
    return base;
}

void NamesLists::Take(const Lists& lists, explorer::SharedNames base)
{
    mainLoaded_ = lists.withMain;
    added_ = lists.added;
    current_ = std::move(base);
}

std::vector<std::string> NamesLists::Paths() const
{
    std::vector<std::string> paths{mainPath_};
    if (!added_.empty())
        paths.push_back(added_);
    return paths;
}
