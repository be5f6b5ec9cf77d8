/*
 * Hashes texts case-blind and keeps flat tables over the resulting 64-bit values. The numbering
 * table and the small counters both find a slot by multiplying the print and keeping its top bits,
 * so shift_ has to match the table's length, a power of two. The exact counter gathers raw values
 * first and turns them into sorted value and count pairs when its buffer is flushed.
 */
#include "recovery/fingerprint_index.h"

#include <algorithm>
#include <bit>

#include "names/prefetch.h"
#include "xpac/entry_name.h"

namespace brv::recovery {

std::uint64_t Fingerprint(std::string_view text, std::uint64_t from)
{
    std::uint64_t hash = from;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 1099511628211u;
    return hash;
}

std::pair<std::uint32_t, bool> FingerprintIndex::Insert(std::uint64_t print)
{
    // Checked before the probe, even for a print already held: with 64 slots, an insert at 32
    // prints held doubles them. The slots left empty are what ends the probe loop.
    if (2 * (size_ + 1) > numbers_.size())
        Grow();
    const std::size_t mask = numbers_.size() - 1;
    for (std::size_t slot = SlotOf(print);; slot = (slot + 1) & mask) {
        if (numbers_[slot] == kEmpty) {
            prints_[slot] = print;
            numbers_[slot] = static_cast<std::uint32_t>(size_);
            return {static_cast<std::uint32_t>(size_++), true};
        }
        if (prints_[slot] == print)
            return {numbers_[slot], false};
    }
}

void FingerprintIndex::Grow()
{
    std::vector<std::uint64_t> prints = std::move(prints_);
    std::vector<std::uint32_t> numbers = std::move(numbers_);
    const std::size_t slots = std::max<std::size_t>(64, 2 * numbers.size());
    // 64 slots give a shift of 58, so SlotOf keeps the top 6 bits. It must be set before the
    // prints are placed again below.
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots));
    prints_.assign(slots, 0);
    numbers_.assign(slots, kEmpty);
    for (std::size_t old = 0; old < numbers.size(); ++old) {
        if (numbers[old] == kEmpty)
            continue;
        // The slot is worked out anew because shift_ changed; the number moves along unchanged, so
        // numbers already given out stay valid.
        std::size_t slot = SlotOf(prints[old]);
        while (numbers_[slot] != kEmpty)
            slot = (slot + 1) & (slots - 1);
        prints_[slot] = prints[old];
        numbers_[slot] = numbers[old];
    }
}

CountFilter::CountFilter(std::size_t prints)
{
    // 100 prints ask for 800 slots, rounded up to 1024, which fill 32 words of 32 counters.
    const std::size_t slots = std::bit_ceil(std::max<std::size_t>(512, 8 * prints));
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots));
    counters_.assign(slots / 32, 0);
}

void CountFilter::Add(std::uint64_t print)
{
    const std::size_t slot = SlotOf(print);
    const unsigned at = 2 * (slot % 32);
    std::uint64_t& word = counters_[slot / 32];
    // A counter stays at 3, since one more would carry into its neighbour's bits.
    if ((word >> at & 3) != 3)
        word += std::uint64_t{1} << at;
}

unsigned CountFilter::Count(std::uint64_t print) const
{
    const std::size_t slot = SlotOf(print);
    return static_cast<unsigned>(counters_[slot / 32] >> (2 * (slot % 32)) & 3);
}

void CountFilter::Prefetch(std::uint64_t print) const { brv::Prefetch(&counters_[SlotOf(print) / 32]); }

void ValueCounter::Flush()
{
    std::sort(pending_.begin(), pending_.end());
    for (std::size_t i = 0, j; i < pending_.size(); i = j) {
        for (j = i; j < pending_.size() && pending_[j] == pending_[i];)
            ++j;
        counted_.emplace_back(pending_[i], static_cast<std::uint32_t>(j - i));
    }
    pending_.clear();
    // Merged again once the unmerged counts are as many as the merged ones.
    if (counted_.size() - merged_ > std::max(merged_, kBuffer))
        Merge();
}

void ValueCounter::Merge()
{
    // Sorting brings the counts of one value together to be summed in place: (5,1), (5,2), (9,1)
    // becomes (5,3), (9,1).
    std::sort(counted_.begin(), counted_.end());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < counted_.size(); ++i)
        if (kept > 0 && counted_[kept - 1].first == counted_[i].first)
            counted_[kept - 1].second += counted_[i].second;
        else
            counted_[kept++] = counted_[i];
    counted_.resize(kept);
    merged_ = kept;
}

}  // namespace brv::recovery
