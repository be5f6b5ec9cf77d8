#pragma once

// The work of the jobs that read or write the open archive, as it runs on
// the worker, and what their failures tell the user. A worker writes only the
// state it was handed; the window reads that once the worker is joined.

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "explorer_model.h"
#include "explorer_work.h"
#include "name_evidence.h"
#include "names_lists.h"
#include "xpac/archive_update.h"

// How long an opening waits for another writer of this project once the
// usual wait is over and the window says it waits: an update in place is
// over in moments, a Compact of gigabytes takes a while. Esc ends it.
inline constexpr double kWriterWaitSeconds = 120;

// Reads the archive into opened, waiting for another writer of this project
// (told as kWaitingForWriter) and stopping when asked.
ExplorerWork::Task OpenTask(std::string path, explorer::SharedNames names, std::shared_ptr<explorer::ArchiveModel> opened);

// What Save, Save As and Compact leave for the window.
struct WrittenArchive {
    // The archive (or the new one of Save As) is written: the changes are in it.
    bool written = false;
    // What was written, read again.
    explorer::ArchiveModel model;
    // The names it was read with: new when the added files' names went into
    // the list.
    explorer::SharedNames names;
    NamesLists::Lists lists;
    // Their evidence, graded: the added names recorded as given by a person.
    GradedNames graded;
    std::size_t namesAdded = 0;
    // Why the added files' names could not go into the list.
    std::string namesFailure;
    // Compact: what it compacted away; nothing for no archive.
    std::optional<std::vector<std::string>> compacted;
};

struct SaveRequest {
    std::string archivePath;
    // Into options.outputPath when it is given.
    brv::UpdateOptions options;
    // The added files' names that no list knows yet, and the list they go
    // into; the lists are read again once they are in.
    std::vector<std::string> newNames;
    std::string namesList;
    NamesLists::Lists lists;
    // What the written archive is read with otherwise.
    explorer::SharedNames names;
};

ExplorerWork::Task SaveTask(SaveRequest request, std::shared_ptr<WrittenArchive> written);
ExplorerWork::Task CompactTask(std::string path, explorer::SharedNames names, std::shared_ptr<WrittenArchive> written);

// For the other jobs that write the archive: their writing told on the bar
// (its first share), and the archive read again after it (the rest), which
// no stop ends since the window must show what was written.
brv::WriteWatch WritingWatch(toolkit::JobProgress& progress);
void ReadWritten(explorer::ArchiveModel& model, const std::string& path, explorer::SharedNames names,
                 toolkit::JobProgress& progress);

// The text of the box for a failure that another program caused by holding
// one of these archives open (or their lock), or nothing for any other
// failure. reading: the failure came while the archive was read, not written.
std::optional<std::string> HeldOpenText(const std::exception_ptr& failure, const std::vector<std::string>& archives,
                                        bool reading, bool changesPending);
