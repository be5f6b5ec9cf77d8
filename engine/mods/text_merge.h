#pragma once

// The three-way merge of a text entry that both a mod and a game update
// changed: by lines, from the base both started from.

#include <optional>
#include <string>

namespace brv {

// True for bytes a merge by lines may take: no zero byte, and not too large.
bool IsMergeableText(const std::string& bytes);

struct TextMerge {
    bool clean = false;
    // clean: the merged text; otherwise both sides, marked.
    std::string text;
};

TextMerge MergeText(const std::string& base, const std::string& mod, const std::string& game);

}  // namespace brv
