#include "extract_progress.h"

#include "explorer_texts.h"
#include "toolkit/application.h"
#include "toolkit/disabled_windows.h"

namespace {

constexpr toolkit::FormDesign kDesign{"TpExtract", explorer_texts::kExtractingCaption, 320, 78, false,
                                      toolkit::Position::MainFormCenter};
constexpr unsigned kPumpIntervalMs = 15;

// Thrown through the unpacking from its own notification: the unpacking
// then stops as after a failure, with exactly the entries before written.
struct Cancelled {};

}  // namespace

ExtractProgress::ExtractProgress(HWND owner)
    : TForm(kDesign, owner),
      bar(*this, {12, 12, 296, 18}),
      cancel(*this, {120, 42, 80, 25}, explorer_texts::kCancel),
      pump_(kPumpIntervalMs, [this] { ShowPosition(); })
{
    cancel.OnClick = [this] { tally_.cancelled = true; };
    RunCreate();
}

ExtractTally ExtractProgress::Run(const std::string& archivePath, const brv::NameBase& names,
                                  const brv::UnpackOptions& options)
{
    tally_ = {};
    position_ = 0;
    const toolkit::DisabledWindows disabled(Handle());
    Show();
    cancel.SetFocus();
    pump_.Restart();
    try {
        brv::UnpackArchive(archivePath, names, *this, options);
    } catch (const Cancelled&) {
        tally_.cancelled = true;
    } catch (...) {
        Hide();
        throw;
    }
    Hide();
    return tally_;
}

void ExtractProgress::CloseQuery() { tally_.cancelled = true; }

void ExtractProgress::ShowPosition() { bar.SetPosition(position_); }

// Every entry of the table is started, the ones left out too: the pump runs
// here so a few chosen entries among a million still let the window draw.
void ExtractProgress::EntryStarted(std::uint32_t index, std::int32_t count)
{
    if (tally_.cancelled)
        throw Cancelled{};
    refusedPending_ = false;
    position_ = count > 0 ? static_cast<int>(std::uint64_t{index} * 1000 / static_cast<std::uint32_t>(count)) : 0;
    pump_();
}

void ExtractProgress::EntryResolved(const std::string& /*name*/, std::uint32_t /*dataOffset*/, std::uint32_t dataSize)
{
    resolvedSize_ = dataSize;
}

// Counted once written: a failing entry is resolved but never written.
void ExtractProgress::EntryWritten()
{
    ++tally_.written;
    tally_.bytes += resolvedSize_;
    if (refusedPending_)
        ++tally_.refused;
}

void ExtractProgress::UnpackFinished()
{
    pump_.Flush();
    position_ = 1000;
    ShowPosition();
}

// Told for entries the filter leaves out too: counted once the entry is written.
void ExtractProgress::NameRefused(const std::string& /*name*/, std::uint32_t /*hash*/) { refusedPending_ = true; }
