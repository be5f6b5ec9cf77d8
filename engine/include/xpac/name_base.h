#pragma once

// The base of known file names: a names list read whole into memory and an
// index from name hash to the first line in file order that has it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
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
    // True when list number list held a zero byte, which ended its text.
    bool EndedAtZeroByte(std::size_t list) const { return list < zeroByteLines_.size() && zeroByteLines_[list]; }
    // The lines, in file order, whose hash an earlier line has (the same
    // name repeated, in either case, or another name): found while the index
    // is built, so that a program that shows a hash's other names reads no
    // other line.
    const std::vector<std::uint32_t>& SharedHashLines() const { return sharedHashLines_; }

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
    std::vector<std::uint32_t> sharedHashLines_;
};

class HashIndex;

// The lines of one or more names lists and an index from each name hash to
// the first line in file order that has it (empty lines name nothing). Loads
// throw XpacError: "Cannot open file "<full path>". <reason>" for a list that
// cannot be opened or read, "... The list is larger than 4 GB" and "Cannot
// open the names lists: together they are larger than 4 GB"; a failed load
// leaves the base empty. The lookups never throw.
class NameBase {
public:
    NameBase();
    NameBase(NameBase&&) noexcept;
    NameBase& operator=(NameBase&&) noexcept;
    ~NameBase();

    // Replaces the base with the list at path, read to its end or to its
    // first zero byte, whichever comes first (a pipe or a device too). On
    // failure the base is empty and RecordCount keeps its earlier value.
    void LoadNameBase(const std::string& path, const Pump& pump = {});
    // The same with several lists layered: a hash takes its name from the
    // first list that has it, in the order given.
    void LoadNameBases(const std::vector<std::string>& paths, const Pump& pump = {});
    // The same off a window's thread, which no pump keeps alive: the lines
    // are hashed on the processor's cores, and a stop asked ends the load
    // within a stretch of lines (Stopped is thrown, the base left empty).
    void LoadNameBases(const std::vector<std::string>& paths, std::stop_token stop);
    // The same with the list shipped beside the program.
    void LoadNameBase(const Pump& pump = {});

    // The name the list gives for hash, or its fallback name.
    std::string ResolveName(std::uint32_t hash) const;
    // The name the list gives for hash, if it has one.
    std::optional<std::string_view> FindName(std::uint32_t hash) const;

    // Names indexed by the last successful load.
    std::size_t RecordCount() const { return recordCount_; }
    // The distinct hashes those names have.
    std::size_t DistinctHashes() const;
    // True while a load runs (seen from its pump).
    bool IsLoading() const { return loading_; }
    const NameList& Lines() const { return lines_; }

private:
    void Load(const std::vector<std::string>& paths, const Pump& pump, const std::stop_token& stop);
    void BuildHashIndex(const Pump& pump, const std::stop_token& stop);

    NameList lines_;
    // Held apart: the index is the engine's own.
    std::unique_ptr<HashIndex> index_;
    std::size_t recordCount_ = 0;
    bool loading_ = false;
};

// "Projects/FileNames.list" in the folder of the running program file.
std::string DefaultNamesListPath();

}  // namespace brv
