#pragma once

// The base of known file names: a names list read whole into memory and an
// index from name hash to the first line in file order that has it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brv {

// Lets the caller's window process its pending messages during a long load.
// Called after each name hashed and once after the load; the caller throttles.
using Pump = std::function<void()>;

// The lines of a names list, in file order, exactly as they read.
class NameList {
public:
    std::size_t Count() const { return starts_.size(); }
    std::string_view operator[](std::size_t line) const;

private:
    friend class NameBase;
    // Line ends are overwritten with zero bytes, so each line is a C string
    // that the hash function takes in place.
    std::string text_;
    std::vector<std::uint32_t> starts_;
};

// Maps a name hash to the first line (in file order) whose name has it.
class HashIndex {
public:
    std::optional<std::uint32_t> Find(std::uint32_t hash) const;
    std::size_t Count() const { return records_.size(); }

private:
    friend class NameBase;
    struct Record {
        std::uint32_t hash;
        std::uint32_t line;
    };
    // Records grouped by the top bits of their hash, in file order within a
    // group; large groups are sorted by hash so a hostile list cannot turn a
    // lookup into a scan.
    std::vector<Record> records_;
    std::vector<std::uint32_t> groupStarts_;
    unsigned shift_ = 32;
};

class NameBase {
public:
    // Replaces the base with the list at path. On failure the base is empty,
    // RecordCount keeps its earlier value, and XpacError tells why.
    void LoadNameBase(const std::string& path, const Pump& pump = {});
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
