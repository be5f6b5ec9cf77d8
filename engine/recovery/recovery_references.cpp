// Names read from the archives' own data: scripts, models, materials and
// manifests name the files they load. Every entry is scanned for path-like
// strings, and each is tried as it stands, relative to the referring entry's
// folder, under the top folders the list knows, and with the extensions the
// list shows as partners.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include "common/parallel.h"
#include "recovery/recovery_candidates.h"
#include "xpac/content_type.h"
#include "xpac/entry_data.h"
#include "xpac/unpack.h"

namespace brv::recovery {

namespace {

// A reference is a short text; longer runs are prose or data.
constexpr std::size_t kMaxReferenceLength = 260;
constexpr std::size_t kMinReferenceLength = 3;
// Top folders a reference is tried under, the most used ones.
constexpr std::size_t kMaxTopFolders = 64;
// Extension partners kept per extension, the most common ones.
constexpr std::size_t kMaxPartners = 3;

enum ReferenceTier : std::size_t { AsItStands = 0, BesideReferrer = 1, UnderTopFolder = 2, OtherExtension = 3 };
constexpr std::size_t kReferenceTiers = 4;

// What a byte can be in a reference: nothing (it ends the run), part of a
// name, or a mark that makes the run worth trying (a separator or a dot).
enum class ByteKind : unsigned char { Ends, Part, Mark };

// Letters, digits and the punctuation file names use: in binary data, which
// is mostly noise, each other byte ends a run, so few runs look like paths.
constexpr std::array<ByteKind, 256> MakeByteKinds()
{
    std::array<ByteKind, 256> kinds{};
    for (std::size_t c = 0; c < kinds.size(); ++c) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        kinds[c] = alnum ? ByteKind::Part : ByteKind::Ends;
    }
    for (const unsigned char c : std::string_view(" !#$%&+-@^_~"))
        kinds[c] = ByteKind::Part;
    for (const unsigned char c : std::string_view("/\\."))
        kinds[c] = ByteKind::Mark;
    return kinds;
}
constexpr std::array<ByteKind, 256> kByteKinds = MakeByteKinds();

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A separator, or an extension of one to five letters or digits at the end.
bool LooksLikePath(std::string_view text)
{
    if (text.find_first_of("\\/") != std::string_view::npos)
        return true;
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || text.size() - dot - 1 == 0 || text.size() - dot - 1 > 5)
        return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(dot) + 1, text.end(), IsAlnum);
}

// '/' read as '\', an escaped "\\" as one, "." parts dropped and ".." parts
// taken back against the folder before; a leading separator dropped.
// Nothing when ".." climbs above the top.
std::optional<std::string> Normalize(std::string_view folder, std::string_view reference)
{
    std::vector<std::string> parts;
    const auto addParts = [&](std::string_view text) {
        std::string part;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            const char c = i < text.size() ? text[i] : '\\';
            if (c != '\\' && c != '/') {
                part += c;
                continue;
            }
            if (part == "..") {
                if (parts.empty())
                    return false;
                parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        }
        return true;
    };
    if (!addParts(folder) || !addParts(reference) || parts.empty())
        return std::nullopt;
    std::string name;
    for (const std::string& part : parts)
        name += (name.empty() ? "" : "\\") + part;
    return name;
}

// Counts the distinct hashes offered to one tier in constant memory: a
// bitmap of hash buckets, and the estimate of linear counting from the
// share of buckets left empty. A text referred to a thousand times is one
// chance of a false hit, not a thousand.
class DistinctCounter {
public:
    DistinctCounter() : words_(kBits / 64) {}
    void Add(std::uint32_t hash)
    {
        const std::uint32_t bit = (hash * 0x9E3779B1u) >> (32 - kBitsLog);
        words_[bit >> 6].fetch_or(std::uint64_t{1} << (bit & 63), std::memory_order_relaxed);
    }
    std::uint64_t Estimate() const
    {
        std::uint64_t set = 0;
        for (const auto& word : words_)
            set += static_cast<std::uint64_t>(std::popcount(word.load(std::memory_order_relaxed)));
        if (set == 0)
            return 0;
        const double empty = std::max(1.0, static_cast<double>(kBits - set)) / static_cast<double>(kBits);
        return static_cast<std::uint64_t>(std::ceil(-static_cast<double>(kBits) * std::log(empty)));
    }

private:
    static constexpr unsigned kBitsLog = 25;
    static constexpr std::size_t kBits = std::size_t{1} << kBitsLog;
    std::vector<std::atomic<std::uint64_t>> words_;
};

