#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "xpac/xpac_error.h"
#include "xpac_version.h"

namespace {

// What the overview says of each command; `xpac COMMAND --help` has the rest.
const std::map<std::string, std::string> kSummaries = {
    {"hash", "print the name hash of each TEXT, or of each line of standard input"},
    {"resolve", "print the name that the names list gives each HASH"},
    {"list", "print the table of an archive: name, offset and size of each entry"},
    {"extract", "write the entries of archives to folders named after them"},
    {"pack", "write an archive of the files under a folder"},
    {"unknown", "list the hashes of archives that the names list does not resolve"},
    {"check-names", "report repeated, clashing and unsafe lines of a names list"},
    {"guess", "find names for unknown hashes"},
    {"diff", "entries added, changed and removed between two versions of an archive"},
    {"update", "put changed and new files into an archive, keeping everything else"},
    {"compact", "rewrite an archive without the bytes that no entry's data holds"},
    {"cat", "write the data of entries of an archive to standard output"},
    {"names", "grade, merge and show names lists with their evidence"},
    {"mount", "show archives as a read-only folder, without unpacking them (Linux)"},
};

// One line a command in the overview, where the commands' own help gives a
// paragraph each.
class OverviewFormatter : public CLI::Formatter {
public:
    std::string make_subcommand(const CLI::App* command) const override
    {
        std::stringstream out;
        const auto summary = kSummaries.find(command->get_name());
        CLI::detail::format_help(out, command->get_name(),
                                 summary != kSummaries.end() ? summary->second : command->get_description(),
                                 column_width_);
        return out.str();
    }
};

int Fail(const std::string& message, int code)
{
    std::cout.flush();
    std::cerr << "xpac: " << message << '\n';
    return code;
}

constexpr const char* kCommandsHint = "; xpac --help lists the commands";

// The command a user meant, when the first argument is one xpac does not
// have: CLI11 would say only that a command is missing.
std::optional<std::string> UnknownCommand(const CLI::App& app, int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-')
        return std::nullopt;
    const std::string name = argv[1];
    if (!app.get_subcommands([&](const CLI::App* command) { return command->check_name(name); }).empty())
        return std::nullopt;
    return name;
}

// CLI11's texts in the form of xpac's own usage errors: the command they
// concern, then what is wrong, then where the help is.
std::string UsageText(const CLI::App& app, const CLI::ParseError& error)
{
    const std::vector<CLI::App*> commands = app.get_subcommands();
    if (commands.empty()) {
        // CLI11 tells a missing command before an option it does not know.
        const std::vector<std::string> extra = app.remaining();
        if (dynamic_cast<const CLI::RequiredError*>(&error) == nullptr)
            return error.what() + std::string("; xpac --help tells more");
        if (!extra.empty())
            return CLI::ExtrasError(extra).what() + std::string(kCommandsHint);
        return std::string("no command given") + kCommandsHint;
    }
    const std::string& command = commands.back()->get_name();
    return command + ": " + error.what() + "; xpac " + command + " --help tells more";
}

}  // namespace

int main(int argc, char** argv)
{
    xpac::UseBinaryStandardStreams();
    xpac::ReportFileSizeLimitAsWriteError();
    std::ios::sync_with_stdio(false);
    xpac::ShowAnsiTextInConsoles();

    CLI::App app{"xpac: unpack, pack, change and name the files of Brevanta 3 XPAC archives", "xpac"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("xpac ") + xpac::kVersion);
    xpac::AddHashCommand(app);
    xpac::AddResolveCommand(app);
    xpac::AddListCommand(app);
    xpac::AddExtractCommand(app);
    xpac::AddPackCommand(app);
    xpac::AddUnknownCommand(app);
    xpac::AddCheckNamesCommand(app);
    xpac::AddGuessCommand(app);
    xpac::AddDiffCommand(app);
    xpac::AddUpdateCommand(app);
    xpac::AddCompactCommand(app);
    xpac::AddCatCommand(app);
    xpac::AddModCommand(app);
    xpac::AddMountCommand(app);
    xpac::AddNamesCommand(app);
    // Set after the commands are made, so their own help keeps the default.
    auto overview = std::make_shared<OverviewFormatter>();
    overview->column_width(15);
    app.formatter(overview);
    app.footer("xpac COMMAND --help tells more of each command.");

    // Before anything is opened: such an argument could name another file.
    if (const auto unheld = xpac::ArgumentTheCodePageCannotHold())
        return Fail("\"" + unheld->shown + "\": the ANSI code page (" + std::to_string(unheld->codePage) +
                        ") cannot hold the characters shown as ?; Windows would pass look-alikes, which could name "
                        "another file",
                    2);
    if (const auto unknown = UnknownCommand(app, argc, argv))
        return Fail("unknown command \"" + *unknown + "\"" + kCommandsHint, 2);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        return Fail(UsageText(app, error), 2);
    } catch (const xpac::ReportedFailure&) {
        std::cout.flush();
        return 1;
    } catch (const xpac::UsageError& error) {
        return Fail(error.what(), 2);
    } catch (const brv::XpacError& error) {
        return Fail(xpac::FailureText(error), 1);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory", 1);
    } catch (const std::exception&) {
        // A library's own text ("vector::reserve", "basic_filebuf::...") tells
        // a user nothing; every failure they can act on is an XpacError.
        return Fail("internal error", 1);
    }
    std::cout.flush();
    return std::cout ? 0 : Fail("cannot write to standard output", 1);
}
