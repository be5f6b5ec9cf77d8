/*
 * Checks how brv::MountTree::Build turns layers of archive entries, which carry a hash and no
 * name, into a tree of named folders and files. A typical test writes a name list through Names,
 * builds a tree from entries made by Entry, and compares the text List produces with the paths and
 * layer:location:size values expected. Layer and location together show which record won when
 * several compete for a hash or a path. Other checks cover lookups, the counters, depth and the
 * limit on layers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brv_hash.h"
#include "test_support.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/mount_tree.h"
#include "xpac/unpack.h"

namespace {

using brv::MountEntry;
using brv::MountLayer;
using brv::MountTree;

std::uint32_t Hash(const std::string& name) { return brv_hash(name.c_str()); }

// A names list of these lines.
class Names {
public:
    // Each line gets its own line end, so an empty string becomes a real empty line in the list.
    explicit Names(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        test::WriteFile(dir_.Path() / "names.list", text);
        base.LoadNameBase(dir_ / "names.list");
    }
    brv::NameBase base;

private:
    test::TempDir dir_;
};

// An entry whose location and size tell it apart in the listings.
MountEntry Entry(std::uint32_t hash, std::uint32_t location, std::uint32_t size = 1) { return {hash, location, size}; }
// The name is used only for its hash: the tree never sees it and must find it again through the
// name base.
MountEntry Entry(const std::string& name, std::uint32_t location, std::uint32_t size = 1)
{
    return Entry(Hash(name), location, size);
}

std::string PathOf(const std::string& folder, std::string_view name)
{
    return folder.empty() ? std::string(name) : folder + "\\" + std::string(name);
}

// Every node below folder in the tree's own order, depth first: a folder as
// "path\", a file as "path layer:location:size".
void List(const MountTree& tree, MountTree::Node folder, const std::string& path, std::vector<std::string>& out)
{
    for (MountTree::Node child = tree.ChildBegin(folder); child < tree.ChildBegin(folder) + tree.ChildCount(folder);
         ++child) {
        MountTree::NameBuffer buffer;
        // PathOf copies the name out at once, since the view may point into buffer, which lives
        // for this one pass.
        const std::string childPath = PathOf(path, tree.Name(child, buffer));
        if (tree.IsFolder(child)) {
            out.push_back(childPath + "\\");
            List(tree, child, childPath, out);
        } else {
            const brv::MountFile file = tree.File(child);
            out.push_back(childPath + " " + std::to_string(file.layer) + ":" + std::to_string(file.location) + ":" +
                          std::to_string(file.size));
        }
    }
}

std::vector<std::string> Listing(const MountTree& tree)
{
    std::vector<std::string> out;
    List(tree, MountTree::kRoot, "", out);
    return out;
}

std::vector<MountLayer> OneLayer(std::vector<MountEntry> entries) { return {MountLayer{std::move(entries), {}}}; }

TEST(MountTree, NamesEveryEntryAsTheUnpackingWritesIt)
{
    // Listed names, names refused as unsafe, a line of the fallback form, a
    // hash no line has: each path is the one extract writes.
    const std::vector<std::string> lines = {"sfx\\boom.wav", "sfx\\big\\bang.wav", "readme.txt", "..\\evil.txt",
                                            "a\\\\b.txt", "a\\.\\c.txt", "__Unknown\\00000001", "x\\", ""};
    const Names names(lines);
    std::vector<MountEntry> entries;
    std::uint32_t location = 100;
    for (const std::string& line : lines)
        entries.push_back(Entry(line, location++));
    entries.push_back(Entry(0x0011AD62u, location++));
    const MountTree tree = MountTree::Build(OneLayer(entries), names.base);

    for (const MountEntry& entry : entries) {
        // WrittenName gives the path that extraction would use, so the tree is compared with the
        // unpacking code and not with a second copy of its rules.
        const std::string written = brv::WrittenName(names.base, entry.hash);
        const auto node = tree.Find(written);
        ASSERT_TRUE(node.has_value()) << written;
        EXPECT_FALSE(tree.IsFolder(*node)) << written;
        EXPECT_EQ(tree.File(*node).location, entry.location) << written;
    }
    // Ten entries: three keep their listed names, five are refused and two are unknown, and each
    // still becomes a file.
    EXPECT_EQ(tree.Counts().files, entries.size());
    EXPECT_EQ(tree.Counts().unknown, 2u);  // the empty line names nothing, nor does any line 0011AD62
    EXPECT_EQ(tree.Counts().refused, 5u);
    EXPECT_EQ(tree.Counts().hidden, 0u);
    EXPECT_EQ(tree.Counts().folders, 3u);  // sfx, sfx\big, __Unknown
    MountTree::NameBuffer buffer;
    // Name gives the last part of the path alone, here the eight hex digits without the __Unknown
    // folder.
    EXPECT_EQ(tree.Name(*tree.Find(brv::FallbackName(0x0011AD62u)), buffer), brv::FormatHash(0x0011AD62u));
}

TEST(MountTree, ChildrenAreSortedByteForByteWithTheListsNamesBesideTheFallbackNames)
{
    const Names names({"b.txt", "B.png", "a.b", "a\\x", "\xe9t\xe9.txt", "a_b", "__Unknown\\readme.txt", "end"});
    const MountTree tree = MountTree::Build(
        OneLayer({Entry("b.txt", 1), Entry("B.png", 2), Entry("a.b", 3), Entry("a\\x", 4), Entry("\xe9t\xe9.txt", 5),
                  Entry("a_b", 6), Entry("__Unknown\\readme.txt", 7), Entry(0xFFFFFFE9u, 8), Entry(0x00000002u, 9)}),
        names.base);
    // The order follows byte values in hex: B is 42, _ is 5F, a is 61, and E9 comes last, which
    // holds only if bytes compare as unsigned. Folder a stands before a.b because its bare name is
    // a prefix; compared as whole paths, a\x would come after a.b, since the separator is 5C and
    // the full stop 2E.
    EXPECT_EQ(Listing(tree), (std::vector<std::string>{
                                 "B.png 0:2:1", "__Unknown\\", "__Unknown\\00000002 0:9:1",
                                 "__Unknown\\FFFFFFE9 0:8:1", "__Unknown\\readme.txt 0:7:1", "a\\", "a\\x 0:4:1",
                                 "a.b 0:3:1", "a_b 0:6:1", "b.txt 0:1:1", "\xe9t\xe9.txt 0:5:1"}));
}

TEST(MountTree, TheFirstLayerAndTheFirstRecordOfAHashWin)
{
    const Names names({"shared.txt", "first.txt", "second.txt", "twice.txt", "end"});
    std::vector<MountLayer> layers = {
        MountLayer{{Entry("shared.txt", 10), Entry("first.txt", 11), Entry("twice.txt", 12), Entry("twice.txt", 13)},
                   {}},
        MountLayer{{Entry("shared.txt", 20), Entry("second.txt", 21)}, {}},
    };
    const MountTree tree = MountTree::Build(std::move(layers), names.base);
    // shared.txt is in both layers and layer 0 wins with location 10; twice.txt is twice in one
    // layer and its first record wins with 12, not 13.
    EXPECT_EQ(Listing(tree), (std::vector<std::string>{"first.txt 0:11:1", "second.txt 1:21:1", "shared.txt 0:10:1",
                                                       "twice.txt 0:12:1"}));
    EXPECT_EQ(tree.Counts().hidden, 0u);  // a hash shadowed is no entry hidden at its path
}

TEST(MountTree, ALayerRemovesHashesFromTheLayersBelowIt)
{
    const Names names({"kept.txt", "gone.txt", "replaced.txt", "end"});
    // Layer 0 both holds replaced.txt and removes its hash. The removal reaches only the layer
    // below, so its own entry at location 1 stays while the one at 22 goes, and gone.txt
    // disappears because nothing above supplies it.
    std::vector<MountLayer> layers = {
        MountLayer{{Entry("replaced.txt", 1)}, {Hash("gone.txt"), Hash("replaced.txt")}},
        MountLayer{{Entry("kept.txt", 20), Entry("gone.txt", 21), Entry("replaced.txt", 22)}, {}},
    };
    const MountTree tree = MountTree::Build(std::move(layers), names.base);
    EXPECT_EQ(Listing(tree), (std::vector<std::string>{"kept.txt 1:20:1", "replaced.txt 0:1:1"}));
    EXPECT_EQ(tree.Counts().hidden, 0u);
}

TEST(MountTree, AFileAndAFolderOfOnePathGoToTheHigherEntry)
{
    struct Case {
        std::vector<MountLayer> layers;
        std::vector<std::string> listing;
    };
    const Names names({"a", "a\\b.txt", "a\\c\\d.txt", "z.txt", "end"});
    std::vector<Case> cases;
    // The file in the higher layer: the folder and all below it are hidden.
    cases.push_back({{MountLayer{{Entry("a", 1)}, {}},
                      MountLayer{{Entry("a\\b.txt", 2), Entry("a\\c\\d.txt", 3), Entry("z.txt", 4)}, {}}},
                     {"a 0:1:1", "z.txt 1:4:1"}});
    // The folder's entry in the higher layer: the file is hidden.
    cases.push_back({{MountLayer{{Entry("a\\c\\d.txt", 3)}, {}}, MountLayer{{Entry("a", 1)}, {}}},
                     {"a\\", "a\\c\\", "a\\c\\d.txt 0:3:1"}});
    // In one archive, the earlier record.
    cases.push_back({OneLayer({Entry("a\\b.txt", 2), Entry("a", 1)}), {"a\\", "a\\b.txt 0:2:1"}});
    // Hidden entries per case: a\b.txt and a\c\d.txt in the first, then the file a in each of the
    // other two. Folders that vanish are not counted, as a\c in the first case shows.
    std::vector<std::size_t> hidden = {2, 1, 1};
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const MountTree tree = MountTree::Build(std::move(cases[k].layers), names.base);
        EXPECT_EQ(Listing(tree), cases[k].listing) << "case " << k;
        EXPECT_EQ(tree.Counts().hidden, hidden[k]) << "case " << k;
    }
}

TEST(MountTree, LooksUpNamesAndPaths)
{
    const Names names({"sfx\\boom.wav", "sfx\\big\\bang.wav", "sfx\\big\\crash.wav", "music\\theme.ogg", "end"});
    const MountTree tree = MountTree::Build(OneLayer({Entry("sfx\\boom.wav", 1), Entry("sfx\\big\\bang.wav", 2),
                                                      Entry("sfx\\big\\crash.wav", 3), Entry("music\\theme.ogg", 4)}),
                                            names.base);
    // Lookup takes one name within one folder, Find a whole path from the root.
    const auto sfx = tree.Lookup(MountTree::kRoot, "sfx");
    ASSERT_TRUE(sfx.has_value());
    EXPECT_TRUE(tree.IsFolder(*sfx));
    // The children of sfx are boom.wav and the folder big; only big counts as a subfolder.
    EXPECT_EQ(tree.ChildCount(*sfx), 2u);
    EXPECT_EQ(tree.SubfolderCount(*sfx), 1u);
    EXPECT_EQ(tree.SubfolderCount(MountTree::kRoot), 2u);
    EXPECT_EQ(tree.Lookup(*sfx, "boom.wav"), tree.Find("sfx\\boom.wav"));
    EXPECT_EQ(tree.File(*tree.Find("sfx\\big\\crash.wav")).location, 3u);
    // Letters count in their own case, as Linux names do; a file has no children.
    for (const char* missing : {"SFX\\boom.wav", "sfx\\boom", "sfx\\boom.wav\\x", "sfx\\big\\", "nothing"})
        EXPECT_FALSE(tree.Find(missing).has_value()) << missing;
    EXPECT_FALSE(tree.Lookup(*tree.Find("sfx\\boom.wav"), "x").has_value());
    // The empty path is the root itself, not a missing entry.
    EXPECT_EQ(tree.Find(""), MountTree::kRoot);
    MountTree::NameBuffer buffer;
    EXPECT_EQ(tree.Name(MountTree::kRoot, buffer), "");
}

TEST(MountTree, EmptyLayersAndAnEmptyBaseGiveAnEmptyRootOrOnlyFallbackNames)
{
    const brv::NameBase empty;
    EXPECT_EQ(MountTree::Build({}, empty).ChildCount(MountTree::kRoot), 0u);
    // With no names loaded, hash 7 falls back to its eight-digit form under __Unknown.
    const MountTree tree = MountTree::Build(OneLayer({Entry(7u, 1)}), empty);
    EXPECT_EQ(Listing(tree), (std::vector<std::string>{"__Unknown\\", "__Unknown\\00000007 0:1:1"}));
}

TEST(MountTree, ANameOfAHundredThousandFoldersIsOneBranch)
{
    // The path has 100000 folder names of one letter and a leaf, 200008 characters on one line of
    // the list.
    std::string name;
    for (int level = 0; level < 100000; ++level)
        name += "d\\";
    name += "leaf.txt";
    const Names names({name, "end"});
    const MountTree tree = MountTree::Build(OneLayer({Entry(name, 5)}), names.base);
    // The checks use the counter and Find, not Listing, because List recurses once for each folder
    // level and would go 100000 calls deep.
    EXPECT_EQ(tree.Counts().folders, 100000u);
    const auto leaf = tree.Find(name);
    ASSERT_TRUE(leaf.has_value());
    EXPECT_EQ(tree.File(*leaf).location, 5u);
}

TEST(MountTree, RefusesMoreLayersThanANodeCanName)
{
    const brv::NameBase empty;
    // The layers are all empty, so their number alone causes the refusal.
    EXPECT_EQ(test::MessageOf([&] { MountTree::Build(std::vector<MountLayer>(MountTree::kMaxLayers + 1), empty); }),
              "cannot mount more than 65535 archives at once");
}

}  // namespace
