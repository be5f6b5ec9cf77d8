#pragma once

// The known names as every strategy reads them: grouped by folder, each text
// held with its piece of the name hash (names/entry_name.h) so that a
// candidate's hash is joined from its parts without building it, and the
// word-level readings of a name (numbers, tokens, folder parts) that more
// than one strategy makes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "names/entry_name.h"
#include "recovery/fingerprint_index.h"

namespace brv::recovery {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Runs of digits longer than this are hashes and dates, not counters.
constexpr std::size_t kMaxDigits = 9;

// Calls visit(start, end) for each run of digits in text that is short
// enough to count, in order.
template <class Visit>
void ForEachNumber(std::string_view text, const Visit& visit)
{
    for (std::size_t start = 0; start < text.size();) {
        if (!IsDigit(text[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        if (end - start <= kMaxDigits)
            visit(start, end);
        start = end;
    }
}

// A base name split where a reader sees words: at '_', '-', '.' and ' ' (each
// a token of its own), where a lower-case letter meets an upper-case one, and
// where digits meet other characters.
std::vector<std::string_view> SplitTokens(std::string_view base);
// The same into tokens, which a caller reuses from one name to the next.
void SplitTokens(std::string_view base, std::vector<std::string_view>& tokens);
// True for the characters that are tokens of their own.
inline bool IsSeparatorToken(char c) { return c == '_' || c == '-' || c == '.' || c == ' '; }

// Stands for the part of a path that a learnt shape varies; no name holds it.
constexpr char kSlot = '\x01';

struct Span {
    std::size_t start;
    std::size_t length;
};

// The parts of a folder text, each without its separator.
std::vector<Span> FolderParts(std::string_view folder);

// The shape with the key written where kSlot stands.
std::string FillSlots(std::string_view shape, std::string_view key);

// The base names of a folder's names: each name less its folder part, held
// as the name's number among the corpus's names, four bytes a name.
class BaseNames {
public:
    class Iterator {
    public:
        Iterator(const BaseNames& bases, std::size_t at) : bases_(&bases), at_(at) {}
        std::string_view operator*() const { return (*bases_)[at_]; }
        Iterator& operator++()
        {
            ++at_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        const BaseNames* bases_;
        std::size_t at_;
    };

    BaseNames(const std::vector<std::string_view>& names, std::size_t folderLength)
        : names_(&names), folderLength_(folderLength)
    {
    }
    void Add(std::size_t name) { numbers_.push_back(static_cast<std::uint32_t>(name)); }
    std::size_t size() const { return numbers_.size(); }
    std::string_view operator[](std::size_t i) const { return (*names_)[numbers_[i]].substr(folderLength_); }
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, numbers_.size()}; }

private:
    const std::vector<std::string_view>* names_;
    std::size_t folderLength_;
    std::vector<std::uint32_t> numbers_;
};

struct KnownFolder {
    std::string_view text;  // with its trailing separator; "" for the top
    NamePiece piece;
    BaseNames bases;
    // The hashes of the base names, sorted: case-blind as the name hash is.
    std::vector<std::uint32_t> baseHashes;

    bool HasBase(std::uint32_t baseHash) const;
};

// The known names grouped by folder (case-blind), folders in order of first
// use. The names must outlive the corpus: it holds their numbers.
class KnownCorpus {
public:
    explicit KnownCorpus(const std::vector<std::string_view>& names);

    const std::vector<KnownFolder>& Folders() const { return folders_; }
    // True when a known name lies in the folder with this hash (separator included).
    bool IsKnownFolder(std::uint32_t folderHash) const;
    // True when some folder has two names of one hash: case twins, a line
    // repeated (or, rarely, a collision).
    bool HasTwins() const { return twins_; }

    // Strategies that work a folder at a time offer their candidates in
    // units of this many folders: small enough to share big folders out
    // between the threads.
    static constexpr std::size_t kFoldersPerUnit = 16;
    std::size_t FolderUnits() const { return (folders_.size() + kFoldersPerUnit - 1) / kFoldersPerUnit; }
    // Calls visit with the index of each folder of the unit.
    template <class Visit>
    void ForFoldersOfUnit(std::size_t unit, const Visit& visit) const
    {
        const std::size_t end = std::min(folders_.size(), (unit + 1) * kFoldersPerUnit);
        for (std::size_t f = unit * kFoldersPerUnit; f < end; ++f)
            visit(f);
    }

private:
    std::vector<KnownFolder> folders_;
    std::vector<std::uint32_t> folderHashes_;
    bool twins_ = false;
};

}  // namespace brv::recovery
