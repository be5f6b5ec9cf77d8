#include "xpac/mount_tree.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>

#include "names/prefetch.h"
#include "platform/file.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/parallel.h"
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

// The hashes each layer takes out of the layers below it, with the highest
// layer that does; nothing to look up when no layer removes any.
class RemovedHashes {
public:
    explicit RemovedHashes(const std::vector<MountLayer>& layers)
    {
        for (std::size_t layer = 0; layer < layers.size(); ++layer)
            for (const std::uint32_t hash : layers[layer].removed)
                firstRemover_.emplace(hash, layer);
    }

    // True when a layer above layer removes hash.
    bool Hides(std::uint32_t hash, std::size_t layer) const
    {
        if (firstRemover_.empty())
            return false;
        const auto found = firstRemover_.find(hash);
        return found != firstRemover_.end() && found->second < layer;
    }

private:
    std::unordered_map<std::uint32_t, std::size_t> firstRemover_;
};

// FNV-1a: the hash of a folder's path is a step on the way to the hash of
// each folder below it.
constexpr std::uint64_t kPathHashBasis = 14695981039346656037ull;
std::uint64_t PathHashed(std::uint64_t hash, std::string_view bytes)
{
    for (const char byte : bytes)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    return hash;
}
std::uint64_t PathHash(std::string_view path) { return PathHashed(kPathHashBasis, path); }

// A name's first eight bytes as a number that sorts as they do.
std::uint64_t PrefixOf(std::string_view name)
{
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return prefix;
}

}  // namespace

