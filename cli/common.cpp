#include <cstdio>

#include "commands.h"
#include "pending_archive.h"

namespace xpac {

void AddNamesOption(CLI::App& command, std::string& namesPath)
{
    command.add_option("--names", namesPath, "names list (default: Projects/FileNames.list beside xpac)")
        ->type_name("FILE");
}

void LoadBase(brv::NameBase& base, const std::string& namesPath)
{
    if (namesPath.empty())
        base.LoadNameBase();
    else
        base.LoadNameBase(namesPath);
}

void ReportLeftOverFiles(const std::string& target)
{
    for (const brv::LeftOverFile& leftOver : brv::RemoveLeftOverFiles(target)) {
        if (leftOver.removed)
            std::fprintf(stderr, "xpac: removed \"%s\", left by a run that did not finish\n", leftOver.path.c_str());
        else
            std::fprintf(stderr, "xpac: \"%s\" was left by a run that did not finish and cannot be removed\n",
                         leftOver.path.c_str());
    }
}

}  // namespace xpac
