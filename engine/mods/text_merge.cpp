/*
 * Merges two changed versions of a text with their common base, line by line, through dtl's
 * three-way diff. Texts are split into lines, merged as sequences and joined again; on a conflict
 * the result holds all three texts between markers.
 */
#include "mods/text_merge.h"

#include <vector>

#include <dtl/dtl.hpp>

namespace brv {

namespace {

constexpr std::size_t kMaxMergedText = 16u << 20;

// Lines with their line ends, so the merge gives the bytes back as they were.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // A last line without an end is kept as it is: "a\nb" gives "a\n" and "b", and an empty
        // text gives no lines.
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

std::string WithLineEnd(std::string text)
{
    // Keeps the next marker on its own line; an empty text adds no blank line.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    return text;
}

}  // namespace

bool IsMergeableText(const std::string& bytes)
{
    return bytes.size() <= kMaxMergedText && bytes.find('\0') == std::string::npos;
}

TextMerge MergeText(const std::string& base, const std::string& mod, const std::string& game)
{
    // The base goes in the middle, where dtl expects the common ancestor.
    dtl::Diff3<std::string, std::vector<std::string>> merge(Lines(mod), Lines(base), Lines(game));
    merge.compose();
    if (merge.merge() && !merge.isConflict())
        return {true, Joined(merge.getMergedSequence())};
    return {false, "<<<<<<< mod\n" + WithLineEnd(mod) + "||||||| base\n" + WithLineEnd(base) + "=======\n" +
                       WithLineEnd(game) + ">>>>>>> game\n"};
}

}  // namespace brv
