#include "xpac/name_base.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "brv_hash.h"
#include "names/hash_index.h"
#include "names/list_lines.h"
#include "names/prefetch.h"
#include "platform/file.h"
#include "xpac/entry_name.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

// Line starts are 32-bit offsets: a list of this many bytes or more is refused.
constexpr std::size_t kListSizeLimit = std::numeric_limits<std::uint32_t>::max();

void ThrowIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw Stopped{};
}

[[noreturn]] void ThrowListTooLarge(const std::string& path)
{
    throw XpacError("Cannot open file \"" + platform::FullPath(path) + "\". The list is larger than 4 GB");
}

// What the system says of the list's size, as a first guess only: a pipe or a
// device has no size to tell (a FIFO tells 0), and a file may grow while it
// is read.
std::uint64_t SizeGuess(const platform::File& file)
{
    try {
        return file.Size();
    } catch (const XpacError&) {
        return 0;
    }
}

// The line ends in text: a CR LF counts once.
std::size_t CountLineEnds(const char* text, std::size_t size)
{
    std::size_t ends = 0;
    for (std::size_t i = 0; i < size; ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == size || text[i + 1] != '\n')))
            ++ends;
    return ends;
}

// Where the text ends within bytes just read: at its first zero byte, if any.
std::size_t TextIn(const char* bytes, std::size_t size)
{
    const void* const zero = std::memchr(bytes, '\0', size);
    return zero == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
}

}  // namespace

ListText ReadListText(const std::string& path)
{
    platform::File file = platform::File::OpenForReading(path, platform::Sharing::OthersMayRead);
    const std::uint64_t guess = SizeGuess(file);
    if (guess >= kListSizeLimit)
        ThrowListTooLarge(path);
    ListText list;
    std::size_t capacity = static_cast<std::size_t>(guess) + 1;
    list.text = std::make_unique_for_overwrite<char[]>(capacity);
    const auto took = [&list](const char* bytes, std::size_t got) {
        const std::size_t text = TextIn(bytes, got);
        list.zeroEnded = text < got;
        return text;
    };
    for (;;) {
        const std::size_t room = capacity - 1 - list.size;
        if (room > 0) {
            const std::size_t got = file.Read(list.text.get() + list.size, room);
            list.size += took(list.text.get() + list.size, got);
            if (got < room || list.zeroEnded)
                break;  // a read comes back short only at the end
            continue;
        }
        // Full as guessed: whatever else comes makes the buffer grow.
        char more[64 * 1024];
        const std::size_t got = took(more, file.Read(more, sizeof more));
        if (got == 0)
            break;
        if (list.size + got >= kListSizeLimit)
            ThrowListTooLarge(path);
        capacity = std::min(std::max(capacity * 2, list.size + got + 1), kListSizeLimit + 1);
        auto larger = std::make_unique_for_overwrite<char[]>(capacity);
        std::memcpy(larger.get(), list.text.get(), list.size);
        std::memcpy(larger.get() + list.size, more, got);
        list.text = std::move(larger);
        list.size += got;
        if (list.zeroEnded)
            break;
    }
    list.text[list.size] = '\0';
    if (list.zeroEnded)
        list.zeroByteLine = CountLineEnds(list.text.get(), list.size);
    return list;
}

namespace {

// Each line end becomes a zero byte, so every line is a C string in place.
void SplitLines(char* const base, std::size_t size, std::vector<std::uint32_t>& starts)
{
    ForEachListLine(base, size, [&](std::size_t start, std::size_t length) {
        starts.push_back(static_cast<std::uint32_t>(start));
        base[start + length] = '\0';
    });
}

}  // namespace

NameBase::NameBase() = default;
NameBase::NameBase(NameBase&&) noexcept = default;
NameBase& NameBase::operator=(NameBase&&) noexcept = default;
NameBase::~NameBase() = default;

std::size_t NameBase::DistinctHashes() const { return index_ ? index_->Count() : 0; }

void NameBase::LoadNameBase(const std::string& path, const Pump& pump) { LoadNameBases({path}, pump); }

namespace {

// The texts side by side, each followed by its zero byte: line starts of
// every list then index one buffer.
std::unique_ptr<char[]> JoinTexts(std::vector<ListText>& texts, std::size_t& size)
{
    if (texts.size() == 1) {
        size = texts.front().size;
        return std::move(texts.front().text);
    }
    size = 0;
    for (const ListText& text : texts)
        size += text.size + 1;
    if (size > kListSizeLimit)
        throw XpacError("Cannot open the names lists: together they are larger than 4 GB");
    auto joined = std::make_unique_for_overwrite<char[]>(size + 1);
    std::size_t at = 0;
    for (ListText& text : texts) {
        std::memcpy(joined.get() + at, text.text.get(), text.size + 1);
        at += text.size + 1;
        text.text.reset();
    }
    joined[size] = '\0';
    return joined;
}

}  // namespace

