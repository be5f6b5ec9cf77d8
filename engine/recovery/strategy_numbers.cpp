// Number neighbours: the gaps and neighbours of a numbered family in one
// folder (step_01, step_02, step_04: step_03, and step_05 after them).

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "recovery/recovery.h"

namespace brv::recovery {

namespace {

// Numbers of the folder offered to one family, at most.
constexpr std::size_t kMaxFolderNumbers = 256;

// Names that are equal, ignoring case, on both sides of one number. Prefix and suffix are views of
// the first member's spelling, and candidates are written with them.
struct NumberFamily {
    std::string_view prefix;
    std::string_view suffix;
    std::vector<std::uint64_t> values;
    std::size_t width = 0;  // zero-padded to this many digits; 0 for plain numbers
    std::size_t length = 0; // the digit count all members share; 0 when they differ
};

// Nothing is learnt ahead: each folder's families are built from its own names when it is emitted,
// and dropped afterwards.
class NumberNeighboursSource : public FolderSource {
public:
    using FolderSource::FolderSource;

private:
    void EmitFolder(const KnownFolder& folder, Emitter& emitter) const override
    {
        std::unordered_map<std::string, NumberFamily> families;
        // Digit count -> numbers of that many digits seen anywhere in the folder.
        std::unordered_map<std::size_t, std::vector<std::uint64_t>> folderNumbers;
        // A name joins one family for each number reported in it: "lod2_part07" can belong to a
        // family that varies the 2 and to another that varies the 07.
        for (const std::string_view base : folder.bases)
            ForEachNumber(base, [&](std::size_t start, std::size_t end) {
                AddMember(families, folderNumbers, base, start, end);
            });
        // Sorted and without repeats before any family reads them, since each family takes only a
        // limited number from the front.
        for (auto& [length, values] : folderNumbers) {
            std::sort(values.begin(), values.end());
            values.erase(std::unique(values.begin(), values.end()), values.end());
        }
        for (auto& [key, family] : families)
            EmitFamily(folder, family, folderNumbers, emitter);
    }

    static void AddMember(std::unordered_map<std::string, NumberFamily>& families,
                          std::unordered_map<std::size_t, std::vector<std::uint64_t>>& folderNumbers,
                          std::string_view base, std::size_t start, std::size_t end)
    {
        const std::string_view digits = base.substr(start, end - start);
        // std::stoull throws when there are no digits or the value exceeds 64 bits, so the span
        // must be a digit run short enough to fit.
        const std::uint64_t value = std::stoull(std::string(digits));
        NumberFamily& family =
            families[FoldCase(base.substr(0, start)) + '\x01' + FoldCase(base.substr(end))];
        // An empty value list marks a new family, so the value must be added after this test. Once
        // length drops to 0 it stays 0, because no digit run has that size.
        if (family.values.empty()) {
            family.prefix = base.substr(0, start);
            family.suffix = base.substr(end);
            family.length = digits.size();
        } else if (family.length != digits.size()) {
            family.length = 0;
        }
        // A lone "0" is not padding. "007" sets the width to 3, and the widest padded member
        // decides for the family.
        if (digits.size() > 1 && digits[0] == '0')
            family.width = std::max(family.width, digits.size());
        family.values.push_back(value);
        folderNumbers[digits.size()].push_back(value);
    }

    // Needs at least one value in the family. Sorts the values in place, as the binary search and
    // the low and high ends rely on it.
    static void EmitFamily(const KnownFolder& folder, NumberFamily& family,
                           const std::unordered_map<std::size_t, std::vector<std::uint64_t>>& folderNumbers,
                           Emitter& emitter)
    {
        std::vector<std::uint64_t>& known = family.values;
        std::sort(known.begin(), known.end());
        known.erase(std::unique(known.begin(), known.end()), known.end());
        const NamePiece head = Join(folder.piece, PieceOf(family.prefix));
        const NamePiece tail = PieceOf(family.suffix);
        std::unordered_set<std::uint64_t> offered;
        // Skips numbers the family holds or was already offered, so the first tier given to a
        // value stands and the order of the calls below matters.
        const auto offer = [&](std::uint64_t value, std::size_t tier) {
            if (std::binary_search(known.begin(), known.end(), value) || !offered.insert(value).second)
                return;
            std::string digits = std::to_string(value);
            // With width 3, 7 becomes "007" and 1000 stays as it is. The digit limit is checked
            // after padding, on the text that would be hashed.
            if (digits.size() < family.width)
                digits.insert(0, family.width - digits.size(), '0');
            if (digits.size() > kMaxDigits)
                return;
            const std::uint32_t hash = Join(Join(head, PieceOf(digits)), tail).hash;
            emitter.Offer(RecoveryStrategy::Numbers, tier, hash, [&] {
                return std::string(folder.text) + std::string(family.prefix) + digits + std::string(family.suffix);
            });
        };
        const std::uint64_t low = known.front();
        const std::uint64_t high = known.back();
        // A dense family has its gaps filled. 1, 2 and 4 span 3, within 2 * 3 + 8 = 14, so 3 is
        // offered. 10 and 500 span 490, over 12, so only the direct neighbours of each are tried,
        // as for a single number. The bound also keeps the loop short.
        if (known.size() >= 2 && high - low <= 2 * known.size() + 8) {
            for (std::uint64_t value = low; value <= high; ++value)
                offer(value, 0);
        } else {
            for (const std::uint64_t value : known) {
                offer(value + 1, 2);
                if (value > 0)
                    offer(value - 1, 2);
            }
        }
        // One number shows no series to continue. For 1, 2 and 4 this offers 5, 6 and 0; the test
        // on low keeps the unsigned value from wrapping.
        if (known.size() >= 2) {
            offer(high + 1, 1);
            offer(high + 2, 1);
            if (low > 0)
                offer(low - 1, 1);
        }
        // Borrows numbers of the same digit count from the rest of the folder. Padding decides
        // first, then the shared length; an unpadded family of mixed lengths borrows none.
        const std::size_t length = family.width != 0 ? family.width : family.length;
        const auto same = folderNumbers.find(length);
        if (length == 0 || same == folderNumbers.end())
            return;
        // Counts the numbers looked at, not those offered, so ones the family already holds use up
        // the limit too.
        std::size_t count = 0;
        for (const std::uint64_t value : same->second)
            if (count++ < kMaxFolderNumbers)
                offer(value, 3);
    }

};

}  // namespace

std::unique_ptr<CandidateSource> NumberNeighbours(const KnownCorpus& corpus)
{
    return std::make_unique<NumberNeighboursSource>(corpus);
}

}  // namespace brv::recovery
