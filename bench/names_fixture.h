/*
 * Generates a repeatable list of distinct names and keeps it on disk for as long as a NamesFile
 * object lives. MakeNames builds the strings in memory; NamesFile writes them in its constructor,
 * one per CRLF-ended line, and deletes the file in its destructor, so a path taken from it is of
 * use only while the object exists.
 */
#pragma once

// A names list of path-like names, written once per run to a temporary file.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bench {

inline std::vector<std::string> MakeNames(std::size_t count)
{
    static const char* const kFolders[] = {"sound\\voice\\en", "sound\\sfx\\weapons", "textures\\characters\\npc",
                                           "textures\\world\\city", "models\\props\\interior", "scripts\\quests",
                                           "ui\\menus\\inventory", "animations\\combat\\sword"};
    static const char* const kExtensions[] = {".wav", ".ogg", ".dds", ".mdl", ".lua", ".xml", ".anm"};
    // The fixed seed gives the same names in every run, which keeps results comparable.
    std::mt19937 random(42);
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = kFolders[random() % 8];
        // The index makes each name unique, whatever the random parts repeat.
        name += "\\item_" + std::to_string(i) + "_v" + std::to_string(random() % 100);
        name += kExtensions[random() % 7];
        names.push_back(std::move(name));
    }
    return names;
}

class NamesFile {
public:
    explicit NamesFile(const std::vector<std::string>& names)
        : path_(std::filesystem::temp_directory_path() / "xpac-bench-names.list")
    {
        // Binary mode keeps "\r\n" as two bytes on Windows too; the stream closes when the
        // constructor ends, so the file is complete by then.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        for (const std::string& name : names)
            out << name << "\r\n";
    }
    ~NamesFile() { std::filesystem::remove(path_); }
    // A copy's destructor would delete the file while the other object still used it.
    NamesFile(const NamesFile&) = delete;
    NamesFile& operator=(const NamesFile&) = delete;

    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace bench
