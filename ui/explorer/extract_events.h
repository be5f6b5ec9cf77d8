#pragma once

// An extraction on the work's thread: the unpacking runs with ExtractEvents,
// which tells its progress by posted messages only and counts what it wrote.

#include <cstdint>
#include <string>

#include "toolkit/background_job.h"
#include "xpac/unpack.h"

struct ExtractTally {
    std::size_t written = 0;
    std::uint64_t bytes = 0;
    std::size_t refused = 0;
    bool cancelled = false;
};

// The unpacking's notifications on the worker's thread. Progress figures are
// thousandths of the table.
class ExtractEvents : public brv::UnpackEvents {
public:
    explicit ExtractEvents(toolkit::JobProgress& progress) : progress_(progress) {}

    // Unpacks what options.filter takes; a stop asked of the job ends it
    // after the entry being written. Throws what the unpacking throws.
    ExtractTally Run(const std::string& archivePath, const brv::NameBase& names, const brv::UnpackOptions& options);

    void EntryStarted(std::uint32_t index, std::int32_t count) override;
    void EntryResolved(const std::string& name, std::uint32_t dataOffset, std::uint32_t dataSize) override;
    void EntryWritten() override;
    void UnpackFinished() override;
    void NameRefused(const std::string& name, std::uint32_t hash) override;

private:
    toolkit::JobProgress& progress_;
    ExtractTally tally_;
    std::uint32_t resolvedSize_ = 0;
    bool refusedPending_ = false;
};
