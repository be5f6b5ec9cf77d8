#pragma once

// Each xpac command registers itself on the application and runs from the
// callback CLI11 gives it. A command reports failure by throwing XpacError
// (exit 1) or UsageError (exit 2).

#include <stdexcept>
#include <string>

#include <CLI/CLI.hpp>

#include "xpac/archive_table.h"
#include "xpac/left_overs.h"
#include "xpac/name_base.h"

namespace xpac {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure the command has already told of on standard error: xpac exits 1
// and adds nothing.
class ReportedFailure {};

void AddHashCommand(CLI::App& app);
void AddResolveCommand(CLI::App& app);
void AddListCommand(CLI::App& app);
void AddExtractCommand(CLI::App& app);
void AddPackCommand(CLI::App& app);
void AddUnknownCommand(CLI::App& app);
void AddCheckNamesCommand(CLI::App& app);
void AddGuessCommand(CLI::App& app);
void AddDiffCommand(CLI::App& app);
void AddUpdateCommand(CLI::App& app);
void AddCatCommand(CLI::App& app);

// Names on standard error what a run that did not finish left beside an
// archive, as pack and update deal with it.
void TellOfLeftOver(const brv::LeftOverFile& leftOver);
// Adds --wait SECONDS to a command that writes an archive.
void AddWaitOption(CLI::App& command, double& waitSeconds);

// The helpers the commands share, in common.cpp.

// "<path>: Invalid XPAC archive!": what the commands say of a file that is
// no archive.
std::string InvalidArchiveMessage(const std::string& archivePath);
// The entry table of the archive at path; an archive with a wrong signature
// throws XpacError.
brv::ArchiveTable ReadArchiveOrFail(const std::string& path);
// A HASH argument: 1 to 8 hexadecimal digits, "0x" allowed before them.
// Anything else is a UsageError.
std::uint32_t ParseHashArgument(const std::string& argument);

// Adds --names FILE to a command; the list beside the program when not given.
void AddNamesOption(CLI::App& command, std::string& namesPath);
// Loads the base from namesPath, or from the list beside the program.
void LoadBase(brv::NameBase& base, const std::string& namesPath);

}  // namespace xpac
