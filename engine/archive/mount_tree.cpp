#include "xpac/mount_tree.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "platform/file.h"
#include "xpac/hash_text.h"
#include "xpac/unpack.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

// The folder every fallback name lies in, as FallbackName spells it.
std::string_view UnknownFolder()
{
    static const std::string folder = [] {
        const std::string name = FallbackName(0);
        return name.substr(0, EntryFolderLength(name) - 1);
    }();
    return folder;
}

// The hash as its fallback name's file part spells it (FormatHash's digits),
// without the string FormatHash would make for each comparison.
std::string_view HashDigits(std::uint32_t hash, MountTree::NameBuffer& buffer)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = kDigits[(hash >> (28 - 4 * i)) & 0xFu];
    return {buffer.data(), buffer.size()};
}

// The places of the separators of an entry name, as EntryFolderLength finds
// them (a lead byte's second byte is never one), in one pass.
std::vector<std::size_t> SeparatorsOf(std::string_view name)
{
    std::vector<std::size_t> separators;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 0x80 && platform::IsLeadByte(byte))
            ++i;
        else if (byte == '\\' || byte == ':')
            separators.push_back(i);
    }
    return separators;
}

// The hashes already taken, layer by layer from the top: an open-addressing
// set with a random multiplier, so no archive can crowd one slot.
class TakenHashes {
public:
    explicit TakenHashes(std::size_t expected) : slots_(std::max<std::size_t>(16, expected * 2), 0)
    {
        std::random_device random;
        multiplier_ = random() | 1u;
    }

    // True when hash was not taken before.
    bool Take(std::uint32_t hash)
    {
        const std::uint64_t key = kTaken | hash;
        for (std::size_t slot = SlotOf(hash);; slot = slot + 1 == slots_.size() ? 0 : slot + 1) {
            if (slots_[slot] == key)
                return false;
            if (slots_[slot] == 0) {
                slots_[slot] = key;
                return true;
            }
        }
    }

private:
    static constexpr std::uint64_t kTaken = std::uint64_t{1} << 32;
    std::size_t SlotOf(std::uint32_t hash) const
    {
        return static_cast<std::size_t>((std::uint64_t{hash * multiplier_} * slots_.size()) >> 32);
    }

    std::vector<std::uint64_t> slots_;
    std::uint32_t multiplier_ = 1;
};

}  // namespace

// Builds the tree in three passes: the entries that count, each named and
// put in its folder (folders found by their whole path in a table that stays
// small, one per folder, not per entry); every folder's children sorted by
// name; then the nodes laid out folder by folder from the root down, so the
// children of each folder lie side by side.
class MountTree::Builder {
public:
    explicit Builder(const NameBase& base) : base_(base) {}

    MountTree Build(std::vector<MountLayer>& layers)
    {
        if (layers.size() > kMaxLayers)
            throw XpacError("cannot mount more than " + std::to_string(kMaxLayers) + " archives at once");
        folders_.push_back(Folder{});  // the root
        TakeEntries(layers);
        layers.clear();
        layers.shrink_to_fit();
        GroupChildren();
        LayOut();
        tree_.text_ = text_;
        tree_.nodes_.shrink_to_fit();
        return std::move(tree_);
    }

private:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    // A child in a folder's list: a file's number, or a folder's with this bit.
    static constexpr std::uint32_t kFolderChild = std::uint32_t{1} << 31;

    // An entry that counts, in the order of the layers and their records:
    // its place in that order is its rank, the lower the higher.
    struct File {
        std::uint32_t hash;
        std::uint32_t location;
        std::uint32_t size;
        std::uint32_t folder;
        std::uint32_t nameAt;      // the file part in the list's text
        std::uint16_t layer;
        std::uint8_t nameLength;   // 0: the hash's digits (a fallback name)
    };
    struct Folder {
        std::string_view path;     // in the list's text, or UnknownFolder()
        std::uint64_t hash = 0;    // of path
        std::size_t nameStart = 0; // of its own name in path
        std::uint32_t parent = kNone;
        std::uint32_t rank = 0;    // of the highest entry in it: the one that made it
        std::uint32_t firstChild = 0;
        std::uint32_t children = 0;
        std::uint32_t node = kNone;
    };
    struct SortKey {
        std::uint64_t prefix;      // the name's first eight bytes, the first the highest
        std::uint32_t child;
    };

