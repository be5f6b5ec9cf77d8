#include "xpac/name_glob.h"

#include <algorithm>

#include "xpac/entry_name.h"

namespace brv {

namespace {

// No component holds a separator, so this one text can stand for "**".
constexpr std::string_view kAnyFolders = "\\";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string_view> SplitComponents(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsSeparator(text[i])) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool InRange(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// The character class that starts at pattern[at] ('['): whether c is in it,
// and where the class ends. A '[' with no closing ']' is no class.
bool ClassMatches(std::string_view pattern, std::size_t at, char c, std::size_t& end, bool& isClass)
{
    std::size_t i = at + 1;
    const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated)
        ++i;
    const std::size_t first = i;
    bool found = false;
    const char lower = LowerAscii(c);
    const char upper = FoldAscii(c);
    for (; i < pattern.size() && (pattern[i] != ']' || i == first); ++i) {
        unsigned char low = static_cast<unsigned char>(pattern[i]);
        unsigned char high = low;
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            high = static_cast<unsigned char>(pattern[i + 2]);
            i += 2;
        }
        if (InRange(static_cast<unsigned char>(lower), low, high) ||
            InRange(static_cast<unsigned char>(upper), low, high))
            found = true;
    }
    isClass = i < pattern.size();
    end = i + 1;
    return found != negated;
}

// One token of a component pattern against one character: its length in
// the pattern, and whether it matches.
bool TokenMatches(std::string_view pattern, std::size_t at, char c, std::size_t& length)
{
    if (pattern[at] == '?') {
        length = 1;
        return true;
    }
    if (pattern[at] == '[') {
        std::size_t end = 0;
        bool isClass = false;
        const bool matches = ClassMatches(pattern, at, c, end, isClass);
        if (isClass) {
            length = end - at;
            return matches;
        }
    }
    length = 1;
    return FoldAscii(pattern[at]) == FoldAscii(c);
}

// One component against its pattern. '*' keeps one place to fall back to:
// since it never crosses a separator, the latest star is the only one that
// needs to give back characters.
bool ComponentMatches(std::string_view pattern, std::string_view text)
{
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starT = 0;
    while (t < text.size()) {
        std::size_t length = 0;
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starT = t;
        } else if (p < pattern.size() && TokenMatches(pattern, p, text[t], length)) {
            p += length;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

NameGlob::NameGlob(std::string_view pattern)
{
    std::vector<std::string_view> parts = SplitComponents(pattern);
    const bool anchored = parts.size() > 1;
    if (anchored && parts.front().empty())
        parts.erase(parts.begin());
    if (parts.size() > 1 && parts.back().empty())
        parts.pop_back();
    if (!anchored)
        components_.emplace_back(kAnyFolders);
    for (const std::string_view part : parts)
        components_.emplace_back(part == "**" ? kAnyFolders : part);
    // What matches a folder takes everything under it.
    components_.emplace_back(kAnyFolders);
    components_.erase(std::unique(components_.begin(), components_.end(),
                                  [](const std::string& a, const std::string& b) {
                                      return a == kAnyFolders && b == kAnyFolders;
                                  }),
                      components_.end());
}

// The same walk as within a component, one level up: "**" takes any number
// of whole components, every other pattern component exactly one.
bool NameGlob::Matches(std::string_view name) const
{
    const std::vector<std::string_view> parts = SplitComponents(name);
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string::npos;
    std::size_t starN = 0;
    while (n < parts.size()) {
        if (p < components_.size() && components_[p] == kAnyFolders) {
            starP = ++p;
            starN = n;
        } else if (p < components_.size() && ComponentMatches(components_[p], parts[n])) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < components_.size() && components_[p] == kAnyFolders)
        ++p;
    return p == components_.size();
}

bool NameFilter::Matches(std::string_view name) const
{
    const auto matches = [name](const NameGlob& glob) { return glob.Matches(name); };
    if (!includes_.empty() && std::none_of(includes_.begin(), includes_.end(), matches))
        return false;
    return std::none_of(excludes_.begin(), excludes_.end(), matches);
}

}  // namespace brv
