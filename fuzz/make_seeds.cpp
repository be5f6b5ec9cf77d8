// Writes the seed corpus of every fuzz target with the project's own archive
// writer, so the fuzzer starts from well-formed inputs in both byte orders and
// from the shapes that matter: tables cut short, counts out of range, ranges
// past the end, names that climb out of the output folder.
//
// Usage: make_seeds FOLDER   (makes FOLDER/archive_table, format_codec, name_base, unpack, references, evidence)

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "tone_ogg.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Archives()
{
    std::vector<std::string> archives;
    for (const bool big : {false, true}) {
        archives.push_back(test::ArchiveBuilder(big).Bytes());
        archives.push_back(test::ArchiveBuilder(big)
                               .Add("data\\file.bin", "payload")
                               .Add("readme.txt", "hello world")
                               .Add(0x0011AD62u, "")
                               .Bytes());
        archives.push_back(test::ArchiveBuilder(big).Add("a\\b\\c.dat", std::string(300, 'x')).Tail("trailer").Bytes());
        archives.push_back(test::ArchiveBuilder(big).AddRaw(brv_hash("past.bin"), 40, 0xFFFFFFFFu).Bytes());
        archives.push_back(test::ArchiveBuilder(big).AddRaw(brv_hash("empty.bin"), 0xFFFFFFF0u, 0).Bytes());
        archives.push_back(test::ArchiveBuilder(big).Add("x", "1").Count(0x7FFFFFFF).Bytes());
        archives.push_back(test::ArchiveBuilder(big).Add("x", "1").Count(-1).Bytes());
        archives.push_back(test::ArchiveBuilder(big).Add("..\\..\\escape.txt", "no").Add("a\\b", "1").Add("a", "2").Bytes());
    }
    const std::string whole = test::ArchiveBuilder().Add("one", "1").Add("two", "22").Bytes();
    archives.push_back(whole.substr(0, 6));
    archives.push_back(whole.substr(0, 40));
    archives.push_back("XPAX not an archive");
    return archives;
}

std::vector<std::string> NamesLists()
{
    return {
        "",
        "data\\file.bin\r\nreadme.txt\r\n",
        "\xEF\xBB\xBF" "first\nsecond\rthird\r\n\r\nlast",
        "ABC\nabc\naBc\n\n\n",
        std::string("before\0after\n", 13),
        "..\\..\\escape.txt\nC:\\abs.txt\n\\\\server\\share\\x\nCON\nname.\nok\\name.txt\n",
    };
}

// The references target's input: the named entry's length over 8 in one
// byte, its data, the other entry's: texts that name files in each form the
// scan reads, and a model that names them in UTF-16LE.
std::vector<std::string> ReferencesData()
{
    const auto entries = [](const std::string& named, const std::string& other) {
        return std::string(1, static_cast<char>((named.size() + 7) / 8)) + named +
               std::string((named.size() + 7) / 8 * 8 - named.size(), ' ') + other;
    };
    using namespace std::string_literals;
    std::string wide = "MDL\x01";
    for (const char c : "art\\c.dds\0../c.tga"s)
        wide.append(1, c).append(1, '\0');
    return {
        entries("load('../art/c.tga') -- x/y.dds #c.lua\n", "{\"t\": \"art\\\\c.dds\", \"s\": \"scripts/c.lua\"}"),
        entries(wide, "DDS |\0\0\0art/c.tga\0"s),
        entries("", "\xff\xfe" "a\0r\0t\0/\0c\0.\0d\0d\0s\0"s),
    };
}

void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The unpacking target's input: the list's length in two bytes, the list, the archive.
std::string UnpackInput(const std::string& names, const std::string& archive)
{
    std::string input;
    input += static_cast<char>(names.size() & 0xFF);
    input += static_cast<char>(names.size() >> 8);
    return input + names + archive;
}

std::string Le32(std::uint32_t value)
{
    return std::string{static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 24)};
}

// A DDS header of 8 x 8 with three levels, the pixel format's 32 bytes given.
std::string DdsHeader(const std::string& pixelFormat)
{
    return "DDS " + Le32(124) + Le32(0x21007) + Le32(8) + Le32(8) + Le32(0) + Le32(0) + Le32(3) + std::string(44, '\0') +
           pixelFormat + Le32(0x401008) + std::string(16, '\0');
}