    void TakeEntries(const std::vector<MountLayer>& layers)
    {
        std::size_t expected = 0;
        for (const MountLayer& layer : layers)
            expected += layer.entries.size() + layer.removed.size();
        TakenHashes taken(expected);
        std::string scratch;
        for (std::size_t index = 0; index < layers.size(); ++index) {
            const MountLayer& layer = layers[index];
            for (const MountEntry& entry : layer.entries)
                if (taken.Take(entry.hash))
                    AddFile(entry, static_cast<std::uint16_t>(index), scratch);
            for (const std::uint32_t hash : layer.removed)
                taken.Take(hash);
        }
    }

    void AddFile(const MountEntry& entry, std::uint16_t layer, std::string& scratch)
    {
        const auto rank = static_cast<std::uint32_t>(files_.size());
        File file{entry.hash, entry.location, entry.size, 0, 0, layer, 0};
        const std::optional<std::string_view> listed = base_.FindName(entry.hash);
        std::size_t folderLength = 0;
        bool named = false;
        if (listed) {
            scratch.assign(*listed);
            folderLength = EntryFolderLength(*listed);
            // A safe name's parts are never longer than a node's name holds.
            named = IsWritableName(scratch, entry.hash) &&
                    listed->size() - folderLength <= std::numeric_limits<std::uint8_t>::max();
        }
        if (named) {
            if (text_ == nullptr)
                text_ = listed->data() - *base_.Index().Find(entry.hash);
            file.nameAt = static_cast<std::uint32_t>(listed->data() + folderLength - text_);
            file.nameLength = static_cast<std::uint8_t>(listed->size() - folderLength);
            file.folder = FolderOf(listed->substr(0, folderLength == 0 ? 0 : folderLength - 1), rank);
        } else {
            ++(listed ? counts_.refused : counts_.unknown);
            file.folder = FolderOf(UnknownFolder(), rank);
        }
        files_.push_back(file);
    }

    // The folder at path ("" for the root), made with its missing parents
    // where it is new. Almost every entry finds its folder at once; a new one
    // costs one pass over its path whatever its depth, and no recursion, so a
    // name of a hundred thousand folders costs neither time nor stack per level.
    std::uint32_t FolderOf(std::string_view path, std::uint32_t rank)
    {
        if (path.empty())
            return 0;
        std::uint32_t found = Find(path, PathHash(path));
        if (found != kNone)
            return found;
        const std::vector<Prefix> prefixes = PrefixesOf(path);
        std::size_t level = prefixes.size() - 1;  // the path itself, known to be missing
        found = 0;
        while (level > 0) {
            const std::uint32_t parent = Find(path.substr(0, prefixes[level - 1].length), prefixes[level - 1].hash);
            if (parent != kNone) {
                found = parent;
                break;
            }
            --level;
        }
        for (; level < prefixes.size(); ++level) {
            Folder folder;
            folder.path = path.substr(0, prefixes[level].length);
            folder.nameStart = level == 0 ? 0 : prefixes[level - 1].length + 1;
            folder.hash = prefixes[level].hash;
            folder.parent = found;
            folder.rank = rank;
            found = static_cast<std::uint32_t>(folders_.size());
            folders_.push_back(folder);
            Insert(found);
        }
        return found;
    }

    // One folder part of a path and its hash.
    struct Prefix {
        std::size_t length;
        std::uint64_t hash;
    };

    // FNV-1a: a prefix's hash is a step on the way to the whole path's.
    static constexpr std::uint64_t kHashBasis = 14695981039346656037ull;
    static std::uint64_t Hashed(std::uint64_t hash, std::string_view bytes)
    {
        for (const char byte : bytes)
            hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
        return hash;
    }
    static std::uint64_t PathHash(std::string_view path) { return Hashed(kHashBasis, path); }

    // Every folder of path from the top, path itself the last.
    static std::vector<Prefix> PrefixesOf(std::string_view path)
    {
        std::vector<Prefix> prefixes;
        std::uint64_t hash = kHashBasis;
        std::size_t hashed = 0;
        for (const std::size_t separator : SeparatorsOf(path)) {
            hash = Hashed(hash, path.substr(hashed, separator - hashed));
            hashed = separator;
            prefixes.push_back({separator, hash});
        }
        prefixes.push_back({path.size(), Hashed(hash, path.substr(hashed))});
        return prefixes;
    }

