#include "xpac/entry_contents.h"

#include <algorithm>

#include "xpac/xpac_error.h"

namespace brv {

namespace {

// Records read per call: few calls, and still a small fixed buffer.
constexpr std::size_t kRecordsPerRead = 4096;

std::optional<XpacHeader> ReadHeader(ArchiveData& data)
{
    unsigned char bytes[kXpacHeaderSize];
    const std::size_t got = data.ReadAt(0, reinterpret_cast<char*>(bytes), sizeof bytes);
    return ParseXpacHeader(bytes, got);
}

}  // namespace

EntryContentReader::EntryContentReader(const std::string& archivePath)
    : data_(archivePath), header_(ReadHeader(data_))
{
    unread_ = header_ && header_->entryCount > 0 ? static_cast<std::uint32_t>(header_->entryCount) : 0;
    block_.resize(std::min<std::size_t>(unread_, kRecordsPerRead) * kXpacEntrySize);
}

void EntryContentReader::ReadBlock()
{
    const std::size_t records = std::min<std::size_t>(unread_, kRecordsPerRead);
    const std::size_t got = data_.ReadAt(offset_, reinterpret_cast<char*>(block_.data()), records * kXpacEntrySize);
    unread_ -= static_cast<std::uint32_t>(records);
    offset_ += got;
    at_ = 0;
    end_ = got - got % kXpacEntrySize;
    cut_ = got != records * kXpacEntrySize;
}

std::optional<XpacEntry> EntryContentReader::Next()
{
    if (at_ == end_) {
        if (cut_)
            throw XpacError(kStreamReadError);
        if (unread_ == 0)
            return std::nullopt;
        ReadBlock();
        if (at_ == end_)
            throw XpacError(kStreamReadError);
    }
    const XpacEntry entry = ParseXpacEntry(block_.data() + at_, header_->byteOrder);
    at_ += kXpacEntrySize;
    return entry;
}

const ContentType& EntryContentReader::TypeOf(const XpacEntry& entry)
{
    char head[kContentSniffSize];
    const std::size_t wanted = std::min<std::size_t>(entry.dataSize, sizeof head);
    const std::size_t got = wanted == 0 ? 0 : data_.ReadAt(entry.dataOffset, head, wanted);
    return ContentTypeOf(reinterpret_cast<const unsigned char*>(head), got);
}

}  // namespace brv
