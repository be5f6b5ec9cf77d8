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
#include <unordered_set>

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
constexpr std::size_t kReadSize = 64 * 1024;
// Extension partners kept per extension, the most common ones.
constexpr std::size_t kMaxPartners = 3;

enum ReferenceTier : std::size_t { AsItStands = 0, BesideReferrer = 1, UnderTopFolder = 2, OtherExtension = 3 };

// What a byte can be in a reference: nothing (it ends the run), part of a
// name, or a mark that makes the run worth trying (a separator or a dot).
enum class ByteKind : unsigned char { Ends, Part, Mark };

constexpr std::array<ByteKind, 256> MakeByteKinds()
{
    std::array<ByteKind, 256> kinds{};
    for (std::size_t c = 0; c < kinds.size(); ++c)
        kinds[c] = c < 0x20 || c == 0x7F ? ByteKind::Ends : ByteKind::Part;
    for (const unsigned char c : std::string_view("\"'<>|*?=(),;[]{}`"))
        kinds[c] = ByteKind::Ends;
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
    std::unordered_set<std::string> tops;
    std::unordered_map<std::string, std::vector<std::string>> extensionsOfStem;
    for (const std::string_view name : knownNames) {
        const std::string_view top = TopFolderOf(name);
        if (!top.empty() && tops.insert(FoldCase(top)).second)
            context.topFolders.emplace_back(top);
        const std::string_view extension = ExtensionOf(name);
        if (!extension.empty())
            extensionsOfStem[FoldCase(name.substr(0, name.size() - extension.size()))].push_back(FoldCase(extension));
    }
    std::unordered_map<std::string, std::unordered_map<std::string, std::size_t>> pairs;
    for (const auto& [stem, extensions] : extensionsOfStem)
        for (const std::string& a : extensions)
            for (const std::string& b : extensions)
                if (a != b)
                    ++pairs[a][b];
    for (const auto& [from, counts] : pairs) {
        std::vector<std::pair<std::size_t, std::string>> ranked;
        for (const auto& [to, count] : counts)
            if (count >= 2)
                ranked.emplace_back(count, to);
        std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (std::size_t i = 0; i < std::min(ranked.size(), kMaxPartners); ++i)
            context.partners[from].push_back(ranked[i].second);
    }
    return context;
}

// The scan of one entry's data: its runs of text cut into references, each
// tried in every form it can take.
class ReferenceReader {
public:
    ReferenceReader(const ReferenceContext& context, std::string_view referrerFolder, Emitter& emitter,
                    std::array<DistinctCounter, kRecoveryTiers>& counters)
        : context_(context), folder_(referrerFolder), emitter_(emitter), counters_(counters)
    {
    }

    void Scan(const unsigned char* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i, ++position_) {
            const unsigned char c = bytes[i];
            Push(ansi_, c);
            // UTF-16LE: a printable ASCII character, then a zero byte. Text
            // may start at either alignment, so each has a run of its own;
            // this byte ends the pair the byte before it began.
            const std::size_t low = position_ & 1;
            const std::size_t high = low ^ 1;
            if (position_ > 0) {
                const unsigned char pending = low_[high];
                Push(wide_[high], c == 0 && pending < 0x7F ? pending : 0);
            }
            low_[low] = c;
        }
    }
    void Finish()
    {
        Push(ansi_, 0);
        Push(wide_[0], 0);
        Push(wide_[1], 0);
    }

private:
    // Adds a character to a run; a delimiter ('\0') ends the run and tries it.
    struct Run {
        std::string text;
        bool marked = false;  // holds a separator or a dot
    };

    // Adds a byte to a run; a byte that ends runs tries the run. Most runs in
    // binary data are a few bytes without a mark, and cost nothing more.
    void Push(Run& run, unsigned char c)
    {
        const ByteKind kind = kByteKinds[c];
        if (kind != ByteKind::Ends) {
            if (run.text.size() <= kMaxReferenceLength)
                run.text += static_cast<char>(c);
            run.marked = run.marked || kind == ByteKind::Mark;
            return;
        }
        if (run.marked && run.text.size() >= kMinReferenceLength && run.text.size() <= kMaxReferenceLength)
            TryRun(run.text);
        run.text.clear();
        run.marked = false;
    }

    // The run whole, and each of its parts between blanks and '#': paths
    // may hold blanks, a line may hold a path among words, and a link may
    // name a place inside its file ("page.html#part").
    void TryRun(std::string_view run)
    {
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
    std::array<DistinctCounter, kRecoveryTiers>& counters_;
    Run ansi_;
    Run wide_[2];
    unsigned char low_[2] = {0, 0};
    std::uint64_t position_ = 0;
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
    std::array<DistinctCounter, kRecoveryTiers> counters;
    RunShared(threads, entries.size(), [&](unsigned thread, std::size_t i) {
        const ScannedEntry& scanned = entries[i];
        auto& handle = handles[thread][scanned.archive];
        if (!handle)
            handle = std::make_unique<ArchiveData>(scan.archives[scanned.archive]);
        const std::optional<std::string_view> name = scan.nameOf ? scan.nameOf(scanned.entry.nameHash) : std::nullopt;
        const std::string_view folder = name ? name->substr(0, EntryFolderLength(*name)) : std::string_view();
        ReferenceReader reader(context, folder, emitters[thread], counters);
        if (scanned.entry.dataSize == 0 && emitters[thread].IsTarget(scanned.entry.nameHash))
            found[thread].push_back({scanned.entry.nameHash, &ContentTypeOf(nullptr, 0)});
        std::vector<char> buffer(kReadSize);
        const std::uint64_t size = std::min<std::uint64_t>(scanned.entry.dataSize, kMaxReferenceScanBytes);
        for (std::uint64_t at = 0; at < size;) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, size - at));
            const std::size_t got = handle->ReadAt(scanned.entry.dataOffset + at, buffer.data(), want);
            const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
            if (at == 0 && emitters[thread].IsTarget(scanned.entry.nameHash))
                found[thread].push_back({scanned.entry.nameHash, &ContentTypeOf(bytes, std::min(got, kContentSniffSize))});
            reader.Scan(bytes, got);
            if (got < want)
                break;  // the data runs past the end of the archive
            at += got;
        }
        reader.Finish();
    });
    for (std::size_t tier = 0; tier < kRecoveryTiers; ++tier)
        emitters[0].AddCount(RecoveryStrategy::References, tier, counters[tier].Estimate());
    for (auto& perThread : found)
        types.insert(types.end(), perThread.begin(), perThread.end());
}

}  // namespace brv::recovery
