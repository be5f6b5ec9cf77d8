// Names read from the archives' own data: scripts, models, materials and
// manifests name the files they load. Every entry is scanned for path-like
// strings, and each is tried as it stands, relative to the referring entry's
// folder, under the top folders the list knows, and with the extensions the
// list shows as partners.
//
// Most of a game's data is compressed: noise, in which one byte in four is
// a letter or digit. Read as text, each gigabyte of it gives millions of
// short runs around a dot or a separator, each a chance of a false hit that
// the estimate must count, and enough of them leave no reference sure enough
// to accept. So a run counts anywhere in text, and in other data only when it
// ends in an extension that the list or the table of content types knows,
// as the names a model or a level loads do.

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "recovery/recovery.h"
#include "xpac/archive_reader.h"
#include "xpac/content_type.h"
#include "xpac/parallel.h"

namespace brv::recovery {

namespace {

// A reference is a short text; longer runs are prose or data.
constexpr std::size_t kMaxReferenceLength = 260;
constexpr std::size_t kMinReferenceLength = 3;
// What a reference's extension may hold: letters and digits, this many at most.
constexpr std::size_t kMaxExtensionLength = 5;
// Entries are read in blocks that the cache holds while they are scanned. A
// run worth trying spans at most kScanCarry / 2 bytes (the longest reference
// as UTF-16LE, two bytes a character), so the marks of a block's last
// kScanCarry / 2 bytes are scanned with the next block, which starts with
// those bytes and as many before them.
constexpr std::size_t kScanBlock = 512 * 1024;
constexpr std::size_t kScanCarry = 4 * (kMaxReferenceLength + 2);
// Top folders a reference is tried under, the most used ones.
constexpr std::size_t kMaxTopFolders = 64;
// Extension partners kept per extension, the most common ones.
constexpr std::size_t kMaxPartners = 3;

enum ReferenceTier : std::size_t { AsItStands = 0, BesideReferrer = 1, UnderTopFolder = 2, OtherExtension = 3 };
// The same forms of a name found inside a run of binary data, after the bytes
// its run began with: tiers of their own, as they are tried only there.
constexpr std::size_t kInsideRun = 4;
constexpr std::size_t kReferenceTiers = 2 * kInsideRun;
static_assert(kReferenceTiers <= kRecoveryTiers);
// Bytes at the start of a run of binary data that may be something else (an
// id, a hash, a length field) before the name: an 8-byte hash at most.
constexpr std::size_t kMaxLeadingBytes = 8;

// What a byte can be in a reference: nothing (it ends the run), part of a
// name, or a mark that makes the run worth trying (a separator or a dot).
enum class ByteKind : unsigned char { Ends, Part, Mark };

constexpr bool IsAlnum(char c) { return IsDigit(c) || (FoldAscii(c) >= 'A' && FoldAscii(c) <= 'Z'); }

// Letters, digits and the punctuation file names use: in binary data, which
// is mostly noise, each other byte ends a run, so few runs look like paths.
constexpr std::array<ByteKind, 256> MakeByteKinds()
{
    std::array<ByteKind, 256> kinds{};
    for (std::size_t c = 0; c < kinds.size(); ++c) {
        kinds[c] = IsAlnum(static_cast<char>(c)) ? ByteKind::Part : ByteKind::Ends;
    }
    for (const unsigned char c : std::string_view(" !#$%&+-@^_~"))
        kinds[c] = ByteKind::Part;
    for (const unsigned char c : std::string_view("/\\."))
        kinds[c] = ByteKind::Mark;
    return kinds;
}
constexpr std::array<ByteKind, 256> kByteKinds = MakeByteKinds();

// A separator, or an extension of one to five letters or digits at the end.
bool LooksLikePath(std::string_view text)
{
    if (text.find_first_of("\\/") != std::string_view::npos)
        return true;
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || text.size() - dot - 1 == 0 ||
        text.size() - dot - 1 > kMaxExtensionLength)
        return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(dot) + 1, text.end(), IsAlnum);
}

