#include <iostream>

#include "commands.h"
#include "xpac/hash_text.h"
#include "xpac/left_overs.h"
#include "xpac/xpac_error.h"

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

std::string InvalidArchiveMessage(const std::string& archivePath) { return archivePath + ": Invalid XPAC archive!"; }

brv::ArchiveTable ReadArchiveOrFail(const std::string& path)
{
    std::optional<brv::ArchiveTable> table = brv::ReadArchiveTable(path);
    if (!table)
        throw brv::XpacError(InvalidArchiveMessage(path));
    return std::move(*table);
}

std::uint32_t ParseHashArgument(const std::string& argument)
{
    std::string digits = argument;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.erase(0, 2);
    std::uint32_t hash = 0;
    if (!brv::ParseHash(digits, hash))
        throw UsageError("not a hash (1 to 8 hexadecimal digits): \"" + argument + "\"");
    return hash;
}

void TellOfLeftOver(const brv::LeftOverFile& leftOver)
{
    if (leftOver.rolledBack)
        std::cerr << "xpac: rolled the archive back with \"" + leftOver.path +
                         "\", left by a run that did not finish\n"
                  << std::flush;
    else if (leftOver.removed)
        std::cerr << "xpac: removed \"" + leftOver.path + "\", left by a run that did not finish\n" << std::flush;
    else
        std::cerr << "xpac: \"" + leftOver.path + "\" was left by a run that did not finish and cannot be removed\n"
                  << std::flush;
}

void AddWaitOption(CLI::App& command, double& waitSeconds)
{
    command.add_option("--wait", waitSeconds, "wait up to SECONDS for another program writing the archive to finish")
        ->type_name("SECONDS")
        ->check(CLI::NonNegativeNumber);
}

}  // namespace xpac
