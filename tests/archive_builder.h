#pragma once

// Writes small XPAC archives for tests and tools: entries with their data laid
// out after the table, or raw records that point anywhere.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brv_hash.h"

namespace test {

class ArchiveBuilder {
public:
    explicit ArchiveBuilder(bool bigEndian = false) : bigEndian_(bigEndian) {}

    // An entry whose data follows the table, after the data of earlier entries.
    ArchiveBuilder& Add(std::uint32_t nameHash, std::string data)
    {
        records_.push_back({nameHash, 0, 0, 0, std::move(data), true, {}});
        return *this;
    }
    ArchiveBuilder& Add(const std::string& name, std::string data) { return Add(brv_hash(name.c_str()), std::move(data)); }
    // A record stored as given, pointing wherever the test wants.
    ArchiveBuilder& AddRaw(std::uint32_t nameHash, std::uint32_t dataOffset, std::uint32_t dataSize,
                           std::uint32_t reserved = 0)
    {
        records_.push_back({nameHash, dataOffset, dataSize, reserved, {}, false, {}});
        return *this;
    }
    // The count stored in the header; the number of records when not set.
    ArchiveBuilder& Count(std::int32_t count)
    {
        count_ = count;
        return *this;
    }
    ArchiveBuilder& Reserved(std::uint32_t first, std::uint32_t second)
    {
        reserved1_ = first;
        reserved2_ = second;
        return *this;
    }
    // Starts the data of every non-empty entry at a multiple of alignment (a
    // power of two), zero bytes between; empty entries take the position the
    // data has reached.
    ArchiveBuilder& Align(std::uint32_t alignment)
    {
        alignment_ = alignment;
        return *this;
    }
    // A record that points at the data of the earlier record number index.
    ArchiveBuilder& AddSharing(std::uint32_t nameHash, std::size_t index, std::uint32_t reserved = 0)
    {
        records_.push_back({nameHash, 0, 0, reserved, {}, false, index});
        return *this;
    }
    ArchiveBuilder& Reserve(std::uint32_t reserved)
    {
        records_.back().reserved = reserved;
        return *this;
    }
    // Bytes appended after all data, for ranges that point past the entries.
    ArchiveBuilder& Tail(std::string bytes)
    {
        tail_ = std::move(bytes);
        return *this;
    }

    // The offset the data of the next Add would get (before alignment).
    std::uint32_t DataEnd() const
    {
        std::uint32_t offset = TableEnd();
        for (const Record& record : records_)
            if (record.laidOut)
                offset = Placed(offset, record) + static_cast<std::uint32_t>(record.data.size());
        return offset;
    }

    std::string Bytes() const
    {
        std::string out(bigEndian_ ? "XPAC" : "CAPX");
        PutWord(out, static_cast<std::uint32_t>(count_.value_or(static_cast<std::int32_t>(records_.size()))));
        PutWord(out, reserved1_);
        PutWord(out, reserved2_);
        std::uint32_t offset = TableEnd();
        std::string data;
        std::vector<std::uint32_t> offsets;
        for (const Record& record : records_) {
            std::uint32_t at = record.dataOffset;
            std::uint32_t size = record.dataSize;
            if (record.laidOut) {
                at = Placed(offset, record);
                size = static_cast<std::uint32_t>(record.data.size());
                data.resize(at - TableEnd(), '\0');
                data += record.data;
                offset = at + size;
            } else if (record.sharing) {
                at = offsets[*record.sharing];
                size = static_cast<std::uint32_t>(records_[*record.sharing].data.size());
            }
            offsets.push_back(at);
            PutWord(out, record.nameHash);
            PutWord(out, at);
            PutWord(out, size);
            PutWord(out, record.reserved);
        }
        return out + data + tail_;
    }

private:
    struct Record {
        std::uint32_t nameHash;
        std::uint32_t dataOffset;
        std::uint32_t dataSize;
        std::uint32_t reserved;
        std::string data;
        bool laidOut;
        std::optional<std::size_t> sharing;
    };

    std::uint32_t Placed(std::uint32_t offset, const Record& record) const
    {
        return record.data.empty() ? offset : (offset + alignment_ - 1) & ~(alignment_ - 1);
    }

    std::uint32_t TableEnd() const { return 16 + 16 * static_cast<std::uint32_t>(records_.size()); }

    void PutWord(std::string& out, std::uint32_t word) const
    {
        for (int k = 0; k < 4; ++k) {
            const int shift = bigEndian_ ? 24 - 8 * k : 8 * k;
            out += static_cast<char>((word >> shift) & 0xFF);
        }
    }

    bool bigEndian_;
    std::uint32_t alignment_ = 1;
    std::optional<std::int32_t> count_;
    std::uint32_t reserved1_ = 0;
    std::uint32_t reserved2_ = 0;
    std::vector<Record> records_;
    std::string tail_;
};

}  // namespace test