// An extension of one to five letters or digits as one number, case-blind,
// each character a byte; 0 for any other text. Dots in binary data are
// checked against the known ones without building a string.
std::uint64_t ExtensionKey(std::string_view extension)
{
    if (extension.empty() || extension.size() > kMaxExtensionLength)
        return 0;
    std::uint64_t key = 0;
    for (const char c : extension) {
        if (!IsAlnum(c))
            return 0;
        key = key << 8 | static_cast<unsigned char>(FoldAscii(c));
    }
    return key;
}

// '/' read as '\', an escaped "\\" as one, "." parts dropped and ".." parts
// taken back against the folder before; a leading separator dropped. The
// name is written into `name`, which one reference after another reuses.
// False when ".." climbs above the top or nothing is left.
bool Normalize(std::string_view folder, std::string_view reference, std::string& name)
{
    name.clear();
    const auto addParts = [&](std::string_view text) {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != '\\' && text[i] != '/')
                continue;
            const std::string_view part = text.substr(start, i - start);
            start = i + 1;
            if (part == "..") {
                if (name.empty())
                    return false;
                const std::size_t cut = name.rfind('\\');
                name.resize(cut == std::string::npos ? 0 : cut);
            } else if (!part.empty() && part != ".") {
                if (!name.empty())
                    name += '\\';
                name.append(part);
            }
        }
        return true;
    };
    return addParts(folder) && addParts(reference) && !name.empty();
}

// Counts the distinct hashes offered to one tier in constant memory, the
// HyperLogLog way: 2^14 registers of one byte, each the longest run of
// leading zero bits among the mixed hashes that fall in it (about 1% off;
// below some 40,000 the share of empty registers counts, closer still). A
// text referred to a thousand times is one
// chance of a false hit, not a thousand. Each thread keeps its own, merged at
// the end, so the byte loop shares no cache line with the other core.
class DistinctCounter {
public:
    void Add(std::uint32_t hash)
    {
        std::uint64_t x = hash + 0x9E3779B97F4A7C15u;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
        x ^= x >> 31;
        const std::size_t index = x >> (64 - kIndexBits);
        const std::uint64_t rest = x << kIndexBits | std::uint64_t{1} << (kIndexBits - 1);
        const auto rank = static_cast<std::uint8_t>(std::countl_zero(rest) + 1);
        registers_[index] = std::max(registers_[index], rank);
    }
    void Merge(const DistinctCounter& other)
    {
        for (std::size_t i = 0; i < kRegisters; ++i)
            registers_[i] = std::max(registers_[i], other.registers_[i]);
    }
    std::uint64_t Estimate() const
    {
        double sum = 0;
        std::size_t empty = 0;
        for (const std::uint8_t rank : registers_) {
            sum += std::ldexp(1.0, -rank);
            empty += rank == 0 ? 1 : 0;
        }
        const auto m = static_cast<double>(kRegisters);
        double estimate = 0.7213 / (1 + 1.079 / m) * m * m / sum;
        if (estimate <= 2.5 * m && empty > 0)
            estimate = m * std::log(m / static_cast<double>(empty));
        return static_cast<std::uint64_t>(std::llround(estimate));
    }

private:
    static constexpr unsigned kIndexBits = 14;
    static constexpr std::size_t kRegisters = std::size_t{1} << kIndexBits;
    std::vector<std::uint8_t> registers_ = std::vector<std::uint8_t>(kRegisters, 0);
};

using TierCounters = std::array<DistinctCounter, kReferenceTiers>;

// A text that candidates are joined from, with its piece ready: the scan
// hashes every form of a reference and builds the name only for a hit.
struct Part {
    std::string text;
    NamePiece piece;
};

// What the known names teach the scan: their top folders and, per
// extension, the extensions the same file name often has beside it.
struct ReferenceContext {
    std::vector<Part> topFolders;  // each as a reference joins it, with its separator
    std::unordered_map<std::string, std::vector<Part>> partners;  // folded extension -> extensions
    std::vector<std::uint64_t> extensionKeys;  // sorted: of the list's names and the content types
    // A bit per slot that some key falls in: in binary data most keys are
    // noise, turned away by one lookup.
    std::bitset<4096> extensionSlots;

