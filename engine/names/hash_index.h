#pragma once

// An index from a name hash to the first value given for it: the names
// base's from a hash to its first line, and the evidence's from a hash to
// its first name or record.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace brv {

// An open-addressing table: one probe sequence per lookup, usually one cache
// line, then the name itself.
class HashIndex {
public:
    // Room for this many names at most two thirds full, so probe sequences
    // stay short; empties the index.
    void Reserve(std::size_t names);
    // Keeps the first offset given for a hash; false when it had one already.
    bool Insert(std::uint32_t hash, std::uint32_t textOffset) { return FindOrInsert(hash, textOffset).second; }
    // The offset the hash has, or textOffset given to it where it had none
    // (then true): a question and an insert in one probe sequence.
    std::pair<std::uint32_t, bool> FindOrInsert(std::uint32_t hash, std::uint32_t textOffset);
    // The offset of the name's text in the list, if any line has this hash.
    std::optional<std::uint32_t> Find(std::uint32_t hash) const;
    // The number of distinct hashes.
    std::size_t Count() const { return count_; }
    // The slot a hash's probe sequence starts at, to fetch it ahead of its use.
    const void* SlotAddress(std::uint32_t hash) const { return &slots_[SlotOf(hash)]; }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    struct Slot {
        std::uint32_t hash;
        std::uint32_t textOffset;
    };
    // Scrambles the hash, then maps it onto the table without a division.
    std::size_t SlotOf(std::uint32_t hash) const
    {
        return static_cast<std::size_t>((std::uint64_t{hash * multiplier_} * slots_.size()) >> 32);
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    // A random odd multiplier per index, so no list can be made to crowd one slot.
    std::uint32_t multiplier_ = 1;
};

}  // namespace brv