// What the known names teach the scan: their top folders and, per
// extension, the extensions the same file name often has beside it.
struct ReferenceContext {
    std::vector<std::string> topFolders;
    std::unordered_map<std::string, std::vector<std::string>> partners;  // folded extension -> extensions
};

ReferenceContext LearnContext(const std::vector<std::string_view>& knownNames)
{
    ReferenceContext context;
    // Folded top folder -> its names, and the spelling first seen.
    std::unordered_map<std::string, std::pair<std::size_t, std::string_view>> tops;
    std::unordered_map<std::string, std::vector<std::string>> extensionsOfStem;
    // Folded extension -> its spelling as first seen, for the names it makes.
    std::unordered_map<std::string, std::string_view> spellings;
    for (const std::string_view name : knownNames) {
        const std::string_view top = TopFolderOf(name);
        if (!top.empty()) {
            auto& [count, spelling] = tops[FoldCase(top)];
            if (count++ == 0)
                spelling = top;
        }
        const std::string_view extension = ExtensionOf(name);
        if (!extension.empty()) {
            std::string folded = FoldCase(extension);
            spellings.try_emplace(folded, extension);
            extensionsOfStem[FoldCase(name.substr(0, name.size() - extension.size()))].push_back(std::move(folded));
        }
    }
    // Every reference is tried under every top folder kept: a flat list of
    // thousands would multiply the candidates, so the most used are kept.
    std::vector<std::pair<std::size_t, std::string_view>> ranked;
    for (const auto& [folded, top] : tops)
        ranked.push_back(top);
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (std::size_t i = 0; i < std::min(ranked.size(), kMaxTopFolders); ++i)
        context.topFolders.emplace_back(ranked[i].second);
    std::unordered_map<std::string, std::unordered_map<std::string, std::size_t>> pairs;
    for (const auto& [stem, extensions] : extensionsOfStem)
        for (const std::string& a : extensions)
            for (const std::string& b : extensions)
                if (a != b)
                    ++pairs[a][b];
    for (const auto& [from, counts] : pairs) {
        std::vector<std::pair<std::size_t, std::string>> partners;
        for (const auto& [to, count] : counts)
            if (count >= 2)
                partners.emplace_back(count, to);
        std::sort(partners.begin(), partners.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        for (std::size_t i = 0; i < std::min(partners.size(), kMaxPartners); ++i)
            context.partners[from].emplace_back(spellings[partners[i].second]);
    }
    return context;
}

// The scan of one entry's data: its runs of text cut into references, each
// tried in every form it can take.
class ReferenceReader {
public:
    ReferenceReader(const ReferenceContext& context, std::string_view referrerFolder, Emitter& emitter,
                    std::array<DistinctCounter, kReferenceTiers>& counters)
        : context_(context), folder_(referrerFolder), emitter_(emitter), counters_(counters)
    {
    }

    // Runs are found from their marks: a separator or a dot is rare in
    // binary data, and the bytes between marks are looked at once each.
    void Scan(const unsigned char* bytes, std::size_t size)
    {
        std::size_t ansiDone = 0;
        std::size_t wideDone = 0;
        std::string wide;
        for (std::size_t i = 0; i < size; ++i) {
            if (kByteKinds[bytes[i]] != ByteKind::Mark)
                continue;
            if (i >= ansiDone) {
                std::size_t start = i;
                while (start > 0 && kByteKinds[bytes[start - 1]] != ByteKind::Ends)
                    --start;
                std::size_t end = i;
                while (end < size && kByteKinds[bytes[end]] != ByteKind::Ends)
                    ++end;
                TryRun(std::string_view(reinterpret_cast<const char*>(bytes) + start, end - start));
                ansiDone = end;
            }
            // UTF-16LE: each character a printable byte and a zero byte.
            if (i >= wideDone && i + 1 < size && bytes[i + 1] == 0) {
                const auto isWide = [&](std::size_t at) {
                    return at + 1 < size && bytes[at + 1] == 0 && kByteKinds[bytes[at]] != ByteKind::Ends;
                };
                std::size_t start = i;
                while (start >= 2 && isWide(start - 2))
                    start -= 2;
                std::size_t end = i;
                while (isWide(end))
                    end += 2;
                wide.clear();
                for (std::size_t at = start; at < end && wide.size() <= kMaxReferenceLength; at += 2)
                    wide += static_cast<char>(bytes[at]);
                TryRun(wide);
                wideDone = end;
            }
        }
    }

private:
    // The run whole, and each of its parts between blanks and '#': paths
    // may hold blanks, a line may hold a path among words, and a link may
    // name a place inside its file ("page.html#part").
    void TryRun(std::string_view run)
    {
        if (run.size() < kMinReferenceLength || run.size() > kMaxReferenceLength)
            return;
        TryReference(Trimmed(run));
        if (run.find_first_of(" #") == std::string_view::npos)
            return;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= run.size(); ++i)
            if (i == run.size() || run[i] == ' ' || run[i] == '#') {
                if (i > start)
                    TryReference(run.substr(start, i - start));
                start = i + 1;
            }
    }

    static std::string_view Trimmed(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == ':'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '.' || text.back() == ':'))
            text.remove_suffix(1);
        return text;
    }

    void TryReference(std::string_view reference)
    {
        if (reference.size() < kMinReferenceLength || !LooksLikePath(reference))
            return;
        const bool rooted = reference.front() == '\\' || reference.front() == '/';
        if (!rooted && !folder_.empty())
            if (const auto beside = Normalize(folder_, reference))
                TryName(*beside, BesideReferrer);
        const auto plain = Normalize({}, reference);
        if (!plain)
            return;
        TryName(*plain, AsItStands);
        for (const std::string& top : context_.topFolders)
            if (const auto under = Normalize(top, *plain))
                TryName(*under, UnderTopFolder);
    }

    void TryName(const std::string& name, ReferenceTier tier)
    {
        Offer(name, tier);
        const std::string_view extension = ExtensionOf(name);
        if (extension.empty())
            return;
        const auto partners = context_.partners.find(FoldCase(extension));
        if (partners == context_.partners.end())
            return;
        const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
        for (const std::string& other : partners->second)
            Offer(std::string(stem) + other, OtherExtension);
    }

    void Offer(const std::string& name, std::size_t tier)
    {
        const std::uint32_t hash = PieceOf(name).hash;
        counters_[tier].Add(hash);
        emitter_.Try(RecoveryStrategy::References, tier, hash, [&] { return name; });
    }

    const ReferenceContext& context_;
    const std::string_view folder_;
    Emitter& emitter_;
    std::array<DistinctCounter, kReferenceTiers>& counters_;
};

