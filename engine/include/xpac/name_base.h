#pragma once

// The base of known file names: a names list read whole into memory and an
// index from name hash to the first line in file order that has it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brv {

// Lets the caller's window process its pending messages during a long load.
// Called after each name hashed and once after the load; the caller throttles.
using Pump = std::function<void()>;

// The lines of a names list, in file order, exactly as they read; of several
// lists, the lines of each in the order the lists were given.
class NameList {
public:
    std::size_t Count() const { return starts_.size(); }
    std::string_view operator[](std::size_t line) const { return text_.get() + starts_[line]; }

    // The number of lists the lines came from.
    std::size_t ListCount() const { return firstLines_.size(); }
    // The first line of list number list (from 0); Count() for list == ListCount().
    std::size_t FirstLineOf(std::size_t list) const
    {
        return list < firstLines_.size() ? firstLines_[list] : starts_.size();
    }
    // The list that holds line.
    std::size_t ListOf(std::size_t line) const;
    // A list's text ends at its first zero byte: the line (from 0, within list
    // number list) that holds that byte, whose rest and every line after are
    // not read. Nothing for a list read to its end.
    std::optional<std::size_t> ZeroByteLine(std::size_t list) const { return zeroByteLines_[list]; }

private:
    friend class NameBase;
    // The line each list begins with.
    std::vector<std::size_t> firstLines_;
    // Of each list, ZeroByteLine.
    std::vector<std::optional<std::size_t>> zeroByteLines_;
    // Line ends are overwritten with zero bytes, so each line is a C string
    // that the hash function takes in place.
    std::unique_ptr<char[]> text_;
    std::vector<std::uint32_t> starts_;
};

// Maps a name hash to the text of the first line (in file order) that has it.
// An open-addressing table: one probe sequence per lookup, usually one cache
// line, then the name itself.
class HashIndex {
public:
    // The offset of the name's text in the list, if any line has this hash.
    std::optional<std::uint32_t> Find(std::uint32_t hash) const;
    // The number of distinct hashes.
    std::size_t Count() const { return count_; }

private:
    friend class NameBase;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    struct Slot {
        std::uint32_t hash;
        std::uint32_t textOffset;
    };
    void Reserve(std::size_t names);
    // Keeps the first offset given for a hash.
    void Insert(std::uint32_t hash, std::uint32_t textOffset);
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

class NameBase {
public:
    // Replaces the base with the list at path. On failure the base is empty,
    // RecordCount keeps its earlier value, and XpacError tells why.
    void LoadNameBase(const std::string& path, const Pump& pump = {});
    // The same with several lists layered: a hash takes its name from the
    // first list that has it, in the order given.
    void LoadNameBases(const std::vector<std::string>& paths, const Pump& pump = {});
    // The same with the list shipped beside the program.
    void LoadNameBase(const Pump& pump = {});

    // The name the list gives for hash, or its fallback name.
    std::string ResolveName(std::uint32_t hash) const;
    // The name the list gives for hash, if it has one.
    std::optional<std::string_view> FindName(std::uint32_t hash) const;

    // Names indexed by the last successful load.
    std::size_t RecordCount() const { return recordCount_; }
    bool IsLoading() const { return loading_; }
    const NameList& Lines() const { return lines_; }
    const HashIndex& Index() const { return index_; }

private:
    void BuildHashIndex(const Pump& pump);

    NameList lines_;
    HashIndex index_;
    std::size_t recordCount_ = 0;
    bool loading_ = false;
};

// "Projects/FileNames.list" in the folder of the running program file.
std::string DefaultNamesListPath();

}  // namespace brv
