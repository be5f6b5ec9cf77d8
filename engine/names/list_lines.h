#pragma once

// A names list's text as every reader of a list takes it: read to its end or
// to its first zero byte, split into lines at CR LF, a lone CR and a lone LF,
// each line hashed. The base (name_base.cpp) indexes the lines; the programs
// that rewrite a list with its evidence (evidence_lists.cpp) keep its bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "xpac/parallel.h"

namespace brv {

struct ListText {
    std::unique_ptr<char[]> text;
    std::size_t size = 0;
    // The text ended at a zero byte, not at the end of the file.
    bool zeroEnded = false;
    // Then the line (from 0) that holds it.
    std::optional<std::size_t> zeroByteLine;
};

// Reads the list to its end, whatever size the system gave, or to its first
// zero byte, which ends the text: nothing after it is read, so a device of
// zeros ends at once. A zero byte always follows the text. Throws "Cannot
// open file ..." and "... The list is larger than 4 GB".
ListText ReadListText(const std::string& path);

// Calls line(start, length) for each line of text, in order: a line end at
// the very end starts no line, and a UTF-8 byte-order mark belongs to the
// encoding, not to the first name. line may overwrite the line's end.
template <class Line>
void ForEachListLine(const char* const text, std::size_t size, const Line& line)
{
    const char* const end = text + size;
    const char* at = size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? text + 3 : text;
    // The next LF at or after at, searched again only once passed: a list of
    // lone CRs is scanned once, not once a line.
    const char* lf = nullptr;
    while (at < end) {
        if (lf < at) {
            lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            if (lf == nullptr)
                lf = end;
        }
        const char* stop = lf;
        // A CR before the LF ends the line sooner (alone, or as CR LF).
        if (const char* const cr = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(stop - at))))
            stop = cr;
        // Told before the line, which may overwrite its line end.
        const bool crlf = stop < end && *stop == '\r' && stop + 1 < end && stop[1] == '\n';
        const char* const next = stop == end ? end : stop + (crlf ? 2 : 1);
        line(static_cast<std::size_t>(at - text), static_cast<std::size_t>(stop - at));
        at = next;
    }
}

// hashOf(line) of each of count lines, the work shared among the processor's
// cores: a thread costs about as much as hashing some thousands of names, so
// a short list is hashed on this one. Once stop is asked, every thread ends
// within a stretch of lines, and the hashes are left unfinished: the caller
// asks stop again.
template <class HashOf>
std::vector<std::uint32_t> HashEachLine(std::size_t count, const HashOf& hashOf, const std::stop_token& stop = {})
{
    constexpr std::size_t kLinesBetweenStops = 16384;
    constexpr std::size_t kLinesPerThread = 32768;
    std::vector<std::uint32_t> hashes(count);
    RunOnStretches(ThreadsForStretches(count, kLinesPerThread), count, [&](unsigned, std::size_t first, std::size_t last) {
        for (std::size_t line = first; line < last; ++line) {
            if (line % kLinesBetweenStops == 0 && stop.stop_requested())
                return;
            hashes[line] = hashOf(line);
        }
    });
    return hashes;
}

}  // namespace brv
