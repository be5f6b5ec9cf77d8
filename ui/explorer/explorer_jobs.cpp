#include "explorer_jobs.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "toolkit/application.h"
#include "xpac/pack.h"
#include "xpac/system_files.h"
#include "xpac/xpac_error.h"

namespace {

constexpr LPARAM kWhole = 1000;
// Of a Save or Compact's bar, the share of the writing; the reading follows.
constexpr LPARAM kWritingShare = 900;

// Thousandths of a step told as the share from..from + span of the bar.
LPARAM Scaled(std::uint64_t done, std::uint64_t whole, LPARAM from, LPARAM span)
{
    return from + static_cast<LPARAM>(whole == 0 ? span : std::min(done, whole) * span / whole);
}

// How an opening goes: a stop ends it, unless it reads what was just
// written, which the window must show whatever comes.
struct Reading {
    LPARAM from = 0;
    bool stoppable = true;
};

explorer::OpenProgress Told(toolkit::JobProgress& progress, Reading reading)
{
    return [&progress, reading](unsigned thousandths) {
        if (reading.stoppable)
            progress.ThrowIfStopped();
        progress.Report(Scaled(thousandths, kWhole, reading.from, kWhole - reading.from));
    };
}

void OpenWaiting(explorer::ArchiveModel& model, const std::string& path, explorer::SharedNames names,
                 toolkit::JobProgress& progress, Reading reading = {})
{
    const std::stop_token stop = reading.stoppable ? progress.StopToken() : std::stop_token();
    try {
        model.Open(path, names, Told(progress, reading), {brv::kDefaultReaderWaitSeconds, stop});
    } catch (const brv::XpacError& failure) {
        if (failure.Kind() != brv::ErrorKind::AnotherWriter)
            throw;
        progress.Report(kWaitingForWriter);
        model.Open(path, std::move(names), Told(progress, reading), {kWriterWaitSeconds, stop});
    }
}

// The writing told on the bar, and stopped by Cancel where the engine can
// stop it (a new archive written beside).
brv::WriteWatch Watch(toolkit::JobProgress& progress)
{
    return {[&progress](std::uint64_t done, std::uint64_t whole) {
                progress.Report(Scaled(done, whole, 0, kWritingShare));
            },
            progress.StopToken()};
}

// Puts the added files' names into the list, so the archive written shows
// them under their names; a list that cannot take them is told, and the
// archive stays written.
explorer::SharedNames AddNames(const SaveRequest& request, WrittenArchive& written)
{
    if (request.newNames.empty() || request.namesList.empty())
        return request.names;
    try {
        const std::string& archive = request.options.outputPath.empty() ? request.archivePath : request.options.outputPath;
        written.namesAdded = AppendNamesGivenByPerson(request.namesList, request.newNames, archive).added;
    } catch (const brv::XpacError& failure) {
        written.namesFailure = failure.what();
        return request.names;
    }
    if (written.namesAdded == 0)
        return request.names;
    written.lists = request.lists;
    // Cancel comes too late here: the archive is written, its names go in too.
    written.graded = GradeNames(NamesLists::Load(request.lists, {}), request.lists.paths);
    return written.graded.base;
}

// True when the failure's text names one of the archives: a file the user
// picked may be held open too.
bool NamesOneOf(const brv::XpacError& failure, const std::vector<std::string>& archives)
{
    const std::string message = failure.what();
    for (const std::string& archive : archives)
        if (!archive.empty() && (message.find("\"" + brv::FullPath(archive) + "\"") != std::string::npos ||
                                 message.rfind(archive + ":", 0) == 0))
            return true;
    return false;
}

}  // namespace

ExplorerWork::Task OpenTask(std::string path, explorer::SharedNames names, std::shared_ptr<explorer::ArchiveModel> opened)
{
    return [path = std::move(path), names = std::move(names), opened = std::move(opened)](toolkit::JobProgress& progress) {
        OpenWaiting(*opened, path, names, progress);
    };
}

ExplorerWork::Task SaveTask(SaveRequest request, std::shared_ptr<WrittenArchive> written)
{
    return [request = std::move(request), written = std::move(written)](toolkit::JobProgress& progress) {
        // Until the writer knows what it writes.
        progress.Report(kShareUnknown);
        brv::UpdateOptions options = request.options;
        options.watch = Watch(progress);
        brv::UpdateArchive(request.archivePath, options);
        written->written = true;
        written->names = AddNames(request, *written);
        const std::string& shown = request.options.outputPath.empty() ? request.archivePath : request.options.outputPath;
        OpenWaiting(written->model, shown, written->names, progress, {kWritingShare, false});
    };
}

ExplorerWork::Task CompactTask(std::string path, explorer::SharedNames names, std::shared_ptr<WrittenArchive> written)
{
    return [path = std::move(path), names = std::move(names), written = std::move(written)](toolkit::JobProgress& progress) {
        progress.Report(kShareUnknown);
        brv::PackOptions options;
        options.watch = Watch(progress);
        written->compacted = brv::CompactArchive(path, options);
        written->written = true;
        written->names = names;
        OpenWaiting(written->model, path, names, progress, {kWritingShare, false});
    };
}

brv::WriteWatch WritingWatch(toolkit::JobProgress& progress) { return Watch(progress); }

void ReadWritten(explorer::ArchiveModel& model, const std::string& path, explorer::SharedNames names,
                 toolkit::JobProgress& progress)
{
    OpenWaiting(model, path, std::move(names), progress, {kWritingShare, false});
}

std::optional<std::string> HeldOpenText(const std::exception_ptr& failure, const std::vector<std::string>& archives,
                                        bool reading, bool changesPending)
{
    try {
        std::rethrow_exception(failure);
    } catch (const brv::XpacError& error) {
        const brv::ErrorKind kind = error.Kind();
        const bool held = kind == brv::ErrorKind::AnotherWriter || kind == brv::ErrorKind::AnotherReader ||
                          (kind == brv::ErrorKind::HeldOpen && NamesOneOf(error, archives));
        if (!held)
            return std::nullopt;
        const std::string archive = "\"" + brv::FullPath(archives.front()) + "\"";
        const std::string reason = toolkit::Application.FailureText(error.what());
        if (reading)
            return "Another program holds " + archive + " open, so it cannot be read now. Close it there and try "
                   "again.\r\n\r\n" + reason;
        return "Another program holds " + archive + " open, so it cannot be changed now; it stays as it was" +
               (changesPending ? " and your changes are still pending" : "") + ". Close it there and try again.\r\n\r\n" +
               reason;
    } catch (...) {
        return std::nullopt;
    }
}
