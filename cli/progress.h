#pragma once

// One line on standard error that shows how far a long job is: a bar, the
// entries and bytes done, the rate and the time left, redrawn in place. Only
// for a terminal: the caller draws it only when standard error is one.

#include <chrono>
#include <cstdint>
#include <string>

namespace xpac {

class ProgressBar {
public:
    // label names the job (an archive's file name); the totals are what the
    // job will have done at its end.
    ProgressBar(std::string label, std::uint64_t totalEntries, std::uint64_t totalBytes);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    ~ProgressBar() { Clear(); }

    // Redraws, at most ten times a second; the first call always draws.
    void Update(std::uint64_t entriesDone, std::uint64_t bytesDone);
    // Wipes the line, so what follows starts on a clean one.
    void Clear();

private:
    std::string Line(std::uint64_t entriesDone, std::uint64_t bytesDone, double seconds, std::size_t width) const;

    const std::string label_;
    const std::uint64_t totalEntries_;
    const std::uint64_t totalBytes_;
    const std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_{};
    std::size_t drawnLength_ = 0;
    bool drawn_ = false;
};

// A byte count for people: "512 B", "12.3 KiB", "4.0 GiB".
std::string FormatBytes(double bytes);
// A duration as "m:ss", or "h:mm:ss" from an hour up.
std::string FormatDuration(double seconds);

}  // namespace xpac