// Textures in a block, a plain and a DX10 format, a WAV, an Ogg sound, texts
// in their encodings and a typed search.
std::vector<std::string> PreviewSeeds()
{
    const std::string blocks(8 * 6, '\x5A');
    const std::string dxt5 = Le32(32) + Le32(4) + "DXT5" + std::string(20, '\0');
    const std::string argb = Le32(32) + Le32(0x41) + Le32(0) + Le32(32) + Le32(0xFF0000) + Le32(0xFF00) + Le32(0xFF) +
                             Le32(0xFF000000);
    const std::string dx10 = Le32(32) + Le32(4) + "DX10" + std::string(20, '\0');
    std::string wav = "RIFF" + Le32(44) + "WAVEfmt " + Le32(16) + std::string("\x01\x00\x01\x00", 4) + Le32(8000) +
                      Le32(16000) + std::string("\x02\x00\x10\x00", 4) + "data" + Le32(8) + std::string(8, '\x10');
    return {DdsHeader(dxt5) + blocks + blocks,
            DdsHeader(argb) + std::string(8 * 8 * 4 + 4 * 4 * 4 + 16, '\x7F'),
            DdsHeader(dx10) + Le32(77) + Le32(3) + Le32(0) + Le32(1) + Le32(0) + blocks + blocks,
            wav,
            test::kToneOgg,
            std::string("\xFF\xFEh\0i\0", 6),
            "\xEF\xBB\xBF" "caf\xC3\xA9",
            "\"needle needle",
            "DE AD BE EF"};
}

}  // namespace

// Evidence beside the evidence target's list (readme.txt, xGAy and its rival
// x\xC4By, sfx\boom.wav): every kind, escapes, a name no longer listed, and
// the rival made the stronger.
std::vector<std::string> EvidenceFiles()
{
    const std::string header = "xpac names evidence 1\n";
    const auto line = [](const std::string& name, const std::string& rest) {
        char hash[16];
        std::snprintf(hash, sizeof hash, "%08X", brv_hash(name.c_str()));
        return hash + ("\t" + rest + "\t" + name + "\n");
    };
    return {
        header,
        header + line("readme.txt", "listed\t-\t/lists/c%25.list\t-") +
            line("sfx\\boom.wav", "guessed\t2024-05-01T10:00:00Z\t%2D\trun=20240501-100000-abcd strategy=numbers "
                                  "tier=1 precision=0.998500") +
            line("sfx\\boom.wav", "found\t2024-05-02T00:00:00Z\t/g/data.xpac\t-"),
        header + line("x\xC4" "By", "accepted\t2024-05-01T10:05:00Z\tC:\\Games\\d.xpac\trun=r1") +
            line("xGAy", "referenced\t2024-05-01T10:05:00Z\t/g/data.xpac\tentry=0011AD62") +
            line("gone.txt", "listed\t-\t-\t-"),
        header + line("readme.txt", "listed\t-\t-\t-").substr(0, 20),
    };
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const fs::path top(argv[1]);
    for (const char* target :
         {"archive_table", "format_codec", "name_base", "unpack", "references", "evidence", "previews"})
        fs::create_directories(top / target);

    const std::vector<std::string> archives = Archives();
    const std::vector<std::string> lists = NamesLists();
    for (std::size_t i = 0; i < archives.size(); ++i) {
        Write(top / "archive_table" / ("seed-" + std::to_string(i)), archives[i]);
        Write(top / "format_codec" / ("seed-" + std::to_string(i)), archives[i]);
    }
    for (std::size_t i = 0; i < lists.size(); ++i)
        Write(top / "name_base" / ("seed-" + std::to_string(i)), lists[i]);
    const std::string allNames = lists[1] + lists[5] + "a\\b\na\npast.bin\nempty.bin\na\\b\\c.dat\n";
    for (std::size_t i = 0; i < archives.size(); ++i)
        Write(top / "unpack" / ("seed-" + std::to_string(i)), UnpackInput(allNames, archives[i]));
    const std::vector<std::string> data = ReferencesData();
    for (std::size_t i = 0; i < data.size(); ++i)
        Write(top / "references" / ("seed-" + std::to_string(i)), data[i]);
    const std::vector<std::string> evidence = EvidenceFiles();
    for (std::size_t i = 0; i < evidence.size(); ++i)
        Write(top / "evidence" / ("seed-" + std::to_string(i)), evidence[i]);
    const std::vector<std::string> previews = PreviewSeeds();
    for (std::size_t i = 0; i < previews.size(); ++i)
        Write(top / "previews" / ("seed-" + std::to_string(i)), previews[i]);
    std::printf("seeds written to %s\n", top.string().c_str());
    return 0;
}