    static std::size_t SlotOf(std::uint64_t key) { return (key * 0x9E3779B97F4A7C15u) >> 52; }
    void AddExtensionKey(std::uint64_t key)
    {
        if (key == 0)
            return;
        extensionKeys.push_back(key);
        extensionSlots.set(SlotOf(key));
    }
    bool KnowsExtension(std::uint64_t key) const
    {
        return key != 0 && extensionSlots.test(SlotOf(key)) &&
               std::binary_search(extensionKeys.begin(), extensionKeys.end(), key);
    }
};

Part PartOf(std::string text)
{
    const NamePiece piece = PieceOf(text);
    return {std::move(text), piece};
}

const Part kNoFolder{};

// Every reference is tried under every top folder kept: a flat list of
// thousands would multiply the candidates, so the most used are kept.
void LearnTopFolders(const std::vector<std::string_view>& knownNames, ReferenceContext& context)
{
    // Each top folder, case-blind: its names, and the spelling first seen.
    std::unordered_map<std::uint64_t, std::pair<std::size_t, std::string_view>> tops;
    for (const std::string_view name : knownNames) {
        const std::string_view top = TopFolderOf(name);
        if (top.empty())
            continue;
        auto& [count, spelling] = tops[Fingerprint(top)];
        if (count++ == 0)
            spelling = top;
    }
    std::vector<std::pair<std::size_t, std::string_view>> ranked;
    for (const auto& [print, top] : tops)
        ranked.push_back(top);
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::string top;
    for (std::size_t i = 0; i < std::min(ranked.size(), kMaxTopFolders); ++i)
        if (Normalize(ranked[i].second, {}, top))
            context.topFolders.push_back(PartOf(top + '\\'));
}

// The extensions the list knows, and for each the ones that the same name
// (case-blind, up to its extension) has most often beside it.
void LearnExtensions(const std::vector<std::string_view>& knownNames, ReferenceContext& context)
{
    // Each extension folded, numbered in order of first use, with its spelling as first seen.
    std::unordered_map<std::string, std::uint32_t> numbers;
    std::vector<std::string> folded;
    std::vector<std::string_view> spellings;
    // Each name with an extension as the fingerprint of what comes before
    // it and the extension's number: sorted, the names of one stem meet.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> stems;
    for (const std::string_view name : knownNames) {
        const std::string_view extension = ExtensionOf(name);
        if (extension.empty())
            continue;
        const auto [at, added] = numbers.try_emplace(FoldCase(extension), static_cast<std::uint32_t>(folded.size()));
        if (added) {
            folded.push_back(at->first);
            spellings.push_back(extension);
        }
        stems.emplace_back(Fingerprint(name.substr(0, name.size() - extension.size())), at->second);
    }
    std::sort(stems.begin(), stems.end());
    std::unordered_map<std::uint64_t, std::size_t> pairs;
    for (std::size_t i = 0, j; i < stems.size(); i = j) {
        for (j = i; j < stems.size() && stems[j].first == stems[i].first;)
            ++j;
        for (std::size_t a = i; a < j; ++a)
            for (std::size_t b = i; b < j; ++b)
                if (stems[a].second != stems[b].second)
                    ++pairs[std::uint64_t{stems[a].second} << 32 | stems[b].second];
    }
    stems = {};
    for (const std::string& extension : folded)
        context.AddExtensionKey(ExtensionKey(extension));
    for (const std::string_view extension : TypeExtensions())
        context.AddExtensionKey(ExtensionKey(extension));
    std::sort(context.extensionKeys.begin(), context.extensionKeys.end());
    context.extensionKeys.erase(std::unique(context.extensionKeys.begin(), context.extensionKeys.end()),
                                context.extensionKeys.end());
    // Per extension, its partners seen twice or more: most often first.
    std::vector<std::vector<std::pair<std::size_t, std::uint32_t>>> partners(folded.size());
    for (const auto& [pair, count] : pairs)
        if (count >= 2)
            partners[pair >> 32].emplace_back(count, static_cast<std::uint32_t>(pair));
    for (std::size_t from = 0; from < partners.size(); ++from) {
        std::sort(partners[from].begin(), partners[from].end(), [&](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : folded[a.second] < folded[b.second];
        });
        for (std::size_t i = 0; i < std::min(partners[from].size(), kMaxPartners); ++i)
            context.partners[folded[from]].push_back(PartOf(std::string(spellings[partners[from][i].second])));
    }
}

