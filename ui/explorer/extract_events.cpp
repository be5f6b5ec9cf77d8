#include "extract_events.h"

#include "xpac/xpac_error.h"

namespace {

constexpr int kWhole = 1000;

// Thrown through the unpacking from its own notification: the unpacking
// then stops as after a failure, with exactly the entries before written.
struct Cancelled {};

}  // namespace

ExtractTally ExtractEvents::Run(const std::string& archivePath, const brv::NameBase& names,
                                const brv::UnpackOptions& options)
{
    tally_ = {};
    progress_.Report(0);
    brv::UnpackOptions stoppable = options;
    // A wait for another writer ends at once too.
    stoppable.stop = progress_.StopToken();
    try {
        brv::UnpackArchive(archivePath, names, *this, stoppable);
    } catch (const Cancelled&) {
        tally_.cancelled = true;
    } catch (const brv::Stopped&) {
        tally_.cancelled = true;
    }
    return tally_;
}

// Every entry of the table is started, the ones left out too, so the bar
// moves and a stop is seen even among a million entries passed over.
void ExtractEvents::EntryStarted(std::uint32_t index, std::int32_t count)
{
    if (progress_.StopRequested())
        throw Cancelled{};
    refusedPending_ = false;
    progress_.Report(count > 0 ? static_cast<LPARAM>(std::uint64_t{index} * kWhole / static_cast<std::uint32_t>(count))
                               : 0);
}

void ExtractEvents::EntryResolved(const std::string& /*name*/, std::uint32_t /*dataOffset*/, std::uint32_t dataSize)
{
    resolvedSize_ = dataSize;
}

// Counted once written: a failing entry is resolved but never written.
void ExtractEvents::EntryWritten()
{
    ++tally_.written;
    tally_.bytes += resolvedSize_;
    if (refusedPending_)
        ++tally_.refused;
}

void ExtractEvents::UnpackFinished() { progress_.Report(kWhole); }

// Told for entries the filter leaves out too: counted once the entry is written.
void ExtractEvents::NameRefused(const std::string& /*name*/, std::uint32_t /*hash*/) { refusedPending_ = true; }
