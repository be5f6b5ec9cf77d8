#include <iostream>
#include <new>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "console.h"
#include "xpac/xpac_error.h"
#include "xpac_version.h"

namespace {

int Fail(const std::string& message, int code)
{
    std::cout.flush();
    std::cerr << "xpac: " << message << '\n';
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    xpac::UseBinaryStandardStreams();
    xpac::ReportFileSizeLimitAsWriteError();
    std::ios::sync_with_stdio(false);
    xpac::ShowAnsiTextInConsoles();

    CLI::App app{"xpac: list, extract and hash the files of Brevanta 3 XPAC archives", "xpac"};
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
    xpac::AddCatCommand(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return 2;
    } catch (const xpac::ReportedFailure&) {
        std::cout.flush();
        return 1;
    } catch (const xpac::UsageError& error) {
        return Fail(error.what(), 2);
    } catch (const brv::XpacError& error) {
        return Fail(error.what(), 1);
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