    std::uint32_t Find(std::string_view path, std::uint64_t hash) const
    {
        if (slots_.empty())
            return kNone;
        for (std::size_t slot = hash & (slots_.size() - 1);; slot = (slot + 1) & (slots_.size() - 1)) {
            const std::uint32_t folder = slots_[slot];
            if (folder == kNone)
                return kNone;
            if (folders_[folder].hash == hash && folders_[folder].path == path)
                return folder;
        }
    }

    void Insert(std::uint32_t folder)
    {
        // At most half full, so probe sequences stay short.
        if ((folders_.size() + 1) * 2 > slots_.size()) {
            slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), kNone);
            for (std::uint32_t again = 1; again < folder; ++again)
                Place(again);
        }
        Place(folder);
    }

    void Place(std::uint32_t folder)
    {
        std::size_t slot = folders_[folder].hash & (slots_.size() - 1);
        while (slots_[slot] != kNone)
            slot = (slot + 1) & (slots_.size() - 1);
        slots_[slot] = folder;
    }

    // Each folder's children side by side in children_, sorted by name;
    // where two share a name, the lower is dropped.
    void GroupChildren()
    {
        for (const File& file : files_)
            ++folders_[file.folder].children;
        for (std::size_t folder = 1; folder < folders_.size(); ++folder)
            ++folders_[folders_[folder].parent].children;
        std::uint32_t at = 0;
        for (Folder& folder : folders_) {
            folder.firstChild = at;
            at += folder.children;
            folder.children = 0;
        }
        children_.resize(at);
        for (std::size_t file = 0; file < files_.size(); ++file) {
            Folder& folder = folders_[files_[file].folder];
            children_[folder.firstChild + folder.children++] = static_cast<std::uint32_t>(file);
        }
        for (std::size_t child = 1; child < folders_.size(); ++child) {
            Folder& folder = folders_[folders_[child].parent];
            children_[folder.firstChild + folder.children++] = static_cast<std::uint32_t>(child) | kFolderChild;
        }
        std::vector<SortKey> keys;
        for (Folder& folder : folders_)
            SortChildren(folder, keys);
    }

    void SortChildren(Folder& folder, std::vector<SortKey>& keys)
    {
        const auto begin = children_.begin() + folder.firstChild;
        keys.clear();
        NameBuffer buffer;
        for (auto child = begin; child != begin + folder.children; ++child)
            keys.push_back({PrefixOf(NameOf(*child, buffer)), *child});
        std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            NameBuffer first;
            NameBuffer second;
            return NameOf(a.child, first) < NameOf(b.child, second);
        });
        std::uint32_t kept = 0;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::uint32_t child = keys[k].child;
            NameBuffer first;
            NameBuffer second;
            if (kept > 0 && NameOf(begin[kept - 1], first) == NameOf(child, second)) {
                // A file and a folder of one path: the higher entry keeps it.
                if (RankOf(child) < RankOf(begin[kept - 1]))
                    begin[kept - 1] = child;
                continue;
            }
            begin[kept++] = child;
        }
        folder.children = kept;
    }

    static std::uint64_t PrefixOf(std::string_view name)
    {
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
        return prefix;
    }

    std::uint32_t RankOf(std::uint32_t child) const
    {
        return (child & kFolderChild) != 0 ? folders_[child & ~kFolderChild].rank : child;
    }

    std::string_view NameOf(std::uint32_t child, NameBuffer& buffer) const
    {
        if ((child & kFolderChild) != 0) {
            const Folder& folder = folders_[child & ~kFolderChild];
            return folder.path.substr(folder.nameStart);
        }
        const File& file = files_[child];
        if (file.nameLength == 0)
            return HashDigits(file.hash, buffer);
        return {text_ + file.nameAt, file.nameLength};
    }

    // The nodes, folder by folder from the root down; a folder dropped for a
    // file of its path never gets a node, nor anything below it.
    void LayOut()
    {
        std::vector<NodeRecord>& nodes = tree_.nodes_;
        nodes.reserve(files_.size() + folders_.size());
        nodes.push_back(NodeRecord{0, 0, kFolder, 0, 0, 0});
        folders_[0].node = 0;
        std::vector<std::uint32_t> order{0};
        std::size_t shown = 0;
        for (std::size_t next = 0; next < order.size(); ++next) {
            const Folder& folder = folders_[order[next]];
            const auto first = static_cast<std::uint32_t>(nodes.size());
            for (std::uint32_t k = 0; k < folder.children; ++k) {
                const std::uint32_t child = children_[folder.firstChild + k];
                if ((child & kFolderChild) != 0) {
                    folders_[child & ~kFolderChild].node = static_cast<std::uint32_t>(nodes.size());
                    order.push_back(child & ~kFolderChild);
                    nodes.push_back(FolderRecord(folders_[child & ~kFolderChild]));
                } else {
                    nodes.push_back(FileRecord(files_[child]));
                    ++shown;
                }
            }
            NodeRecord& record = nodes[folder.node];
            record.first = first;
            record.count = static_cast<std::uint32_t>(nodes.size()) - first;
        }
        counts_.files = shown;
        counts_.folders = order.size() - 1;
        counts_.hidden = files_.size() - shown;
        tree_.counts_ = counts_;
    }

    NodeRecord FolderRecord(const Folder& folder) const
    {
        const std::string_view name = folder.path.substr(folder.nameStart);
        if (folder.path.data() == UnknownFolder().data())
            return NodeRecord{0, 0, static_cast<std::uint8_t>(kFolder | kUnknownFolder), 0, 0, 0};
        return NodeRecord{static_cast<std::uint32_t>(name.data() - text_), static_cast<std::uint8_t>(name.size()),
                          static_cast<std::uint8_t>(kFolder | kListText), 0, 0, 0};
    }

    static NodeRecord FileRecord(const File& file)
    {
        if (file.nameLength == 0)
            return NodeRecord{file.hash, 0, kHashDigits, file.layer, file.location, file.size};
        return NodeRecord{file.nameAt, file.nameLength, kListText, file.layer, file.location, file.size};
    }

    const NameBase& base_;
    const char* text_ = nullptr;
    std::vector<File> files_;
    std::vector<Folder> folders_;
    std::vector<std::uint32_t> slots_;     // folders by path; kNone for a free slot
    std::vector<std::uint32_t> children_;  // each folder's, side by side
    MountCounts counts_;
    MountTree tree_;
};

