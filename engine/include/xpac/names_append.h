#pragma once

// Adding found names to a names list, as `xpac guess --append-to` and the
// explorer's Find Names do: only names safe as paths, never a line the list
// already holds (in either ASCII case), in the list's own line ends.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brv {

// Throws "Cannot append to "<path>": it holds a zero byte, and names after it
// would be ignored" for such a list, and the file errors of opening it for
// appending (a missing list is created empty). Called before a long search:
// names found are lost when they cannot be kept.
void CheckAppendTarget(const std::string& path);

struct AppendedNames {
    std::size_t added = 0;   // lines written
    std::size_t unsafe = 0;  // names left out as unsafe paths
    // The positions in the names given of those written, in order.
    std::vector<std::size_t> addedIndexes;
};

// The line end a list's text already uses; CR LF for a list that has none
// yet. What a name added to the list ends with.
std::string ListLineEnd(std::string_view text);

// Adds the names the list does not hold yet, each on a line of its own, in
// its own line-end style (CR LF for a list that has none). A list whose last
// line has no line end gets one first, so that line stays as it was. A name
// that unpacking would refuse as a path is left out and counted. A write
// that fails is cut back, so the list is as it was, and throws "Stream write
// error"; throws as CheckAppendTarget does.
AppendedNames AppendNames(const std::string& path, const std::vector<std::string>& names);

}  // namespace brv