void NameBase::LoadNameBases(const std::vector<std::string>& paths, const Pump& pump) { Load(paths, pump, {}); }

void NameBase::LoadNameBases(const std::vector<std::string>& paths, std::stop_token stop) { Load(paths, {}, stop); }

void NameBase::Load(const std::vector<std::string>& paths, const Pump& pump, const std::stop_token& stop)
{
    loading_ = true;
    // However the load ends, the base no longer says it is loading.
    const std::unique_ptr<bool, void (*)(bool*)> loaded(&loading_, [](bool* flag) { *flag = false; });
    lines_ = NameList();
    index_.reset();
    std::vector<ListText> texts(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        ThrowIfStopped(stop);
        texts[i] = ReadListText(paths[i]);
    }
    NameList lines;
    for (const ListText& text : texts)
        lines.zeroByteLines_.push_back(text.zeroByteLine);
    std::size_t size = 0;
    lines.text_ = JoinTexts(texts, size);
    // A guess from typical name lengths saves most regrowing.
    lines.starts_.reserve(size / 32 + 1);
    std::size_t at = 0;
    for (const ListText& text : texts) {
        lines.firstLines_.push_back(lines.starts_.size());
        const std::size_t first = lines.starts_.size();
        SplitLines(lines.text_.get() + at, text.size, lines.starts_);
        for (std::size_t line = first; line < lines.starts_.size(); ++line)
            lines.starts_[line] += static_cast<std::uint32_t>(at);
        at += text.size + 1;
    }
    lines_ = std::move(lines);
    try {
        BuildHashIndex(pump, stop);
    } catch (const Stopped&) {
        lines_ = NameList();
        throw;
    }
    if (pump)
        pump();
}

std::size_t NameList::ListOf(std::size_t line) const
{
    const auto after = std::upper_bound(firstLines_.begin(), firstLines_.end(), line);
    return after == firstLines_.begin() ? 0 : static_cast<std::size_t>(after - firstLines_.begin()) - 1;
}

void NameBase::LoadNameBase(const Pump& pump) { LoadNameBase(DefaultNamesListPath(), pump); }

namespace {

// Hashes every line; an empty line gets no hash of its own (it names nothing).
// With no window to keep alive the work is shared among the processor's cores.
std::vector<std::uint32_t> HashLines(const char* text, const std::vector<std::uint32_t>& starts, const Pump& pump,
                                     const std::stop_token& stop)
{
    const auto hashOf = [&](std::size_t line) { return brv_hash(text + starts[line]); };
    if (!pump)
        return HashEachLine(starts.size(), hashOf, stop);
    std::vector<std::uint32_t> hashes(starts.size());
    for (std::size_t line = 0; line < starts.size(); ++line) {
        hashes[line] = hashOf(line);
        pump();
    }
    return hashes;
}

}  // namespace

// Inserts in file order, so the first line wins a shared hash. The index is
// built aside: a lookup made from the pump sees the empty base, never a
// half-built one.
void NameBase::BuildHashIndex(const Pump& pump, const std::stop_token& stop)
{
    const char* const text = lines_.text_.get();
    const std::vector<std::uint32_t>& starts = lines_.starts_;
    const std::vector<std::uint32_t> hashes = HashLines(text, starts, pump, stop);
    ThrowIfStopped(stop);
    HashIndex index;
    index.Reserve(starts.size());
    std::size_t named = 0;
    // Slots are fetched a stretch ahead of the insert, so the cache misses overlap.
    constexpr std::size_t kAhead = 16;
    for (std::size_t line = 0; line < starts.size(); ++line) {
        if (line + kAhead < starts.size())
            Prefetch(index.SlotAddress(hashes[line + kAhead]));
        if (text[starts[line]] == '\0')
            continue;
        if (!index.Insert(hashes[line], starts[line]))
            lines_.sharedHashLines_.push_back(static_cast<std::uint32_t>(line));
        ++named;
    }
    index_ = std::make_unique<HashIndex>(std::move(index));
    recordCount_ = named;
}

std::optional<std::string_view> NameBase::FindName(std::uint32_t hash) const
{
    if (!index_)
        return std::nullopt;
    if (const auto textOffset = index_->Find(hash))
        return std::string_view(lines_.text_.get() + *textOffset);
    return std::nullopt;
}

std::string NameBase::ResolveName(std::uint32_t hash) const
{
    if (const auto name = FindName(hash))
        return std::string(*name);
    return FallbackName(hash);
}

std::string DefaultNamesListPath()
{
    const std::string separator(1, platform::kPathSeparator);
    return platform::ProgramFolder() + "Projects" + separator + "FileNames.list";
}

}  // namespace brv
