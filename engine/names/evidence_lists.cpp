// Names lists held for rewriting with their evidence: read once (lines and
// bytes from one read, so they cannot disagree), every line hashed on the
// cores, the distinct names of each hash chained in one table; written
// beside the old file and renamed over it.

#include <algorithm>
#include <utility>

#include "archive/pending_archive.h"
#include "names/entry_name.h"
#include "names/evidence_store.h"
#include "names/prefetch.h"
#include "platform/file.h"
#include "xpac/system_files.h"
#include "xpac/xpac_error.h"

namespace brv::evidence {

namespace {

// Slots are fetched a stretch ahead of their use, so the cache misses overlap.
constexpr std::size_t kAhead = 16;

}  // namespace

// The header declares path before text, so path is already set when the read uses it.
ListFile::ListFile(const std::string& listPath, bool rewritable) : path(listPath), text(ReadListText(path))
{
    if (rewritable && text.zeroEnded)
        throw XpacError("Cannot rewrite \"" + platform::FullPath(path) +
                        "\": it holds a zero byte, and names after it would be lost");
    bytes = std::string_view(text.text.get(), text.size);
    starts.reserve(text.size / 32 + 1);
    lengths.reserve(text.size / 32 + 1);
    ForEachListLine(bytes.data(), bytes.size(), [this](std::size_t start, std::size_t length) {
        starts.push_back(static_cast<std::uint32_t>(start));
        lengths.push_back(static_cast<std::uint32_t>(length));
    });
    // Line() reads bytes, starts and lengths, so hashing must wait until the split has filled
    // them.
    hashes = HashEachLine(Lines(), [this](std::size_t line) { return PieceOf(Line(line)).hash; });
    evidence = EvidenceStore::Load(EvidencePath(path), EvidenceStore::Use::Records);
}

std::string_view ListFile::LineBytes(std::size_t line) const
{
    const std::size_t end = line + 1 < starts.size() ? starts[line + 1] : bytes.size();
    return bytes.substr(starts[line], end - starts[line]);
}

NameTable::NameTable(std::size_t capacity)
{
    firsts_.Reserve(capacity);
    names_.reserve(capacity);
}

std::uint32_t NameTable::First(std::uint32_t hash) const { return firsts_.Find(hash).value_or(kNone); }

std::uint32_t NameTable::Find(std::uint32_t hash, std::string_view text, const std::vector<const ListFile*>& lists) const
{
    // Different names can share a hash, so the hash only picks the chain and the text decides.
    for (std::uint32_t name = First(hash); name != kNone; name = names_[name].next)
        if (SameFolded(lists[names_[name].list]->Line(names_[name].line), text))
            return name;
    return kNone;
}

NameTable::Placed NameTable::FindOrAdd(std::uint32_t hash, std::uint32_t list, std::uint32_t line,
                                       const std::vector<const ListFile*>& lists)
{
    // The number the name gets if it is new, taken before the push because it must equal its index
    // in names_.
    const auto added = static_cast<std::uint32_t>(names_.size());
    const auto [first, firstOfHash] = firsts_.FindOrInsert(hash, added);
    if (firstOfHash) {
        names_.push_back({hash, list, line, kNone});
        return {added, true, false};
    }
    const std::string_view text = lists[list]->Line(line);
    // Chains are a name or two long: the last one is found on the way.
    std::uint32_t last = kNone;
    for (std::uint32_t name = first; name != kNone; name = names_[name].next) {
        // In a chain A, B, finding A is shared because it has a next, and finding B because it is
        // not first; a lone A is not shared.
        if (SameFolded(lists[names_[name].list]->Line(names_[name].line), text))
            return {name, false, first != name || names_[name].next != kNone};
        last = name;
    }
    names_.push_back({hash, list, line, kNone});
    // Linking at the tail leaves the slot in firsts_ pointing at the oldest name, so chains stay
    // in the order of adding.
    names_[last].next = added;
    return {added, true, true};
}

void NameTable::Prefetch(std::uint32_t hash) const { brv::Prefetch(firsts_.SlotAddress(hash)); }

// The line total of all lists bounds the number of distinct names. Only the list's own names are
// added here; a merge adds the others later.
ListNames::ListNames(const ListFile& own, const std::vector<std::unique_ptr<ListFile>>& others)
    : table([&] {
          std::size_t lines = own.Lines();
          for (const auto& other : others)
              lines += other->Lines();
          return lines;
      }()),
      nameOfLine(own.Lines(), NameTable::kNone)
{
    // The list itself must be number 0, which the merge takes to mean its own names and evidence.
    lists.push_back(&own);
    for (const auto& other : others)
        lists.push_back(other.get());
    for (std::size_t line = 0; line < own.Lines(); ++line) {
        if (line + kAhead < own.Lines())
            table.Prefetch(own.hashes[line + kAhead]);
        if (!own.Line(line).empty())
            nameOfLine[line] = table.FindOrAdd(own.hashes[line], 0, static_cast<std::uint32_t>(line), lists).name;
    }
    // Taken before other names join, so a number below it is an own name; kNone, the largest
    // value, fails that test too.
    ownNames = static_cast<std::uint32_t>(table.Count());
}

ListBytes::ListBytes(const ListFile& list) : list_(list), lineEnd_(list.LineEnd())
{
    // A three-byte mark puts the first start at 3, so bytes 0 to 2 are kept; without lines,
    // everything is.
    const std::size_t prefix = list.Lines() > 0 ? list.starts.front() : list.bytes.size();
    if (prefix > 0)
        spans_.push_back({true, 0, prefix});
}

void ListBytes::EndLastLine()
{
    if (!lastLineOpen_)
        return;
    spans_.push_back({false, added_.size(), lineEnd_.size()});
    added_ += lineEnd_;
    lastLineOpen_ = false;
}

void ListBytes::KeepLine(std::size_t line) { KeepLines(line, line + 1); }

void ListBytes::KeepLines(std::size_t first, std::size_t last)
{
    if (first >= last)
        return;
    // Must precede the new span: when "b" of "a\nb" moves first, this puts a line end between it
    // and "a\n".
    EndLastLine();
    const std::size_t at = list_.starts[first];
    const std::string_view lastBytes = list_.LineBytes(last - 1);
    const std::size_t length = list_.starts[last - 1] + lastBytes.size() - at;
    // Adjoining runs grow one span, so a list kept in order is written as a single piece.
    if (!spans_.empty() && spans_.back().own && spans_.back().at + spans_.back().length == at)
        spans_.back().length += length;
    else
        spans_.push_back({true, at, length});
    lastLineOpen_ = lastBytes.back() != '\n' && lastBytes.back() != '\r';
}

void ListBytes::AddName(std::string_view name)
{
    EndLastLine();
    // Spans hold offsets, not views, because added_ may move as it grows; Write makes the views
    // once it is complete.
    const std::size_t at = added_.size();
    added_.append(name).append(lineEnd_);
    if (!spans_.empty() && !spans_.back().own && spans_.back().at + spans_.back().length == at)
        spans_.back().length += added_.size() - at;
    else
        spans_.push_back({false, at, added_.size() - at});
}

void ListBytes::Write(const std::string& path) const
{
    std::vector<std::string_view> pieces;
    for (const Span& span : spans_)
        pieces.push_back((span.own ? list_.bytes : std::string_view(added_)).substr(span.at, span.length));
    ReplaceFile(path, pieces);
}

void ReplaceFile(const std::string& path, const std::vector<std::string_view>& pieces)
{
    PendingArchive pending(platform::FullPath(path));
    platform::File& file = pending.File();
    for (const std::string_view bytes : pieces)
        for (std::size_t done = 0; done < bytes.size();) {
            // Pieces of a size every system writes whole.
            const std::size_t piece = std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 30);
            const std::size_t wrote = file.Write(bytes.data() + done, piece);
            if (wrote != piece)
                throw file.WriteFailure();
            done += wrote;
        }
    // Reached only when all pieces are written in full, since a short write throws first.
    pending.Commit(true);
}

}  // namespace brv::evidence
