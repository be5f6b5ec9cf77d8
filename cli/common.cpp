/*
 * Turns argument text into values or a usage error, picks the names lists to load, and words
 * failures and left-over files for the user. NamingArchive wraps archive reads: it returns
 * nothing, so the caller's lambda stores its result in a variable outside, as ReadArchiveOrFail
 * does with its table. The helpers keep no state between calls.
 */
#include <algorithm>
#include <charconv>
#include <iostream>
#include <optional>

#include "commands.h"
#include "xpac/hash_text.h"
#include "xpac/left_overs.h"
#include "xpac/xpac_error.h"

namespace xpac {

void AddNamesOption(CLI::App& command, std::vector<std::string>& namesPaths, const std::string& description)
{
    // One list per --names, so the archive that follows is never taken for a list.
    command.add_option("--names", namesPaths, description)->type_name("FILE")->allow_extra_args(false);
}

std::vector<std::string> NamesListPaths(const std::vector<std::string>& namesPaths)
{
    return namesPaths.empty() ? std::vector<std::string>{brv::DefaultNamesListPath()} : namesPaths;
}

void LoadBase(brv::NameBase& base, const std::vector<std::string>& namesPaths)
{
    base.LoadNameBases(NamesListPaths(namesPaths));
}

std::string InvalidArchiveMessage(const std::string& archivePath) { return archivePath + ": Invalid XPAC archive!"; }

std::string FailureText(const brv::XpacError& error)
{
    // The brackets make ". " + Reason() a std::string first; what() is a plain pointer, and two of
    // those cannot be added.
    return error.Reason().empty() ? std::string(error.what()) : error.what() + (". " + error.Reason());
}

void NamingArchive(const std::string& path, const std::function<void()>& read)
{
    try {
        read();
    } catch (const brv::XpacError& error) {
        // Compares the whole text, so a message already given a path no longer matches and nested
        // calls put only one path in front. Other XpacErrors go on as the same object, Reason()
        // included.
        if (std::string(error.what()) != brv::kStreamReadError)
            throw;
        throw brv::XpacError(path + ": " + error.what());
    }
}

brv::ArchiveTable ReadArchiveOrFail(const std::string& path)
{
    std::optional<brv::ArchiveTable> table;
    NamingArchive(path, [&] { table = brv::ArchiveReader(path).ReadTable(); });
    if (!table)
        throw brv::XpacError(InvalidArchiveMessage(path));
    return std::move(*table);
}

std::string EntryArgument(std::string argument)
{
    // '/' is never the second byte of a double-byte character.
    std::replace(argument.begin(), argument.end(), '/', '\\');
    return argument;
}

std::uint32_t ParseHashArgument(const std::string& argument)
{
    std::string digits = argument;
    // "0x1F" becomes "1F"; a bare "0x" is too short to be stripped, so its x reaches ParseHash
    // rather than an empty string.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.erase(0, 2);
    std::uint32_t hash = 0;
    if (!brv::ParseHash(digits, hash))
        throw UsageError("not a hash (1 to 8 hexadecimal digits): \"" + argument + "\"");
    return hash;
}

void TellOfLeftOver(const brv::LeftOverFile& leftOver)
{
    if (!leftOver.keptAs.empty())
        std::cerr << "xpac: kept \"" + leftOver.path + "\" aside as \"" + leftOver.keptAs +
                         "\": it is no rollback journal of the archive as it stands\n"
                  << std::flush;
    else if (leftOver.rolledBack)
        std::cerr << "xpac: rolled the archive back with \"" + leftOver.path +
                         "\", left by a run that did not finish\n"
                  << std::flush;
    else if (leftOver.removed)
        std::cerr << "xpac: removed \"" + leftOver.path + "\", left by a run that did not finish\n" << std::flush;
    else
        std::cerr << "xpac: \"" + leftOver.path + "\" was left by a run that did not finish and cannot be removed\n"
                  << std::flush;
}

namespace {

std::optional<double> ParseWaitSeconds(const std::string& text)
{
    // Digits with at most one point: no sign, exponent, "nan" or "inf", which
    // a number parser would take and a wait could not.
    const bool digits = std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    // all_of is true of an empty text, so the test for a digit is what refuses an empty argument,
    // and a lone point too.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    if (!digits || !plain || std::count(text.begin(), text.end(), '.') > 1)
        return std::nullopt;
    double seconds = 0;
    // Hundreds of digits are out of a double's range, which leaves seconds 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // 86400 passes and 86400.5 does not; the error test is what stops an out-of-range number from
    // passing as 0.
    if (error != std::errc() || end != text.data() + text.size() || seconds > kMaxWaitSeconds)
        return std::nullopt;
    return seconds;
}

}  // namespace

// reader changes only the help text: the caller must have put its default in waitSeconds, which
// stays as it is when --wait is absent.
void AddWaitOption(CLI::App& command, double& waitSeconds, bool reader)
{
    // An empty string tells the parser the text is good, and any other string is the error it
    // shows; the parsed number is dropped here, as the parser converts the text itself.
    const auto check = [](const std::string& text) {
        return ParseWaitSeconds(text) ? std::string()
                                      : "not a number of seconds from 0 to " + std::to_string(kMaxWaitSeconds) +
                                            ": \"" + text + "\"";
    };
    command
        .add_option("--wait", waitSeconds,
                    "wait up to SECONDS (0 to " + std::to_string(kMaxWaitSeconds) + ", such as 30 or 2.5" +
                        (reader ? "; 2 when not given" : "") + ") for another program writing the archive to finish")
        ->type_name("SECONDS")
        ->check(CLI::Validator(check, ""));
}

}  // namespace xpac
