#include "xpac/content_type.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "xpac/entry_name.h"

namespace brv {

namespace {

// Texts of many forms: a text entry named after any of them is no contradiction.
constexpr std::string_view kTextExtensions =
    "txt,lua,luac,xml,json,ini,cfg,conf,csv,tsv,log,md,html,htm,css,js,py,sh,bat,cmd,yml,yaml,toml,"
    "xsd,xaml,svg,dae,obj,mtl,material,shader,hlsl,glsl,fx,fxh,vert,frag,lst,list,def,tab,srt,sub,"
    "rc,h,c,cpp,inl,mk,mak,nfo,url,";

constexpr ContentType kData{"data", ""};
constexpr ContentType kText{"text", kTextExtensions, true};
constexpr ContentType kUtf16Text{"text-utf16", kTextExtensions, true};
constexpr ContentType kXml{"xml", kTextExtensions, true};
constexpr ContentType kJson{"json", kTextExtensions, true};

struct Signature {
    std::size_t at;  // where the magic bytes stand
    std::string_view magic;
    ContentType type;
};

using namespace std::string_view_literals;

// Longer and more specific signatures first: the first match wins.
const std::array kSignatures{
    Signature{0, "\x89PNG\r\n\x1a\n"sv, {"png", "png,"}},
    Signature{0, "\xff\xd8\xff"sv, {"jpeg", "jpg,jpeg,jpe,jfif,"}},
    Signature{0, "GIF87a"sv, {"gif", "gif,"}},
    Signature{0, "GIF89a"sv, {"gif", "gif,"}},
    Signature{0, "DDS "sv, {"dds", "dds,"}},
    Signature{0, "II*\0"sv, {"tiff", "tif,tiff,"}},
    Signature{0, "MM\0*"sv, {"tiff", "tif,tiff,"}},
    Signature{8, "WAVE"sv, {"wav", "wav,wave,"}},
    Signature{8, "WEBP"sv, {"webp", "webp,"}},
    Signature{8, "AVI "sv, {"avi", "avi,"}},
    Signature{0, "OggS"sv, {"ogg", "ogg,oga,ogv,opus,"}},
    Signature{0, "fLaC"sv, {"flac", "flac,"}},
    Signature{0, "ID3"sv, {"mp3", "mp3,"}},
    Signature{0, "MThd"sv, {"midi", "mid,midi,"}},
    Signature{0, "BIK"sv, {"bink", "bik,bk2,"}},
    Signature{0, "KB2"sv, {"bink", "bik,bk2,"}},
    Signature{0, "PK\x03\x04"sv, {"zip", "zip,jar,pk3,pk4,docx,xlsx,"}},
    Signature{0, "\x1f\x8b"sv, {"gzip", "gz,tgz,"}},
    Signature{0, "7z\xbc\xaf\x27\x1c"sv, {"7z", "7z,"}},
    Signature{0, "%PDF-"sv, {"pdf", "pdf,"}},
    Signature{0, "\x7f" "ELF"sv, {"elf", "so,elf,o,"}},
    Signature{0, "MZ"sv, {"exe", "exe,dll,sys,ocx,cpl,scr,"}},
    Signature{0, "XPAC"sv, {"xpac", "xpac,"}},
    Signature{0, "CAPX"sv, {"xpac", "xpac,"}},
    Signature{0, "wOFF"sv, {"woff", "woff,"}},
    Signature{0, "wOF2"sv, {"woff", "woff2,"}},
    Signature{0, "OTTO"sv, {"font", "otf,ttf,ttc,"}},
};

constexpr ContentType kFont{"font", "otf,ttf,ttc,"};
constexpr ContentType kIcon{"ico", "ico,"};
constexpr ContentType kCursor{"ico", "cur,"};
constexpr ContentType kNetpbm{"ppm", "ppm,pgm,pbm,pnm,"};
constexpr ContentType kMpegAudio{"mp3", "mp3,"};
constexpr ContentType kBmp{"bmp", "bmp,dib,"};

bool HasAt(const unsigned char* head, std::size_t size, std::size_t at, std::string_view magic)
{
    return size >= at + magic.size() && std::memcmp(head + at, magic.data(), magic.size()) == 0;
}

std::uint32_t Big16(const unsigned char* at) { return std::uint32_t{at[0]} << 8 | at[1]; }
std::uint32_t Little16(const unsigned char* at) { return std::uint32_t{at[1]} << 8 | at[0]; }
std::uint32_t Little32(const unsigned char* at) { return Little16(at + 2) << 16 | Little16(at); }

// A TrueType table directory: version 1.0, then a table count whose search
// range is 16 times the greatest power of two not above it. Other files
// open with the same four bytes (a version 1.0 of their own, as GTK's icon
// caches), but not with that.
bool IsTrueType(const unsigned char* head, std::size_t size)
{
    if (size < 8 || std::memcmp(head, "\0\x01\0\0", 4) != 0)
        return false;
    const std::uint32_t tables = Big16(head + 4);
    std::uint32_t power = 1;
    while (power * 2 <= tables)
        power *= 2;
    return tables != 0 && Big16(head + 6) == 16 * power;
}

// An icon or cursor directory: at least one image, whose entry's reserved
// byte is zero and whose data lies after the directory. A Targa picture
// opens with the cursor's four bytes, but its colour map words make no count.
const ContentType* IconKind(const unsigned char* head, std::size_t size)
{
    if (size < 6 || head[0] != 0 || head[1] != 0 || (Little16(head + 2) != 1 && Little16(head + 2) != 2))
        return nullptr;
    const std::uint32_t images = Little16(head + 4);
    if (images == 0)
        return nullptr;
    if (size >= 22 && (head[9] != 0 || Little32(head + 14) == 0 || Little32(head + 18) < 6 + 16 * images))
        return nullptr;
    return Little16(head + 2) == 1 ? &kIcon : &kCursor;
}

// RIFF forms carry their kind at offset 8; other signatures stand alone.
bool Matches(const Signature& signature, const unsigned char* head, std::size_t size)
{
    if (signature.at == 8 && !HasAt(head, size, 0, "RIFF"))
        return false;
    return HasAt(head, size, signature.at, signature.magic);
}

// A netpbm header: "P1" to "P6" followed by white space.
bool IsNetpbm(const unsigned char* head, std::size_t size)
{
    return size >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
           (head[2] == ' ' || head[2] == '\n' || head[2] == '\r' || head[2] == '\t');
}

// "BM" opens many texts too: the header size that follows the file header
// must be one of the bitmap headers' sizes.
bool IsBmp(const unsigned char* head, std::size_t size)
{
    if (size < 18 || head[0] != 'B' || head[1] != 'M' || head[15] != 0 || head[16] != 0 || head[17] != 0)
        return false;
    for (const unsigned char headerSize : {12, 40, 52, 56, 64, 108, 124})
        if (head[14] == headerSize)
            return true;
    return false;
}

// An MPEG audio frame header: eleven sync bits, then a layer that is not 0.
bool IsMpegAudio(const unsigned char* head, std::size_t size)
{
    return size >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && (head[1] & 0x06) != 0;
}

// Text in the ANSI code page: no control byte but tab, line ends and form feed.
bool IsText(const unsigned char* head, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = head[i];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            return false;
        if (c == 0x7F)
            return false;
    }
    return true;
}

// UTF-16LE with its byte-order mark, or ASCII letters with a zero byte after each.
bool IsUtf16Text(const unsigned char* head, std::size_t size)
{
    if (size >= 2 && head[0] == 0xFF && head[1] == 0xFE)
        return true;
    if (size < 8)
        return false;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        if (head[i + 1] != 0 || (head[i] < 0x20 && head[i] != '\t' && head[i] != '\n' && head[i] != '\r'))
            return false;
    return true;
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t SkipBlanks(const unsigned char* head, std::size_t size, std::size_t at)
{
    while (at < size && IsBlank(head[at]))
        ++at;
    return at;
}

// What may follow the bracket that opens JSON: a member's name or the end
// of an object; a value or the end of an array. "[Section]" opens an INI
// file, "{ x = 1 }" a script's table.
bool OpensJson(const unsigned char* head, std::size_t size, std::size_t at)
{
    const unsigned char bracket = head[at];
    at = SkipBlanks(head, size, at + 1);
    if (at == size)
        return true;
    const unsigned char next = head[at];
    if (bracket == '{')
        return next == '"' || next == '}';
    return next == '{' || next == '[' || next == '"' || next == '-' || next == ']' || next == 't' || next == 'f' ||
           next == 'n' || (next >= '0' && next <= '9');
}

const ContentType& TextKind(const unsigned char* head, std::size_t size)
{
    const std::size_t at = SkipBlanks(head, size, size >= 3 && std::memcmp(head, "\xef\xbb\xbf", 3) == 0 ? 3 : 0);
    if (at < size && head[at] == '<')
        return kXml;
    if (at < size && (head[at] == '{' || head[at] == '[') && OpensJson(head, size, at))
        return kJson;
    return kText;
}

// True when list holds ext followed by ','.
bool ListsExtension(std::string_view list, std::string_view ext)
{
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t comma = list.find(',', start);
        const std::string_view item = list.substr(start, comma - start);
        if (item.size() == ext.size() && std::equal(item.begin(), item.end(), ext.begin(),
                                                    [](char a, char b) { return a == LowerAscii(b); }))
            return true;
        start = comma + 1;
    }
    return false;
}

// The families that tests of their own tell, not a signature of the table.
constexpr std::string_view kTestedFamilies = "ppm,pgm,pbm,pnm,mp3,bmp,dib,";

// Calls visit with the extensions of every family, as one list each.
template <class Visit>
void ForEachFamily(const Visit& visit)
{
    visit(kTextExtensions);
    for (const Signature& signature : kSignatures)
        visit(signature.type.extensions);
    for (const ContentType* type : {&kFont, &kIcon, &kCursor})
        visit(type->extensions);
    visit(kTestedFamilies);
}

bool IsKnownExtension(std::string_view ext)
{
    bool known = false;
    ForEachFamily([&](std::string_view list) { known = known || ListsExtension(list, ext); });
    return known;
}

}  // namespace

