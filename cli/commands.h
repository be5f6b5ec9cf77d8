#pragma once

// Each xpac command registers itself on the application and runs from the
// callback CLI11 gives it. A command reports failure by throwing XpacError
// (exit 1) or UsageError (exit 2).

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "xpac/archive_reader.h"
#include "xpac/left_overs.h"
#include "xpac/name_base.h"
#include "xpac/name_evidence.h"
#include "xpac/xpac_error.h"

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
void AddCompactCommand(CLI::App& app);
void AddCatCommand(CLI::App& app);
void AddModCommand(CLI::App& app);
void AddMountCommand(CLI::App& app);
void AddNamesCommand(CLI::App& app);

// Names on standard error what a run that did not finish left beside an
// archive, as the writers (pack, update, compact) deal with it.
void TellOfLeftOver(const brv::LeftOverFile& leftOver);
// The longest --wait: a day. A writer that holds an archive longer is stuck,
// and a script that means to wait for ever can loop.
inline constexpr int kMaxWaitSeconds = 86400;
// Adds --wait SECONDS to a command: every command that waits for another
// program's lock on an archive takes it so. SECONDS is digits with at most
// one point (30, 2.5), from 0 to kMaxWaitSeconds; anything else is a usage
// error naming it.
// reader: for a command that only reads, whose wait is brv::kDefaultReaderWaitSeconds
// when not given.
void AddWaitOption(CLI::App& command, double& waitSeconds, bool reader = false);

// The helpers the commands share, in common.cpp.

// "<path>: Invalid XPAC archive!": what the commands say of a file that is
// no archive.
std::string InvalidArchiveMessage(const std::string& archivePath);
// What xpac prints of a failure: its message, and the system's reason after
// it where the failure carries one ("Stream write error. No space left on
// device").
std::string FailureText(const brv::XpacError& error);
// The entry table of the archive at path; an archive with a wrong signature
// throws XpacError.
brv::ArchiveTable ReadArchiveOrFail(const std::string& path);
// Runs read, which reads the archive at path; a failure whose text does not
// name a file ("Stream read error") is thrown again with path in front:
// "<archive>: Stream read error". path may name more after the archive, as
// cat names the entry: "<archive>: "<entry>": Stream read error".
void NamingArchive(const std::string& path, const std::function<void()>& read);
// A HASH argument: 1 to 8 hexadecimal digits, "0x" allowed before them.
// Anything else is a UsageError.
std::uint32_t ParseHashArgument(const std::string& argument);

// An entry's NAME|HASH as a user gives it: '/' separates folders as '\\' does,
// since a shell takes an unquoted '\\' away.
std::string EntryArgument(std::string argument);

inline constexpr const char* kNamesOptionText =
    "names list, may be given more than once: the first list that has a hash names it "
    "(default: Projects/FileNames.list beside xpac)";
// Adds --names FILE to a command, as often as the user gives it; the list
// beside the program when not given.
void AddNamesOption(CLI::App& command, std::vector<std::string>& namesPaths,
                    const std::string& description = kNamesOptionText);
// Loads the base from the lists in order, or from the list beside the program.
void LoadBase(brv::NameBase& base, const std::vector<std::string>& namesPaths);

// The lists LoadBase reads for these --names.
std::vector<std::string> NamesListPaths(const std::vector<std::string>& namesPaths);
// In cmd_names.cpp: the grades of the base's names from the evidence beside
// its lists; a damaged evidence file is named on standard error, its names
// Listed.
brv::NameGrades LoadGrades(const brv::NameBase& base, const std::vector<std::string>& namesPaths);

}  // namespace xpac
