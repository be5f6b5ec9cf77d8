/*
 * Linear probing over a flat slot array: a probe starts where the scrambled hash maps, steps
 * forward with wraparound, and ends at the same hash or at an empty slot, so Reserve must run
 * before the first insert and make room for all of them.
 */
#include "names/hash_index.h"

#include <algorithm>
#include <random>

namespace brv {

void HashIndex::Reserve(std::size_t names)
{
    // At most two thirds full, so probe sequences stay short.
    slots_.assign(std::max<std::size_t>(16, names + names / 2), Slot{0, kEmpty});
    std::random_device random;
    // An odd factor is invertible modulo 2^32, so two different hashes stay different after the
    // scramble.
    multiplier_ = random() | 1u;
    count_ = 0;
}

std::pair<std::uint32_t, bool> HashIndex::FindOrInsert(std::uint32_t hash, std::uint32_t textOffset)
{
    for (std::size_t slot = SlotOf(hash);; slot = slot + 1 == slots_.size() ? 0 : slot + 1) {
        if (slots_[slot].textOffset == kEmpty) {
            slots_[slot] = {hash, textOffset};
            ++count_;
            return {textOffset, true};
        }
        if (slots_[slot].hash == hash)
            return {slots_[slot].textOffset, false};
    }
}

std::optional<std::uint32_t> HashIndex::Find(std::uint32_t hash) const
{
    if (slots_.empty())
        return std::nullopt;
    for (std::size_t slot = SlotOf(hash);; slot = slot + 1 == slots_.size() ? 0 : slot + 1) {
        if (slots_[slot].textOffset == kEmpty)
            return std::nullopt;
        if (slots_[slot].hash == hash)
            return slots_[slot].textOffset;
    }
}

}  // namespace brv
