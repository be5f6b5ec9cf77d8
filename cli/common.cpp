#include "commands.h"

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

}  // namespace xpac
