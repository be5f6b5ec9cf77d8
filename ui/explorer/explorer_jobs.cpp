#include "explorer_jobs.h"

#include <utility>

#include "toolkit/application.h"
#include "xpac/names_append.h"
#include "xpac/pack.h"
#include "xpac/system_files.h"
#include "xpac/xpac_error.h"

namespace {

explorer::OpenProgress Told(toolkit::JobProgress& progress)
{
    return [&progress](unsigned thousandths) {
        progress.ThrowIfStopped();
        progress.Report(static_cast<LPARAM>(thousandths));
    };
}

void OpenWaiting(explorer::ArchiveModel& model, const std::string& path, explorer::SharedNames names,
                 toolkit::JobProgress& progress)
{
    try {
        model.Open(path, names, Told(progress), {brv::kDefaultReaderWaitSeconds, progress.StopToken()});
    } catch (const brv::XpacError& failure) {
        if (failure.Kind() != brv::ErrorKind::AnotherWriter)
            throw;
        progress.Report(kWaitingForWriter);
        model.Open(path, std::move(names), Told(progress), {kWriterWaitSeconds, progress.StopToken()});
    }
}

// Puts the added files' names into the list, so the archive written shows
// them under their names; a list that cannot take them is told, and the
// archive stays written.
explorer::SharedNames AddNames(const SaveRequest& request, WrittenArchive& written, toolkit::JobProgress& progress)
{
    if (request.newNames.empty() || request.namesList.empty())
        return request.names;
    try {
        written.namesAdded = brv::AppendNames(request.namesList, request.newNames).added;
    } catch (const brv::XpacError& failure) {
        written.namesFailure = failure.what();
        return request.names;
    }
    if (written.namesAdded == 0)
        return request.names;
    written.lists = request.lists;
    return NamesLists::Load(request.lists, progress);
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
        progress.Report(kShareUnknown);
        brv::UpdateArchive(request.archivePath, request.options);
        written->written = true;
        written->names = AddNames(request, *written, progress);
        const std::string& shown = request.options.outputPath.empty() ? request.archivePath : request.options.outputPath;
        OpenWaiting(written->model, shown, written->names, progress);
    };
}

ExplorerWork::Task CompactTask(std::string path, explorer::SharedNames names, std::shared_ptr<WrittenArchive> written)
{
    return [path = std::move(path), names = std::move(names), written = std::move(written)](toolkit::JobProgress& progress) {
        progress.Report(kShareUnknown);
        written->compacted = brv::CompactArchive(path);
        written->written = true;
        written->names = names;
        OpenWaiting(written->model, path, names, progress);
    };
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
