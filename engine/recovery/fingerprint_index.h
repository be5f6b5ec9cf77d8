#pragma once

// Texts learnt by the million (shapes, keys, names held across folders) are
// told apart by a 64-bit fingerprint, case-blind: a million of them collide
// with odds of about 1 in 10^7, and no text is copied or compared per name.
// The tables here hold fingerprints in flat arrays: some twelve bytes a text
// where a node-based map takes fifty.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace brv::recovery {

inline constexpr std::uint64_t kFingerprintStart = 14695981039346656037u;

// FNV-1a over the bytes as the name hash folds them; from the fingerprint of
// a text before this one, the fingerprint of the two joined.
std::uint64_t Fingerprint(std::string_view text, std::uint64_t from = kFingerprintStart);

// From fingerprints to the numbers 0, 1, 2... in the order they were first
// given: open addressing, at most half full.
class FingerprintIndex {
public:
    // The number of print, and true when print is new and took the number
    // Size() had.
    std::pair<std::uint32_t, bool> Insert(std::uint64_t print);
    std::size_t Size() const { return size_; }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    std::size_t SlotOf(std::uint64_t print) const { return (print * 0x9E3779B97F4A7C15u) >> shift_; }
    void Grow();

    std::vector<std::uint64_t> prints_;
    std::vector<std::uint32_t> numbers_;
    std::size_t size_ = 0;
    unsigned shift_ = 63;
};

// How often a fingerprint was given, up to three times, in a counter of two
// bits per eight prints given: it may count more than it was given (when
// another print shares its counter, about one in eight), never fewer, so
// what it counts once or twice was given at most that often.
class CountFilter {
public:
    explicit CountFilter(std::size_t prints);
    void Add(std::uint64_t print);
    // 0 to 3, 3 for three times or more.
    unsigned Count(std::uint64_t print) const;
    // Asks for print's counter ahead of Add or Count: the misses of a batch overlap.
    void Prefetch(std::uint64_t print) const;

private:
    // Counter i is bits 2i and 2i + 1 of the words.
    std::size_t SlotOf(std::uint64_t print) const { return (print * 0xD6E8FEB86659FD93u) >> shift_; }

    std::vector<std::uint64_t> counters_;
    unsigned shift_ = 63;
};

// Counts how often each 64-bit value is added, in memory that follows the
// distinct values rather than the additions: values are gathered in a
// buffer, sorted and counted a buffer at a time, and the counts merged.
class ValueCounter {
public:
    void Add(std::uint64_t value)
    {
        if (pending_.size() == kBuffer)
            Flush();
        pending_.push_back(value);
    }
    // Calls visit(value, count) for each value added, in increasing order;
    // the counter is empty afterwards.
    template <class Visit>
    void ForEach(const Visit& visit)
    {
        Flush();
        Merge();
        for (const auto& [value, count] : counted_)
            visit(value, count);
        counted_ = {};
    }

private:
    static constexpr std::size_t kBuffer = std::size_t{1} << 20;
    void Flush();
    void Merge();

    std::vector<std::uint64_t> pending_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> counted_;
    std::size_t merged_ = 0;  // the leading entries of counted_ already merged
};

}  // namespace brv::recovery
