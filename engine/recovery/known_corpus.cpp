/*
 * Splits names into tokens and folder parts, and groups the known names by folder without regard
 * to case. The constructor walks the names once, files each under its folder, then sorts the base
 * and folder hashes. HasBase and IsKnownFolder are binary searches, so they depend on that last
 * step.
 */
#include "recovery/known_corpus.h"

#include <algorithm>
#include <unordered_map>

namespace brv::recovery {

namespace {

enum class CharKind { Separator, Digit, Lower, Other };

CharKind KindOf(char c)
{
    if (IsSeparatorToken(c))
        return CharKind::Separator;
    if (IsDigit(c))
        return CharKind::Digit;
    return c >= 'a' && c <= 'z' ? CharKind::Lower : CharKind::Other;
}

bool StartsToken(char previous, char c)
{
    const CharKind a = KindOf(previous);
    const CharKind b = KindOf(c);
    if (a == CharKind::Separator || b == CharKind::Separator)
        return true;
    if ((a == CharKind::Digit) != (b == CharKind::Digit))
        return true;
    // "fooBar" splits before the B, but "ABc" stays whole: an upper-case letter is of kind Other,
    // and a letter after it starts no token.
    return a == CharKind::Lower && c >= 'A' && c <= 'Z';
}

}  // namespace

void SplitTokens(std::string_view base, std::vector<std::string_view>& tokens)
{
    tokens.clear();
    std::size_t start = 0;
    // Runs one past the last character to close the last token there: "door_12a" gives "door",
    // "_", "12" and "a". An empty base gives no tokens.
    for (std::size_t i = 1; i <= base.size(); ++i)
        if (i == base.size() || StartsToken(base[i - 1], base[i])) {
            tokens.push_back(base.substr(start, i - start));
            start = i;
        }
}

std::vector<std::string_view> SplitTokens(std::string_view base)
{
    std::vector<std::string_view> tokens;
    SplitTokens(base, tokens);
    return tokens;
}

std::vector<Span> FolderParts(std::string_view folder)
{
    std::vector<Span> parts;
    // The loop ends when no separator is left, so text after the last one is not counted as a
    // part.
    for (std::size_t start = 0, end; (end = NextSeparator(folder, start)) != std::string_view::npos; start = end + 1)
        parts.push_back({start, end - start});
    return parts;
}

std::string FillSlots(std::string_view shape, std::string_view key)
{
    std::string text;
    for (const char c : shape)
        if (c == kSlot)
            text += key;
        else
            text += c;
    return text;
}

bool KnownFolder::HasBase(std::uint32_t baseHash) const
{
    return std::binary_search(baseHashes.begin(), baseHashes.end(), baseHash);
}

KnownCorpus::KnownCorpus(const std::vector<std::string_view>& names)
{
    std::unordered_map<std::string, std::size_t> index;
    // Lists keep a folder's names together: the folder of the name before
    // is looked up only once.
    std::string_view previous;
    std::size_t at = 0;
    for (std::size_t n = 0; n < names.size(); ++n) {
        const std::string_view name = names[n];
        if (name.empty())
            continue;
        const std::string_view folder = name.substr(0, EntryFolderLength(name));
        if (folders_.empty() || !SameFolded(folder, previous)) {
            // An index already stored is left alone, so folders that differ only in case share one
            // entry, which keeps the text of the first spelling.
            const auto [found, added] = index.try_emplace(FoldCase(folder), folders_.size());
            if (added)
                folders_.push_back({folder, PieceOf(folder), BaseNames(names, folder.size()), {}});
            at = found->second;
            previous = folder;
        }
        KnownFolder& known = folders_[at];
        // The number is the position in names with empty ones counted, because BaseNames uses it
        // to look the text up there.
        known.bases.Add(n);
        known.baseHashes.push_back(PieceOf(name.substr(folder.size())).hash);
    }
    for (KnownFolder& folder : folders_) {
        std::sort(folder.baseHashes.begin(), folder.baseHashes.end());
        // Equal hashes are neighbours once sorted, so comparing neighbours is enough; a pair in
        // one folder sets the flag for the whole corpus.
        twins_ = twins_ || std::adjacent_find(folder.baseHashes.begin(), folder.baseHashes.end()) != folder.baseHashes.end();
        folderHashes_.push_back(folder.piece.hash);
    }
    std::sort(folderHashes_.begin(), folderHashes_.end());
}

bool KnownCorpus::IsKnownFolder(std::uint32_t folderHash) const
{
    return std::binary_search(folderHashes_.begin(), folderHashes_.end(), folderHash);
}

}  // namespace brv::recovery
