/*
 * Draws a progress line on standard error and turns byte counts and durations into short texts.
 * ProgressBar::Update first asks its ProgressLine whether a redraw is due, and only then measures
 * the elapsed time and has Line build the text. ProgressLine::Draw writes that text over the last
 * one and keeps its time and length, which the next Due, Draw and Clear depend on.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "console.h"

namespace xpac {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// Before this much time the rate says little and the time left less.
constexpr double kSettleSeconds = 0.5;
constexpr std::size_t kMinBarWidth = 10;

std::string Fraction(std::uint64_t done, std::uint64_t total)
{
    return std::to_string(done) + "/" + std::to_string(total);
}

}  // namespace

std::string FormatBytes(double bytes)
{
    static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    std::size_t unit = 0;
    // Stops at the last unit, so 2048 TiB prints as "2048.0 TiB"; 1536 bytes take one step and
    // print as "1.5 KiB".
    while (bytes >= 1024 && unit + 1 < std::size(kUnits)) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    else
        std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
    return text;
}

std::string FormatDuration(double seconds)
{
    // Adding a half before the cast rounds to the nearest second, and a negative input becomes 0.
    // So 59.6 gives "1:00" and 3725 gives "1:02:05".
    const auto total = static_cast<unsigned long long>(std::max(0.0, seconds) + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", total / 60, total % 60);
    return text;
}

ProgressBar::ProgressBar(std::string label, std::uint64_t totalEntries, std::uint64_t totalBytes)
    : label_(std::move(label)), totalEntries_(totalEntries), totalBytes_(totalBytes),
      start_(std::chrono::steady_clock::now())
{
}

bool ProgressLine::Due() const { return !drawn_ || std::chrono::steady_clock::now() - lastDrawn_ >= kRedrawInterval; }

void ProgressLine::Draw(const std::string& line)
{
    lastDrawn_ = std::chrono::steady_clock::now();
    // Spaces, not escape sequences, wipe a longer earlier line: every console takes them.
    const std::string padding(drawnLength_ > line.size() ? drawnLength_ - line.size() : 0, ' ');
    std::cerr << '\r' + line + padding << std::flush;
    // The length without the padding is enough: after 50 columns and then 45, the last 5 are
    // already blank.
    drawnLength_ = line.size();
    drawn_ = true;
}

void ProgressLine::Clear()
{
    // Makes a second call harmless, such as the destructor's after an explicit Clear. Resetting
    // drawn_ below also makes the next Due true at once.
    if (!drawn_)
        return;
    std::cerr << '\r' + std::string(drawnLength_, ' ') + '\r' << std::flush;
    drawn_ = false;
    drawnLength_ = 0;
}

void ProgressBar::Update(std::uint64_t entriesDone, std::uint64_t bytesDone)
{
    if (!line_.Due())
        return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // One column short of the width: a full line would wrap on some terminals.
    const std::size_t width = std::max<std::size_t>(TerminalColumns(), 40) - 1;
    line_.Draw(Line(entriesDone, bytesDone, seconds, width));
}

std::string ProgressBar::Line(std::uint64_t entriesDone, std::uint64_t bytesDone, double seconds,
                              std::size_t width) const
{
    // Bytes tell the time left best; an archive of empty entries has only its entries.
    const double done = totalBytes_ > 0 ? static_cast<double>(bytesDone) : static_cast<double>(entriesDone);
    const double total = totalBytes_ > 0 ? static_cast<double>(totalBytes_) : static_cast<double>(totalEntries_);
    // A job with nothing to do counts as complete, which also avoids dividing by zero. The cap at
    // 1 matters for the bar below.
    const double share = total > 0 ? std::min(1.0, done / total) : 1.0;
    // Both divisions below need this: the rate divides by seconds, the time left by done.
    const bool settled = seconds >= kSettleSeconds && done > 0;
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(share * 100));
    // The time left scales the elapsed time by what remains: 10 s for 25 of 100 gives 10 * 75 /
    // 25, shown as "0:30".
    std::string right = std::string(" ") + percent + "  " + Fraction(entriesDone, totalEntries_) + " entries  " +
                        FormatBytes(static_cast<double>(bytesDone)) + "/" +
                        FormatBytes(static_cast<double>(totalBytes_)) + "  " +
                        (settled ? FormatBytes(static_cast<double>(bytesDone) / seconds) + "/s" : "--/s") + "  " +
                        (settled ? FormatDuration(seconds * (total - done) / done) : "-:--") + " left";
    std::string left = label_ + " ";
    // When space is short the label goes first, then the bar, and last the text itself is cut to
    // the width. The 2 stands for the brackets.
    if (left.size() + right.size() + 2 + kMinBarWidth > width)
        left.clear();
    if (left.size() + right.size() + 2 + kMinBarWidth > width)
        return (left + right).substr(0, width);
    // The checks above leave at least kMinBarWidth columns here, so the unsigned subtraction can't
    // wrap.
    const std::size_t barWidth = std::min<std::size_t>(width - left.size() - right.size() - 2, 40);
    // Rounds down, so the bar is full only when share reaches 1. A share above 1 would make
    // barWidth - filled wrap.
    const auto filled = static_cast<std::size_t>(share * static_cast<double>(barWidth));
    return left + "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "]" + right;
}

}  // namespace xpac
