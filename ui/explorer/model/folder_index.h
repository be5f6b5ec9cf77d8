#pragma once

// The explorer's folders by their paths: a flat table of each path's hash
// and its folder's number, the path itself kept by the folder. Every entry
// of an archive looks its folder up when it is named, and tables do not
// always keep a folder's entries together: a node per folder, as a hash map
// of strings keeps them, costs a cache miss or more per look-up at a
// million entries, this table mostly one.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace explorer {

class FolderIndex {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    void Clear()
    {
        slots_.clear();
        used_ = 0;
    }

    // The folder whose path (as pathOf tells it) is path, or kNone.
    template <typename PathOf>
    std::uint32_t Find(std::string_view path, const PathOf& pathOf) const
    {
        if (slots_.empty())
            return kNone;
        const std::uint32_t hash = Hash(path);
        for (std::size_t at = hash & Mask();; at = (at + 1) & Mask()) {
            const Slot& slot = slots_[at];
            if (slot.folder == kNone)
                return kNone;
            if (slot.hash == hash && pathOf(slot.folder) == path)
                return slot.folder;
        }
    }

    // Adds a folder whose path is not in the index yet.
    void Add(std::string_view path, std::uint32_t folder)
    {
        if ((used_ + 1) * 2 > slots_.size())
            Grow();
        Put({Hash(path), folder});
        ++used_;
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t folder = kNone;
    };

    // FNV-1a: folder paths are short, and this is a few instructions a byte.
    static std::uint32_t Hash(std::string_view path)
    {
        std::uint32_t hash = 2166136261u;
        for (const char c : path)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        return hash;
    }

    std::size_t Mask() const { return slots_.size() - 1; }

    void Put(const Slot& slot)
    {
        std::size_t at = slot.hash & Mask();
        while (slots_[at].folder != kNone)
            at = (at + 1) & Mask();
        slots_[at] = slot;
    }

    void Grow()
    {
        std::vector<Slot> old(slots_.empty() ? 0 : slots_.size());
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        for (const Slot& slot : old)
            if (slot.folder != kNone)
                Put(slot);
    }

    std::vector<Slot> slots_;  // a power of two long, at most half used
    std::size_t used_ = 0;
};

}  // namespace explorer
