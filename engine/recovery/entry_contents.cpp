/*
 * Reads the header on construction and sets up the table only when there is one, so that Next
 * gives nothing for a file without a header, while TypeOf judges an entry by the first bytes of
 * its data.
 */
#include "xpac/entry_contents.h"

#include <algorithm>

namespace brv {

EntryContentReader::EntryContentReader(const std::string& archivePath, const ReadOptions& options)
    : data_(archivePath, options), header_(ReadXpacHeader(data_))
{
    if (header_)
        table_.emplace(data_, *header_);
}

std::optional<XpacEntry> EntryContentReader::Next() { return table_ ? table_->Next() : std::nullopt; }

const ContentType& EntryContentReader::TypeOf(const XpacEntry& entry)
{
    char head[kContentSniffSize];
    const std::size_t wanted = std::min<std::size_t>(entry.dataSize, sizeof head);
    // An empty entry is judged on 0 bytes, with no read.
    const std::size_t got = wanted == 0 ? 0 : data_.ReadAt(entry.dataOffset, head, wanted);
    return ContentTypeOf(reinterpret_cast<const unsigned char*>(head), got);
}

}  // namespace brv