struct ScannedEntry {
    std::size_t archive;
    XpacEntry entry;
};

}  // namespace

void ScanReferences(const ReferenceScan& scan, const std::vector<std::string_view>& knownNames,
                    std::vector<Emitter>& emitters, std::vector<TargetType>& types)
{
    const auto threads = static_cast<unsigned>(emitters.size());
    const ReferenceContext context = LearnContext(knownNames);
    std::vector<ScannedEntry> entries;
    for (std::size_t a = 0; a < scan.archives.size(); ++a) {
        ArchiveData data(scan.archives[a]);
        if (const auto layout = data.ReadLayout())
            for (const XpacEntry& entry : layout->entries)
                entries.push_back({a, entry});
    }
    // Each thread reads through handles of its own.
    std::vector<std::vector<std::unique_ptr<ArchiveData>>> handles(threads);
    for (auto& perThread : handles)
        perThread.resize(scan.archives.size());
    std::vector<std::vector<TargetType>> found(threads);
    std::vector<std::vector<char>> buffers(threads);
    std::array<DistinctCounter, kReferenceTiers> counters;
    RunShared(threads, entries.size(), [&](unsigned thread, std::size_t i) {
        const ScannedEntry& scanned = entries[i];
        auto& handle = handles[thread][scanned.archive];
        if (!handle)
            handle = std::make_unique<ArchiveData>(scan.archives[scanned.archive]);
        const std::optional<std::string_view> name = scan.nameOf ? scan.nameOf(scanned.entry.nameHash) : std::nullopt;
        const std::string_view folder = name ? name->substr(0, EntryFolderLength(*name)) : std::string_view();
        ReferenceReader reader(context, folder, emitters[thread], counters);
        // The entry's data up to the cap, whole: a run never breaks between reads.
        std::vector<char>& buffer = buffers[thread];
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(scanned.entry.dataSize, kMaxReferenceScanBytes));
        if (buffer.size() < size)
            buffer.resize(size);
        const std::size_t got = handle->ReadAt(scanned.entry.dataOffset, buffer.data(), size);
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
        if (emitters[thread].IsTarget(scanned.entry.nameHash))
            found[thread].push_back({scanned.entry.nameHash, &ContentTypeOf(bytes, std::min(got, kContentSniffSize))});
        reader.Scan(bytes, got);
    });
    for (std::size_t tier = 0; tier < kReferenceTiers; ++tier)
        emitters[0].AddCount(RecoveryStrategy::References, tier, counters[tier].Estimate());
    for (auto& perThread : found)
        types.insert(types.end(), perThread.begin(), perThread.end());
}

}  // namespace brv::recovery
