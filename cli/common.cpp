#include <iostream>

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
            std::cerr << "xpac: removed \"" + leftOver.path + "\", left by a run that did not finish\n" << std::flush;
        else
            std::cerr << "xpac: \"" + leftOver.path + "\" was left by a run that did not finish and cannot be removed\n"
                      << std::flush;
    }
}

}  // namespace xpac