ReferenceContext LearnContext(const std::vector<std::string_view>& knownNames)
{
    ReferenceContext context;
    LearnTopFolders(knownNames, context);
    LearnExtensions(knownNames, context);
    return context;
}

// The marks among the 64 bytes at p, one bit each, lowest byte lowest: dots,
// and with separators too unless DotsOnly.
#if defined(__SSE2__)
template <bool DotsOnly>
std::uint64_t MarksOf64(const unsigned char* p)
{
    const __m128i one = _mm_set1_epi8(1);
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i dot = _mm_set1_epi8('.');
    __m128i found[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        // '.' and '/' differ in the lowest bit alone, so one comparison finds both.
        if constexpr (DotsOnly)
            found[i] = _mm_cmpeq_epi8(block, dot);
        else
            found[i] = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(block, one), slash), _mm_cmpeq_epi8(block, backslash));
    }
    // Most blocks of binary data hold no mark: one test turns them away.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(found[0], found[1]), _mm_or_si128(found[2], found[3]))) == 0)
        return 0;
    std::uint64_t marks = 0;
    for (std::size_t i = 0; i < 4; ++i)
        marks |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(found[i]))} << (16 * i);
    return marks;
}
#else
template <bool DotsOnly>
std::uint64_t MarksOf64(const unsigned char* p)
{
    std::uint64_t marks = 0;
    for (std::size_t i = 0; i < 64; ++i)
        if (DotsOnly ? p[i] == '.' : kByteKinds[p[i]] == ByteKind::Mark)
            marks |= std::uint64_t{1} << i;
    return marks;
}
#endif

// Calls visit with the offset of each mark in [from, to), in order. Most of
// binary data holds none, and is passed over 64 bytes at a time.
template <bool DotsOnly, class Visit>
void ForEachMark(const unsigned char* bytes, std::size_t from, std::size_t to, const Visit& visit)
{
    std::size_t at = from;
    for (; at + 64 <= to; at += 64)
        for (std::uint64_t marks = MarksOf64<DotsOnly>(bytes + at); marks != 0; marks &= marks - 1)
            visit(at + static_cast<std::size_t>(std::countr_zero(marks)));
    for (; at < to; ++at)
        if (DotsOnly ? bytes[at] == '.' : kByteKinds[bytes[at]] == ByteKind::Mark)
            visit(at);
}

// The key of the extension after the dot at `dot`, read as bytes (stride 1)
// or as UTF-16LE characters (stride 2), when one to five letters or digits
// follow it and then no letter or digit; else 0.
std::uint64_t ExtensionKeyAfter(const unsigned char* bytes, std::size_t size, std::size_t dot, std::size_t stride)
{
    const auto alnumAt = [&](std::size_t at) {
        return at + stride <= size && IsAlnum(static_cast<char>(bytes[at])) && (stride == 1 || bytes[at + 1] == 0);
    };
    std::uint64_t key = 0;
    std::size_t length = 0;
    for (std::size_t at = dot + stride; alnumAt(at); at += stride) {
        if (++length > kMaxExtensionLength)
            return 0;
        const unsigned char c = bytes[at];
        key = key << 8 | static_cast<unsigned char>(FoldAscii(static_cast<char>(c)));
    }
    return key;
}

// The scan of one entry's data: its runs of text cut into references, each
// tried in every form it can take.
class ReferenceReader {
public:
    ReferenceReader(const ReferenceContext& context, Emitter& emitter, TierCounters& counters)
        : context_(context), emitter_(emitter), counters_(counters)
    {
    }