const ContentType& ContentTypeOf(const unsigned char* head, std::size_t size)
{
    if (size > kContentSniffSize)
        size = kContentSniffSize;
    for (const Signature& signature : kSignatures)
        if (Matches(signature, head, size))
            return signature.type;
    if (IsTrueType(head, size))
        return kFont;
    if (const ContentType* icon = IconKind(head, size))
        return *icon;
    if (IsBmp(head, size))
        return kBmp;
    if (IsNetpbm(head, size))
        return kNetpbm;
    // A UTF-16 byte-order mark would pass for an MPEG frame header.
    if (IsUtf16Text(head, size))
        return kUtf16Text;
    if (IsMpegAudio(head, size))
        return kMpegAudio;
    if (size == 0)
        return kData;
    return IsText(head, size) ? TextKind(head, size) : kData;
}

bool ExtensionContradicts(std::string_view name, const ContentType& type)
{
    if (type.extensions.empty())
        return false;
    const std::size_t dot = name.find_last_of(".\\/");
    if (dot == std::string_view::npos || name[dot] != '.')
        return false;
    const std::string_view ext = name.substr(dot + 1);
    return !ext.empty() && IsKnownExtension(ext) && !ListsExtension(type.extensions, ext);
}

std::vector<std::string_view> TypeExtensions()
{
    std::vector<std::string_view> extensions;
    ForEachFamily([&](std::string_view list) {
        for (std::size_t start = 0; start < list.size();) {
            const std::size_t comma = list.find(',', start);
            extensions.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
    });
    std::sort(extensions.begin(), extensions.end());
    extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
    return extensions;
}

std::vector<std::string_view> ContentTypeNames()
{
    std::vector<std::string_view> names;
    for (const Signature& signature : kSignatures)
        names.push_back(signature.type.name);
    for (const ContentType* type :
         {&kData, &kText, &kUtf16Text, &kXml, &kJson, &kFont, &kIcon, &kCursor, &kNetpbm, &kMpegAudio, &kBmp})
        names.push_back(type->name);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace brv
