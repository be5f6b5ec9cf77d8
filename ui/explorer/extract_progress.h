#pragma once

// An extraction off the window's thread: the unpacking runs on a worker with
// ExtractEvents, which tells its progress by posted messages only, and the
// small ExtractProgress window shows it with a Cancel button.

#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/background_job.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/views.h"
#include "xpac/unpack.h"

struct ExtractTally {
    std::size_t written = 0;
    std::uint64_t bytes = 0;
    std::size_t refused = 0;
    bool cancelled = false;
};

// The unpacking's notifications on the worker's thread.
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

// Progress figures are thousandths of the table.
class ExtractProgress : public toolkit::TForm {
public:
    explicit ExtractProgress(HWND owner);

    toolkit::TProgressBar bar;
    toolkit::TButton cancel;
    // The Cancel button, Esc or the close button.
    std::function<void()> OnCancel;

protected:
    void CloseQuery() override;
};