    // Runs are found from their marks, which are rare in binary data, and
    // the bytes between marks are looked at once each. In text every
    // separator or dot is looked at; in other data only a dot before an
    // extension that is known. The runs of the marks in [from, to) are read,
    // as far as they reach in size.
    void Scan(Referrer referrer, std::string_view referrerFolder, bool text, const unsigned char* bytes,
              std::size_t size, std::size_t from, std::size_t to)
    {
        referrer_ = referrer;
        folder_ = referrerFolder;
        text_ = text;
        std::size_t ansiDone = from;
        std::size_t wideDone = from;
        const auto worthReading = [&](std::size_t dot, std::size_t stride) {
            return text || context_.KnowsExtension(ExtensionKeyAfter(bytes, size, dot, stride));
        };
        const auto visit = [&](std::size_t i) {
            if (i >= ansiDone && worthReading(i, 1))
                ansiDone = ReadRun(bytes, size, i);
            // UTF-16LE: each character a printable byte and a zero byte.
            if (i >= wideDone && i + 1 < size && bytes[i + 1] == 0 && worthReading(i, 2))
                wideDone = ReadWideRun(bytes, size, i);
        };
        if (text)
            ForEachMark<false>(bytes, from, to, visit);
        else
            ForEachMark<true>(bytes, from, to, visit);
    }

private:
    // The run of bytes around the mark at i; returns where it ends.
    std::size_t ReadRun(const unsigned char* bytes, std::size_t size, std::size_t i)
    {
        std::size_t start = i;
        while (start > 0 && kByteKinds[bytes[start - 1]] != ByteKind::Ends)
            --start;
        std::size_t end = i;
        while (end < size && kByteKinds[bytes[end]] != ByteKind::Ends)
            ++end;
        TryRun(std::string_view(reinterpret_cast<const char*>(bytes) + start, end - start));
        return end;
    }

    // The run of UTF-16LE characters around the mark at i; returns where it ends.
    std::size_t ReadWideRun(const unsigned char* bytes, std::size_t size, std::size_t i)
    {
        const auto isWide = [&](std::size_t at) {
            return at + 1 < size && bytes[at + 1] == 0 && kByteKinds[bytes[at]] != ByteKind::Ends;
        };
        std::size_t start = i;
        while (start >= 2 && isWide(start - 2))
            start -= 2;
        std::size_t end = i;
        while (isWide(end))
            end += 2;
        wide_.clear();
        for (std::size_t at = start; at < end && wide_.size() <= kMaxReferenceLength; at += 2)
            wide_ += static_cast<char>(bytes[at]);
        TryRun(wide_);
        return end;
    }

    // The run whole, and each of its parts between blanks and '#': paths
    // may hold blanks, a line may hold a path among words, and a link may
    // name a place inside its file ("page.html#part").
    void TryRun(std::string_view run)
    {
        if (run.size() < kMinReferenceLength || run.size() > kMaxReferenceLength)
            return;
        hit_ = false;
        TryReference(Trimmed(run), 0);
        if (run.find_first_of(" #") != std::string_view::npos) {
            std::size_t start = 0;
            for (std::size_t i = 0; i <= run.size(); ++i)
                if (i == run.size() || run[i] == ' ' || run[i] == '#') {
                    if (i > start)
                        TryReference(run.substr(start, i - start), 0);
                    start = i + 1;
                }
        }
        if (!text_ && !hit_)
            TryInside(run);
    }

    // In binary data a name often follows bytes that happen to be printable
    // (an id, a hash, a length field), and its run then starts too early: a
    // run that named nothing is tried again from each of its first bytes,
    // within its first part (a name starts before its first separator, or
    // before the dot of a file name alone).
    void TryInside(std::string_view run)
    {
        const std::size_t separator = run.find_first_of("\\/");
        const std::size_t firstPart = separator != std::string_view::npos ? separator : run.rfind('.');
        if (firstPart == std::string_view::npos)
            return;
        for (std::size_t start = 1; start < firstPart && start <= kMaxLeadingBytes; ++start)
            TryReference(Trimmed(run.substr(start)), kInsideRun);
    }