MountTree MountTree::Build(std::vector<MountLayer> layers, const NameBase& base)
{
    return Builder(base).Build(layers);
}

std::uint32_t MountTree::SubfolderCount(Node folder) const
{
    const NodeRecord& record = nodes_[folder];
    return static_cast<std::uint32_t>(
        std::count_if(nodes_.begin() + record.first, nodes_.begin() + record.first + record.count,
                      [](const NodeRecord& child) { return (child.flags & kFolder) != 0; }));
}

std::string_view MountTree::Name(Node node, NameBuffer& buffer) const
{
    if (node == kRoot)
        return {};
    const NodeRecord& record = nodes_[node];
    switch (record.flags & kKindMask) {
    case kHashDigits:
        return HashDigits(record.name, buffer);
    case kUnknownFolder:
        return UnknownFolder();
    default:
        return {text_ + record.name, record.nameLength};
    }
}

std::optional<MountTree::Node> MountTree::Lookup(Node folder, std::string_view name) const
{
    if (!IsFolder(folder))
        return std::nullopt;
    Node low = ChildBegin(folder);
    Node high = low + ChildCount(folder);
    NameBuffer buffer;
    while (low < high) {
        const Node middle = low + (high - low) / 2;
        const int order = Name(middle, buffer).compare(name);
        if (order == 0)
            return middle;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return std::nullopt;
}

std::optional<MountTree::Node> MountTree::Find(std::string_view entryName) const
{
    if (entryName.empty())
        return kRoot;
    Node node = kRoot;
    std::size_t start = 0;
    std::vector<std::size_t> ends = SeparatorsOf(entryName);
    ends.push_back(entryName.size());
    for (const std::size_t end : ends) {
        const std::optional<Node> child = Lookup(node, entryName.substr(start, end - start));
        if (!child)
            return std::nullopt;
        node = *child;
        start = end + 1;
    }
    return node;
}

}  // namespace brv
