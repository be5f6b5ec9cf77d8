/*
 * Measures how much of the start of some bytes is undamaged Ogg pages, and passes that part on
 * only when its first two packets look like Vorbis headers. CheckedVorbisPages steps along with
 * IntactPage until it gives 0, has FirstPackets join the segments into packets, then has
 * CommentHeaderFits walk the second one. FirstPackets does no bounds checks of its own, so it must
 * be given only pages that IntactPage has accepted.
 */
#include "ogg_pages.h"

#include <array>
#include <string>
#include <vector>

namespace explorer {

namespace {

constexpr std::size_t kPageHeader = 27;
constexpr std::size_t kChecksumAt = 22;

// Ogg's CRC-32: polynomial 0x04C11DB7, highest bit first, no final XOR.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        // For i = 1 the set bit starts at bit 24, reaches bit 31 after seven shifts and falls out
        // on the eighth, so table[1] is the polynomial itself.
        std::uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) != 0 ? value << 1 ^ 0x04C11DB7u : value << 1;
        table[i] = value;
    }
    return table;
}();

std::uint32_t Le32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
}

// The length of the whole page at the start of bytes; 0 when there is no
// whole page there or its checksum fails.
std::size_t IntactPage(std::string_view bytes)
{
    // The size is tested first, so that bytes 4 and 26 can be read.
    if (bytes.size() < kPageHeader || bytes.substr(0, 4) != "OggS" || bytes[4] != 0)
        return 0;
    const auto segments = static_cast<unsigned char>(bytes[26]);
    if (bytes.size() < kPageHeader + segments)
        return 0;
    std::size_t length = kPageHeader + segments;
    // Each byte of the segment table is one segment's length: two segments of 255 and 10 bytes
    // make a page of 27 + 2 + 265 = 294 bytes.
    for (std::size_t i = 0; i < segments; ++i)
        length += static_cast<unsigned char>(bytes[kPageHeader + i]);
    if (bytes.size() < length || OggPageChecksum(bytes.substr(0, length)) != Le32(bytes, kChecksumAt))
        return 0;
    return length;
}

// The first two packets of the intact pages, whole.
std::vector<std::string> FirstPackets(std::string_view pages)
{
    // The last element is always the packet still being filled. It stays open across pages, since
    // a packet may go on in the next one.
    std::vector<std::string> packets(1);
    for (std::size_t at = 0; at < pages.size();) {
        const auto segments = static_cast<unsigned char>(pages[at + 26]);
        std::size_t data = at + kPageHeader + segments;
        for (std::size_t i = 0; i < segments; ++i) {
            const auto lacing = static_cast<unsigned char>(pages[at + kPageHeader + i]);
            packets.back().append(pages.substr(data, lacing));
            data += lacing;
            // A segment shorter than 255 bytes ends its packet.
            if (lacing < 255) {
                // A packet of 300 bytes is laced 255, 45; one of exactly 510 is laced 255, 255, 0,
                // the zero being what ends it.
                if (packets.size() == 2)
                    return packets;
                packets.emplace_back();
            }
        }
        at = data;
    }
    packets.pop_back();  // unfinished
    return packets;
}

// The comment header: vendor, then a count of comments, each with its
// length, then the framing bit; every length within the packet.
bool CommentHeaderFits(std::string_view packet)
{
    if (packet.substr(0, 7) != "\x03vorbis")
        return false;
    std::size_t at = 7;
    const auto field = [&](std::uint64_t& value) {
        // at never passes packet.size(), so this subtraction cannot wrap. Lengths are compared
        // with what is left for the same reason, instead of being added to at first.
        if (packet.size() - at < 4)
            return false;
        value = Le32(packet, at);
        at += 4;
        return true;
    };
    std::uint64_t length = 0;
    if (!field(length) || length > packet.size() - at)
        return false;
    at += static_cast<std::size_t>(length);
    std::uint64_t count = 0;
    if (!field(count))
        return false;
    // A huge count costs nothing: each comment needs at least its four length bytes, so the loop
    // ends as soon as the packet runs out.
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!field(length) || length > packet.size() - at)
            return false;
        at += static_cast<std::size_t>(length);
    }
    return at < packet.size() && (packet[at] & 1) != 0;
}

}  // namespace

std::uint32_t OggPageChecksum(std::string_view page)
{
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        // The checksum was computed before it was stored in the page, so its four bytes count as
        // zero here.
        const auto byte =
            i >= kChecksumAt && i < kChecksumAt + 4 ? std::uint8_t{0} : static_cast<std::uint8_t>(page[i]);
        crc = crc << 8 ^ kCrcTable[(crc >> 24 ^ byte) & 0xFF];
    }
    return crc;
}

std::optional<std::string_view> CheckedVorbisPages(std::string_view bytes)
{
    std::size_t end = 0;
    // An accepted page is at least 27 bytes long, so end moves on each time; at the end of bytes
    // the empty rest gives 0 and stops the loop.
    while (const std::size_t page = IntactPage(bytes.substr(end)))
        end += page;
    const std::string_view pages = bytes.substr(0, end);
    const std::vector<std::string> packets = FirstPackets(pages);
    // A Vorbis identification header is 30 bytes long, its seven-byte signature included.
    if (packets.size() < 2 || packets[0].size() < 30 || packets[0].substr(0, 7) != "\x01vorbis" ||
        !CommentHeaderFits(packets[1]))
        return std::nullopt;
    return pages;
}

}  // namespace explorer