    static std::string_view Trimmed(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == ':'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '.' || text.back() == ':'))
            text.remove_suffix(1);
        return text;
    }

    // The reference in every form, in the tiers from shift on.
    void TryReference(std::string_view reference, std::size_t shift)
    {
        if (reference.size() < kMinReferenceLength)
            return;
        if (!(text_ ? LooksLikePath(reference) : EndsInKnownExtension(reference)))
            return;
        const bool rooted = reference.front() == '\\' || reference.front() == '/';
        if (!rooted && !folder_.empty() && Normalize(folder_, reference, name_))
            TryForms(kNoFolder, FormsOfName(), shift + BesideReferrer);
        if (!Normalize({}, reference, name_))
            return;
        const Forms forms = FormsOfName();
        TryForms(kNoFolder, forms, shift + AsItStands);
        for (const Part& top : context_.topFolders)
            TryForms(top, forms, shift + UnderTopFolder);
    }

    // A file name with a stem and an extension the context knows, after the
    // last separator: what a run in binary data must end in.
    bool EndsInKnownExtension(std::string_view reference) const
    {
        const std::string_view file = reference.substr(reference.find_last_of("\\/") + 1);
        const std::size_t dot = file.rfind('.');
        return dot != std::string_view::npos && dot > 0 && context_.KnowsExtension(ExtensionKey(file.substr(dot + 1)));
    }

    // name_ as pieces: whole, and as its stem for the partners of its extension.
    struct Forms {
        NamePiece whole;
        NamePiece stem;
        std::string_view stemText;
        const std::vector<Part>* partners = nullptr;
    };

    Forms FormsOfName()
    {
        Forms forms{PieceOf(name_), {}, {}, nullptr};
        const std::string_view extension = ExtensionOf(name_);
        if (extension.empty())
            return forms;
        extension_.assign(extension);
        for (char& c : extension_)
            c = FoldAscii(c);
        const auto partners = context_.partners.find(extension_);
        if (partners == context_.partners.end())
            return forms;
        forms.stemText = std::string_view(name_).substr(0, name_.size() - extension.size());
        forms.stem = PieceOf(forms.stemText);
        forms.partners = &partners->second;
        return forms;
    }

    // name_ under the folder given, and with each partner of its extension.
    void TryForms(const Part& under, const Forms& forms, std::size_t tier)
    {
        Offer(Join(under.piece, forms.whole).hash, tier, under.text, name_);
        if (forms.partners == nullptr)
            return;
        const NamePiece stem = Join(under.piece, forms.stem);
        const std::size_t other = tier - tier % kInsideRun + OtherExtension;
        for (const Part& partner : *forms.partners)
            Offer(Join(stem, partner.piece).hash, other, under.text, forms.stemText, partner.text);
    }

    void Offer(std::uint32_t hash, std::size_t tier, std::string_view a, std::string_view b, std::string_view c = {})
    {
        counters_[tier].Add(hash);
        hit_ = hit_ || emitter_.IsTarget(hash);
        emitter_.Try(
            RecoveryStrategy::References, tier, hash,
            [&] {
                std::string name;
                name.reserve(a.size() + b.size() + c.size());
                return name.append(a).append(b).append(c);
            },
            referrer_);
    }

    const ReferenceContext& context_;
    // The entry being scanned, which each name read in it is told with.
    Referrer referrer_;
    std::string_view folder_;
    bool text_ = true;
    // Some form of the run being tried hit an unknown hash.
    bool hit_ = false;
    Emitter& emitter_;
    TierCounters& counters_;
    // Reused from one reference to the next, so that the byte loop allocates nothing.
    std::string name_;
    std::string extension_;
    std::string wide_;
};

struct ScannedEntry {
    std::size_t archive;
    XpacEntry entry;
};

