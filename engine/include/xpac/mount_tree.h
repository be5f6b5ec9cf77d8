#pragma once

// The folder tree a mount shows: the entries of one or more layers (the
// archives given, the first on top), each named as the unpacking names it,
// merged into one read-only tree. Built once; afterwards only read, from any
// number of threads at once. No file system in here: the caller serves the
// tree and reads the data where each file says it lies.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xpac/name_base.h"

namespace brv {

// One entry a layer offers: its hash, where its data lies in the layer's own
// terms (in an archive: the data offset) and how many bytes it holds.
struct MountEntry {
    std::uint32_t hash = 0;
    std::uint32_t location = 0;
    std::uint32_t size = 0;
};

// What one layer lays on the tree. Layers are given from the top down: a
// layer's entry hides every entry of the same hash below it, as a game's load
// order takes a file from the first archive that has it.
struct MountLayer {
    // In the layer's own order: the first entry of a hash counts, the one a
    // game's lookup finds.
    std::vector<MountEntry> entries;
    // Hashes the layer takes out of the layers below it; its own entries of
    // such a hash still count.
    std::vector<std::uint32_t> removed;
};

// Where a file's bytes are: the layer (its place in the list given to Build)
// and the entry's location and size in it.
struct MountFile {
    std::size_t layer = 0;
    std::uint32_t location = 0;
    std::uint32_t size = 0;
};

// What the build met, for the mount's summary.
struct MountCounts {
    std::size_t files = 0;
    std::size_t folders = 0;  // the root not counted
    // Entries under their fallback name because no list names their hash,
    // and because the name a list gives is refused as unsafe, as the
    // unpacking counts them.
    std::size_t unknown = 0;
    std::size_t refused = 0;
    // Entries hidden by one of another hash at their path: a file where a
    // folder of the same path holds a higher entry, or the reverse.
    std::size_t hidden = 0;
};

// Where a layer's bytes come from, as a mount reads them: one per layer,
// read from any number of threads at once.
class MountSource {
public:
    virtual ~MountSource() = default;
    // Up to size bytes of the entry the layer placed at location, from offset
    // within it; fewer only where the source ends before the entry does.
    // Throws XpacError when the source changed since the tree was built, so
    // no byte of a changed source reaches a reader.
    virtual std::size_t ReadEntry(std::uint32_t location, std::uint64_t offset, void* buffer, std::size_t size) = 0;
    // Throws the same, for a file about to be opened.
    virtual void CheckUnchanged() const = 0;
    // What the mount's messages name the source by: its path as given.
    virtual const std::string& Path() const = 0;
};

class MountTree {
public:
    using Node = std::uint32_t;
    static constexpr Node kRoot = 0;
    static constexpr std::size_t kMaxLayers = 65535;
    // Room for a hash's eight digits, the one name the tree does not hold as text.
    using NameBuffer = std::array<char, 8>;

    MountTree() = default;

    // Names every entry as the unpacking writes it: the name base gives,
    // or the fallback name __Unknown\XXXXXXXX where it gives none or one
    // refused as unsafe. Where one path would be a file for one entry and a
    // folder for another, the higher entry takes it (the higher layer, then
    // the earlier record) and the other is hidden, with all below it. The
    // tree keeps pointers into base's text: base must outlive it and not be
    // loaded again meanwhile. Throws XpacError for more than kMaxLayers layers
    // or 2^31 - 1 entries.
    static MountTree Build(std::vector<MountLayer> layers, const NameBase& base);

    std::size_t NodeCount() const { return nodes_.size(); }
    bool IsFolder(Node node) const { return (nodes_[node].flags & kFolder) != 0; }

    // A folder's children are the nodes ChildBegin to ChildBegin + ChildCount,
    // sorted by name byte for byte.
    Node ChildBegin(Node folder) const { return nodes_[folder].first; }
    std::uint32_t ChildCount(Node folder) const { return nodes_[folder].count; }
    // The folders among them, for a folder's link count.
    std::uint32_t SubfolderCount(Node folder) const;

    // The child of folder named name, if any: a binary search.
    std::optional<Node> Lookup(Node folder, std::string_view name) const;
    // The node at an entry name ('\\' between folders) below the root.
    std::optional<Node> Find(std::string_view entryName) const;

    // A node's own name (the root's is empty), in the tree's text or, for a
    // hash's digits, in buffer.
    std::string_view Name(Node node, NameBuffer& buffer) const;
    // Where a file's bytes are.
    MountFile File(Node file) const
    {
        const NodeRecord& record = nodes_[file];
        return {record.layer, record.first, record.count};
    }

    const MountCounts& Counts() const { return counts_; }
    // What the tree holds in memory, its text (the names list's) aside.
    std::size_t MemoryBytes() const { return nodes_.capacity() * sizeof(NodeRecord); }

private:
    class Builder;

    // How a node's name is held.
    enum NameKind : std::uint8_t {
        kListText = 0,     // name and nameLength: a part of a line of the names list
        kHashDigits = 1,   // name: the hash, written as eight digits
        kUnknownFolder = 2 // the fallback names' folder, __Unknown
    };
    static constexpr std::uint8_t kKindMask = 3;
    static constexpr std::uint8_t kFolder = 4;

    // 16 bytes a node; a folder's children lie side by side, so a folder
    // needs no list of its own.
    struct NodeRecord {
        std::uint32_t name = 0;
        std::uint8_t nameLength = 0;
        std::uint8_t flags = 0;
        std::uint16_t layer = 0;
        std::uint32_t first = 0;  // a folder: its first child; a file: its location
        std::uint32_t count = 0;  // a folder: its children; a file: its size
    };

    const char* text_ = nullptr;
    std::vector<NodeRecord> nodes_;
    MountCounts counts_;
};

}  // namespace brv
