#pragma once

// Lines on standard error that show how far a long job is, redrawn in place.
// Only for a terminal: the caller draws them only when standard error is one.

#include <chrono>
#include <cstdint>
#include <string>

namespace xpac {

// One line redrawn in place, at most ten times a second, and wiped at the end.
class ProgressLine {
public:
    ProgressLine() = default;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { Clear(); }

    // True when a redraw is due: the first always is, then one a tenth of a
    // second after the last.
    bool Due() const;
    void Draw(const std::string& line);
    // Wipes the line, so what follows starts on a clean one.
    void Clear();

private:
    std::chrono::steady_clock::time_point lastDrawn_{};
    std::size_t drawnLength_ = 0;
    bool drawn_ = false;
};

// A bar, the entries and bytes done, the rate and the time left.
class ProgressBar {
public:
    // label names the job (an archive's file name); the totals are what the
    // job will have done at its end.
    ProgressBar(std::string label, std::uint64_t totalEntries, std::uint64_t totalBytes);

    // Redraws, at most ten times a second; the first call always draws.
    void Update(std::uint64_t entriesDone, std::uint64_t bytesDone);
    // Wipes the line, so what follows starts on a clean one.
    void Clear() { line_.Clear(); }

private:
    std::string Line(std::uint64_t entriesDone, std::uint64_t bytesDone, double seconds, std::size_t width) const;

    const std::string label_;
    const std::uint64_t totalEntries_;
    const std::uint64_t totalBytes_;
    const std::chrono::steady_clock::time_point start_;
    ProgressLine line_;
};

// A byte count for people: "512 B", "12.3 KiB", "4.0 GiB".
std::string FormatBytes(double bytes);
// A duration as "m:ss", or "h:mm:ss" from an hour up.
std::string FormatDuration(double seconds);

}  // namespace xpac