// The entry's data up to the cap, block by block, so that what a read brings
// in is scanned while the cache still holds it. The bytes after the last
// mark scanned are carried to the next block with as many before them as a
// run may hold, so that no run breaks between reads. The type of the data,
// told by the first block, is handed to `typed` and sets how the entry is
// read. A stop is seen between blocks.
template <class Typed>
void ScanInBlocks(ArchiveReader& data, const ScannedEntry& scanned, unsigned char* bytes, ReferenceReader& reader,
                  std::string_view folder, const Progress& progress, const Typed& typed)
{
    const XpacEntry& entry = scanned.entry;
    const Referrer referrer{scanned.archive, entry.nameHash};
    const auto total = static_cast<std::size_t>(std::min<std::uint64_t>(entry.dataSize, kMaxReferenceScanBytes));
    std::size_t kept = 0;
    std::size_t from = 0;
    bool text = false;
    for (std::size_t done = 0;;) {
        progress.Check();
        const std::size_t want = std::min(kScanBlock, total - done);
        const std::size_t got = data.ReadAt(entry.dataOffset + done, bytes + kept, want);
        if (done == 0) {
            const ContentType& type = ContentTypeOf(bytes, std::min(got, kContentSniffSize));
            typed(type);
            text = type.text;
        }
        done += got;
        const std::size_t size = kept + got;
        const bool last = got < want || done == total;
        const std::size_t to = last ? size : size - kScanCarry / 2;
        reader.Scan(referrer, folder, text, bytes, size, from, to);
        if (last)
            return;
        const std::size_t carried = to - kScanCarry / 2;
        std::memmove(bytes, bytes + carried, size - carried);
        kept = size - carried;
        from = to - carried;
    }
}

}  // namespace

bool ReadsAsWritten(std::size_t tier)
{
    const std::size_t form = tier % kInsideRun;
    return form == AsItStands || form == BesideReferrer;
}

void ScanReferences(const ReferenceScan& scan, const std::vector<std::string_view>& knownNames,
                    std::vector<Emitter>& emitters, std::vector<TargetType>& types, Progress& progress,
                    unsigned share)
{
    const auto threads = static_cast<unsigned>(emitters.size());
    const ReferenceContext context = LearnContext(knownNames);
    std::vector<ScannedEntry> entries;
    for (std::size_t a = 0; a < scan.archives.size(); ++a) {
        ArchiveReader data(scan.archives[a]);
        // As a reader reads it: the header need not be whole, as it must be to write one like it.
        if (const auto table = data.ReadTable(TableUse::Reading))
            for (const XpacEntry& entry : table->entries)
                entries.push_back({a, entry});
    }
    progress.Begin(share, entries.size());
    // Each thread reads through handles of its own.
    std::vector<std::vector<std::unique_ptr<ArchiveReader>>> handles(threads);
    for (auto& perThread : handles)
        perThread.resize(scan.archives.size());
    std::vector<std::vector<TargetType>> found(threads);
    // Uninitialised: each read fills what it scans.
    std::vector<std::unique_ptr<unsigned char[]>> buffers(threads);
    for (auto& buffer : buffers)
        buffer = std::make_unique_for_overwrite<unsigned char[]>(kScanCarry + kScanBlock);
    std::vector<TierCounters> counters(threads);
    std::vector<std::unique_ptr<ReferenceReader>> readers;
    for (unsigned t = 0; t < threads; ++t)
        readers.push_back(std::make_unique<ReferenceReader>(context, emitters[t], counters[t]));
    RunShared(threads, entries.size(), [&](unsigned thread, std::size_t i) {
        const ScannedEntry& scanned = entries[i];
        auto& handle = handles[thread][scanned.archive];
        if (!handle)
            handle = std::make_unique<ArchiveReader>(scan.archives[scanned.archive]);
        const std::optional<std::string_view> name = scan.nameOf ? scan.nameOf(scanned.entry.nameHash) : std::nullopt;
        const std::string_view folder = name ? name->substr(0, EntryFolderLength(*name)) : std::string_view();
        const bool target = emitters[thread].IsTarget(scanned.entry.nameHash);
        ScanInBlocks(*handle, scanned, buffers[thread].get(), *readers[thread], folder, progress,
                     [&](const ContentType& type) {
                         if (target)
                             found[thread].push_back({scanned.entry.nameHash, &type});
                     });
        progress.Step();
    });
    for (std::size_t tier = 0; tier < kReferenceTiers; ++tier) {
        for (unsigned t = 1; t < threads; ++t)
            counters[0][tier].Merge(counters[t][tier]);
        emitters[0].AddCount(RecoveryStrategy::References, tier, counters[0][tier].Estimate());
    }
    for (auto& perThread : found)
        types.insert(types.end(), perThread.begin(), perThread.end());
}

}  // namespace brv::recovery
