#pragma once

// Wildcard patterns over entry names, for choosing which entries a command
// lists or writes.
//
//   ?        one character other than a separator
//   *        any run of characters other than a separator
//   **       as a whole component: any number of folders, none included
//   [abc]    one of the characters; [a-z] a range; [!abc] none of them
//
// "\" and "/" are both separators, in the pattern and in the name, so a
// pattern typed with either matches the same names. ASCII letters match in
// either case, as the name hash folds them; other bytes match only
// themselves. A pattern without a separator is tried against every
// component ("*.wav" finds wav files in every folder); one with a separator
// is anchored at the start of the name (a leading separator only anchors).
// A pattern that matches a folder matches everything under it ("sfx" and
// "sfx\" both take all of sfx\...).
//
// Every pattern can be read, so nothing here throws but std::bad_alloc.

#include <string>
#include <string_view>
#include <vector>

namespace brv {

class NameGlob {
public:
    explicit NameGlob(std::string_view pattern);

    bool Matches(std::string_view name) const;

private:
    // The components of the pattern; kAnyFolders stands for a "**" component.
    std::vector<std::string> components_;
};

// Which entries to take: any of the includes (all when there is none), and
// none of the excludes.
class NameFilter {
public:
    void Include(std::string_view pattern) { includes_.emplace_back(pattern); }
    void Exclude(std::string_view pattern) { excludes_.emplace_back(pattern); }

    bool IsEmpty() const { return includes_.empty() && excludes_.empty(); }
    bool Matches(std::string_view name) const;

private:
    std::vector<NameGlob> includes_;
    std::vector<NameGlob> excludes_;
};

}  // namespace brv
