// Packs a folder of files into an XPAC archive and writes the names list that
// resolves it: how the bundled sample archive is made.
//
// usage: make_sample FOLDER ARCHIVE NAMES_LIST [UNLISTED_NAME...]
// Entries go in sorted name order, big endian; each name is the file's path
// below FOLDER with '\' between folders. UNLISTED_NAMEs are packed but left out
// of the list, so they unpack under their fallback names.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::string ArchiveName(const fs::path& relative)
{
    std::string name = relative.generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::vector<std::string> NamesBelow(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            names.push_back(ArchiveName(fs::relative(item.path(), folder)));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_sample FOLDER ARCHIVE NAMES_LIST [UNLISTED_NAME...]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const std::vector<std::string> unlisted(argv + 4, argv + argc);
    test::ArchiveBuilder builder(true);
    std::string list;
    for (const std::string& name : NamesBelow(folder)) {
        std::string path = name;
        std::replace(path.begin(), path.end(), '\\', '/');
        builder.Add(name, test::ReadFile(folder / path));
        if (std::find(unlisted.begin(), unlisted.end(), name) == unlisted.end())
            list += name + "\r\n";
    }
    test::WriteFile(argv[2], builder.Bytes());
    test::WriteFile(argv[3], list);
    return 0;
}
