/*
 * Adds names to a text list, one per line, leaving out those it already holds. ReadAppendTarget
 * yields the current text or throws; from that text AppendNames takes the line end to write with,
 * and from a NameBase loaded from the same path the names already known. New lines gather in one
 * string and go out in a single append, so a failure before it leaves the list as it was.
 */
#include "xpac/names_append.h"

#include <unordered_set>

#include "xpac/entry_name.h"
#include "xpac/name_base.h"
#include "xpac/system_files.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

std::string ReadAppendTarget(const std::string& path)
{
    const std::string text = PathExists(path) ? ReadWholeFile(path) : std::string();
    // The list ends at its first zero byte: names after it would be lost.
    if (text.find('\0') != std::string::npos)
        throw XpacError("Cannot append to \"" + FullPath(path) +
                        "\": it holds a zero byte, and names after it would be ignored");
    return text;
}

}  // namespace

std::string ListLineEnd(std::string_view text)
{
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos)
        return "\r\n";
    if (text[end] == '\n')
        return "\n";
    // The first line end decides for the whole list: "a\r\nb\n" gives "\r\n", and a lone '\r',
    // even as the last byte, gives "\r".
    return end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
}

// Opening for appending (creating a missing list) proves the list writable.
void CheckAppendTarget(const std::string& path)
{
    ReadAppendTarget(path);
    AppendToFile(path, std::string());
}

AppendedNames AppendNames(const std::string& path, const std::vector<std::string>& names)
{
    const std::string text = ReadAppendTarget(path);
    std::unordered_set<std::string> known;
    if (!text.empty()) {
        NameBase list;
        list.LoadNameBase(path);
        for (std::size_t line = 0; line < list.Lines().Count(); ++line)
            known.insert(FoldCase(list.Lines()[line]));
    }
    const std::string lineEnd = ListLineEnd(text);
    std::string added;
    // An unfinished last line is ended first, or the first new name would run into it.
    if (!text.empty() && text.back() != '\n' && text.back() != '\r')
        added += lineEnd;
    AppendedNames result;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (!IsSafeEntryName(name))
            ++result.unsafe;
        else if (known.insert(FoldCase(name)).second) {
            // A repeat within names fails the insert too, so the first one wins; a known name
            // raises neither count.
            added += name + lineEnd;
            ++result.added;
            result.addedIndexes.push_back(i);
        }
    }
    // Tests the count, not the string: added may hold just the line end from above.
    if (result.added > 0)
        AppendToFile(path, added);
    return result;
}

}  // namespace brv