// Builds the tree in four passes: every entry named, on all cores (the name
// base is only read); the entries put in their folders in order (folders
// found by their whole path in a table that stays small, one per folder, not
// per entry); every folder's children sorted by name, where of two of one
// name the higher entry stays (the same hash in two layers or two records,
// or a file and a folder); then the nodes laid out folder by folder from the
// root down, so the children of each folder lie side by side.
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

    // Every entry of every layer, in the order of the layers and their
    // records: its place in that order is its rank, the lower the higher.
    struct File {
        std::uint64_t prefix;      // of the file part, for the sort
        std::uint32_t hash;
        std::uint32_t location;
        std::uint32_t size;
        // Once named: the length of the folder part of the name (separator
        // included); once placed: the folder's number.
        std::uint32_t folder;
        // Once named: where the name starts in the list's text; once placed:
        // where its file part does.
        std::uint32_t nameAt;
        std::uint16_t layer;
        std::uint8_t nameLength;   // of the file part; 0: the hash's digits (a fallback name)
        std::uint8_t state;
    };
    enum FileState : std::uint8_t {
        kNamed,    // under the list's name
        kUnknown,  // under its fallback name: no list names the hash
        kRefused,  // under its fallback name: the list's name is refused as unsafe
        kRemoved   // taken out by a higher layer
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
        std::size_t total = 0;
        for (const MountLayer& layer : layers)
            total += layer.entries.size();
        // A file's number shares a word with the bit that marks a folder.
        if (total >= kFolderChild)
            throw XpacError("cannot mount more than " + std::to_string(kFolderChild - 1) + " entries at once");
        files_.resize(total);
        text_ = TextOf();
        NameAll(layers);
        for (std::size_t rank = 0; rank < files_.size(); ++rank) {
            // The names' text is read in table order, not in the list's.
            if (rank + kAhead < files_.size() && files_[rank + kAhead].state == kNamed)
                Prefetch(text_ + files_[rank + kAhead].nameAt);
            PutInFolder(files_[rank], static_cast<std::uint32_t>(rank));
        }
    }

    static constexpr std::size_t kAhead = 16;

    // What names are counted from: the lists' one text, whose first name
    // comes before every other (a byte-order mark before it is no name).
    const char* TextOf() const { return base_.Lines().Count() != 0 ? base_.Lines()[0].data() : nullptr; }

    // Names every entry, on all cores: the name base and the layers are only read.
    void NameAll(const std::vector<MountLayer>& layers)
    {
        std::vector<std::size_t> firsts;  // each layer's first entry among all
        for (std::size_t layer = 0, first = 0; layer < layers.size(); first += layers[layer++].entries.size())
            firsts.push_back(first);
        const RemovedHashes removed(layers);
        // A thread costs about as much as naming some thousands of entries.
        constexpr std::size_t kEntriesPerThread = 32768;
        const std::size_t count = files_.size();
        RunOnStretches(ThreadsForStretches(count, kEntriesPerThread), count, [&](unsigned, std::size_t begin, std::size_t end) {
            std::string scratch;
            std::size_t layer = static_cast<std::size_t>(
                std::upper_bound(firsts.begin(), firsts.end(), begin) - firsts.begin() - 1);
            for (std::size_t rank = begin; rank < end; ++rank) {
                while (rank - firsts[layer] >= layers[layer].entries.size())
                    ++layer;
                const MountEntry& entry = layers[layer].entries[rank - firsts[layer]];
                files_[rank] = NameOf(entry, static_cast<std::uint16_t>(layer), scratch);
                if (removed.Hides(entry.hash, layer))
                    files_[rank].state = kRemoved;
            }
        });
    }

    // The unpacking's own rule: the list's name where it is writable, the
    // fallback name otherwise.
    File NameOf(const MountEntry& entry, std::uint16_t layer, std::string& scratch) const
    {
        File file{0, entry.hash, entry.location, entry.size, 0, 0, layer, 0, kUnknown};
        const std::optional<std::string_view> listed = base_.FindName(entry.hash);
        if (listed) {
            scratch.assign(*listed);
            const std::size_t folderLength = EntryFolderLength(*listed);
            // A safe name's parts are never longer than a node's name holds.
            if (IsWritableName(scratch, entry.hash) &&
                listed->size() - folderLength <= std::numeric_limits<std::uint8_t>::max()) {
                file.folder = static_cast<std::uint32_t>(folderLength);
                file.nameAt = static_cast<std::uint32_t>(listed->data() - text_);
                file.nameLength = static_cast<std::uint8_t>(listed->size() - folderLength);
                file.prefix = PrefixOf(listed->substr(folderLength));
                file.state = kNamed;
                return file;
            }
            file.state = kRefused;
        }
        NameBuffer digits;
        file.prefix = PrefixOf(HashDigits(entry.hash, digits));
        return file;
    }

    // Puts a named file in its folder, in rank order: a folder is made by
    // the highest entry in it.
    void PutInFolder(File& file, std::uint32_t rank)
    {
        if (file.state == kRemoved)
            return;
        if (file.state != kNamed) {
            ++(file.state == kRefused ? counts_.refused : counts_.unknown);
            if (unknownFolder_ == kNone)
                unknownFolder_ = FolderOf(UnknownFolder(), PathHash(UnknownFolder()), rank);
            file.folder = unknownFolder_;
            return;
        }
        const std::uint32_t folderLength = file.folder;
        const std::string_view folder(text_ + file.nameAt, folderLength == 0 ? 0 : folderLength - 1);
        file.folder = folder.empty() ? 0 : FolderOf(folder, PathHash(folder), rank);
        file.nameAt += folderLength;
    }

    // The folder at path ("" for the root), made with its missing parents
    // where it is new. Almost every entry finds its folder at once; a new one
    // costs one pass over its path whatever its depth, and no recursion, so a
    // name of a hundred thousand folders costs neither time nor stack per level.
    std::uint32_t FolderOf(std::string_view path, std::uint64_t hash, std::uint32_t rank)
    {
        std::uint32_t found = Find(path, hash);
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

    // Every folder of path from the top, path itself the last.
    static std::vector<Prefix> PrefixesOf(std::string_view path)
    {
        std::vector<Prefix> prefixes;
        std::uint64_t hash = kPathHashBasis;
        std::size_t hashed = 0;
        for (const std::size_t separator : SeparatorsOf(path)) {
            hash = PathHashed(hash, path.substr(hashed, separator - hashed));
            hashed = separator;
            prefixes.push_back({separator, hash});
        }
        prefixes.push_back({path.size(), PathHashed(hash, path.substr(hashed))});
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
            if (file.state != kRemoved)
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
            if (files_[file].state == kRemoved)
                continue;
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
            keys.push_back({(*child & kFolderChild) != 0 ? PrefixOf(NameOf(*child, buffer)) : files_[*child].prefix,
                            *child});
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
                // Two files of one name are of one hash; a file and a folder
                // of one path are two entries, and one of them is hidden.
                if ((child & kFolderChild) == 0 && (begin[kept - 1] & kFolderChild) == 0)
                    ++shadowed_;
                if (RankOf(child) < RankOf(begin[kept - 1]))
                    begin[kept - 1] = child;
                continue;
            }
            begin[kept++] = child;
        }
        folder.children = kept;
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
        if (file.state != kNamed)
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
        const auto removed = static_cast<std::size_t>(
            std::count_if(files_.begin(), files_.end(), [](const File& file) { return file.state == kRemoved; }));
        counts_.hidden = files_.size() - removed - shown - shadowed_;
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
        if (file.state != kNamed)
            return NodeRecord{file.hash, 0, kHashDigits, file.layer, file.location, file.size};
        return NodeRecord{file.nameAt, file.nameLength, kListText, file.layer, file.location, file.size};
    }

    const NameBase& base_;
    const char* text_ = nullptr;
    std::vector<File> files_;
    std::vector<Folder> folders_;
    std::vector<std::uint32_t> slots_;     // folders by path; kNone for a free slot
    std::vector<std::uint32_t> children_;  // each folder's, side by side
    std::uint32_t unknownFolder_ = kNone;
    std::size_t shadowed_ = 0;             // files of a hash a higher entry has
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
