#include "name_base.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "brv_hash.h"
#include "hash_text.h"
#include "platform/file.h"
#include "xpac_error.h"

namespace brv {

namespace {

// Groups this small are scanned in file order; larger ones are searched.
constexpr std::size_t kLinearGroupLimit = 8;

// Resets a flag on every way out of a load.
class LoadingFlag {
public:
    explicit LoadingFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~LoadingFlag() { flag_ = false; }
    LoadingFlag(const LoadingFlag&) = delete;
    LoadingFlag& operator=(const LoadingFlag&) = delete;

private:
    bool& flag_;
};

std::string ReadListText(const std::string& path)
{
    platform::File file = platform::File::OpenForReading(path, platform::Sharing::OthersMayRead);
    const std::uint64_t size = file.Size();
    // Line starts are 32-bit offsets.
    if (size >= std::numeric_limits<std::uint32_t>::max())
        throw XpacError("Cannot open file \"" + platform::FullPath(path) + "\". The list is larger than 4 GB");
    std::string text(static_cast<std::size_t>(size), '\0');
    text.resize(file.Read(text.data(), text.size()));
    // The text ends at its first zero byte.
    if (const void* zero = std::memchr(text.data(), 0, text.size()))
        text.resize(static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
    return text;
}

// Splits at CR LF, lone CR and lone LF. Each line end becomes a zero byte, so
// every line is a C string in place; a line end at the very end starts no line.
void SplitLines(std::string& text, std::vector<std::uint32_t>& starts)
{
    char* const base = text.data();
    char* const end = base + text.size();
    char* line = base;
    // A UTF-8 byte-order mark belongs to the encoding, not to the first name.
    if (text.size() >= 3 && std::memcmp(base, "\xEF\xBB\xBF", 3) == 0)
        line += 3;
    const auto endLine = [&](char* terminator) {
        starts.push_back(static_cast<std::uint32_t>(line - base));
        *terminator = '\0';
        line = terminator + 1;
    };
    while (line < end) {
        char* const lf = static_cast<char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        char* const stop = lf != nullptr ? lf : end;
        bool ended = false;
        while (char* const cr = static_cast<char*>(std::memchr(line, '\r', static_cast<std::size_t>(stop - line)))) {
            endLine(cr);
            if (cr + 1 == lf) {  // CR LF is one line end
                *lf = '\0';
                line = lf + 1;
                ended = true;
                break;
            }
        }
        if (ended)
            continue;
        if (lf != nullptr) {
            endLine(lf);
        } else {
            if (line < end)
                starts.push_back(static_cast<std::uint32_t>(line - base));
            break;
        }
    }
}

}  // namespace

std::string_view NameList::operator[](std::size_t line) const { return text_.c_str() + starts_[line]; }

std::optional<std::uint32_t> HashIndex::Find(std::uint32_t hash) const
{
    if (records_.empty())
        return std::nullopt;
    const std::size_t group = static_cast<std::size_t>(std::uint64_t{hash} >> shift_);
    const Record* const first = records_.data() + groupStarts_[group];
    const Record* const last = records_.data() + groupStarts_[group + 1];
    if (static_cast<std::size_t>(last - first) <= kLinearGroupLimit) {
        for (const Record* record = first; record != last; ++record)
            if (record->hash == hash)
                return record->line;
        return std::nullopt;
    }
    const Record* const found =
        std::lower_bound(first, last, hash, [](const Record& record, std::uint32_t key) { return record.hash < key; });
    if (found != last && found->hash == hash)
        return found->line;
    return std::nullopt;
}

void NameBase::LoadNameBase(const std::string& path, const Pump& pump)
{
    const LoadingFlag loading(loading_);
    lines_ = NameList();
    index_ = HashIndex();
    NameList lines;
    lines.text_ = ReadListText(path);
    SplitLines(lines.text_, lines.starts_);
    lines_ = std::move(lines);
    BuildHashIndex(pump);
    if (pump)
        pump();
}

void NameBase::LoadNameBase(const Pump& pump) { LoadNameBase(DefaultNamesListPath(), pump); }

// Hashes every non-empty line once, then places the records by the top bits of
// their hash with a stable counting sort: one pass, file order kept within a
// group, so the first line in file order wins a shared hash.
void NameBase::BuildHashIndex(const Pump& pump)
{
    const std::size_t lineCount = lines_.Count();
    std::vector<std::uint32_t> hashes(lineCount);
    std::size_t named = 0;
    for (std::size_t line = 0; line < lineCount; ++line) {
        const char* const text = lines_.text_.c_str() + lines_.starts_[line];
        if (*text != '\0') {
            hashes[line] = brv_hash(text);
            ++named;
        }
        if (pump)
            pump();
    }

    HashIndex index;
    const unsigned bits = named < 2 ? 0 : std::min(24u, static_cast<unsigned>(std::bit_width(named) - 1));
    index.shift_ = 32 - bits;
    index.groupStarts_.assign((std::size_t{1} << bits) + 1, 0);
    for (std::size_t line = 0; line < lineCount; ++line)
        if (lines_.text_[lines_.starts_[line]] != '\0')
            ++index.groupStarts_[(std::uint64_t{hashes[line]} >> index.shift_) + 1];
    for (std::size_t group = 1; group < index.groupStarts_.size(); ++group)
        index.groupStarts_[group] += index.groupStarts_[group - 1];

    index.records_.resize(named);
    std::vector<std::uint32_t> next(index.groupStarts_.begin(), index.groupStarts_.end() - 1);
    for (std::size_t line = 0; line < lineCount; ++line) {
        if (lines_.text_[lines_.starts_[line]] == '\0')
            continue;
        const std::size_t group = static_cast<std::size_t>(std::uint64_t{hashes[line]} >> index.shift_);
        index.records_[next[group]++] = {hashes[line], static_cast<std::uint32_t>(line)};
    }
    for (std::size_t group = 0; group + 1 < index.groupStarts_.size(); ++group) {
        auto* const first = index.records_.data() + index.groupStarts_[group];
        auto* const last = index.records_.data() + index.groupStarts_[group + 1];
        if (static_cast<std::size_t>(last - first) > kLinearGroupLimit)
            std::stable_sort(first, last, [](const auto& a, const auto& b) { return a.hash < b.hash; });
    }
    index_ = std::move(index);
    recordCount_ = named;
}

std::optional<std::string_view> NameBase::FindName(std::uint32_t hash) const
{
    if (const auto line = index_.Find(hash))
        return lines_[*line];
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
