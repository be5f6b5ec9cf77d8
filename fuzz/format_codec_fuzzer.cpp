// Encoding and decoding of the format are each other's inverse: any header
// and records encoded in either byte order decode to the same words, and any
// whole header and records decoded encode back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "xpac/xpac_format.h"

namespace {

std::uint32_t Word(const std::uint8_t* data)
{
    std::uint32_t word;
    std::memcpy(&word, data, sizeof word);
    return word;
}

// The input as words: the first byte's low bit the byte order, then two
// reserved words, then four words per record.
void CheckEncodeThenDecode(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return;
    const auto order = (data[0] & 1) != 0 ? brv::XpacByteOrder::LittleEndian : brv::XpacByteOrder::BigEndian;
    const std::array<std::uint32_t, 2> reserved{Word(data + 1), Word(data + 5)};
    std::vector<brv::XpacEntry> entries;
    for (std::size_t at = 9; at + 16 <= size; at += 16)
        entries.push_back({Word(data + at), Word(data + at + 4), Word(data + at + 8), Word(data + at + 12)});
    const std::string bytes = brv::EncodeHeaderAndTable(order, reserved, entries);
    fuzz::Check(bytes.size() == brv::kXpacHeaderSize + brv::kXpacEntrySize * entries.size(), "encoded size");
    const auto* encoded = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto header = brv::DecodeXpacHeader(encoded, bytes.size());
    fuzz::Check(header && header->whole && header->byteOrder == order && header->reserved == reserved &&
                    header->entryCount == static_cast<std::int32_t>(entries.size()),
                "header did not decode to what was encoded");
    for (std::size_t i = 0; i < entries.size(); ++i)
        fuzz::Check(brv::DecodeXpacEntry(encoded + 16 + 16 * i, order) == entries[i],
                    "record did not decode to what was encoded");
}

// Any bytes that decode as a whole header and whole records encode back to themselves.
void CheckDecodeThenEncode(const std::uint8_t* data, std::size_t size)
{
    if (size < brv::kXpacHeaderSize)
        return;
    std::vector<unsigned char> bytes(data, data + size);
    std::memcpy(bytes.data(), (data[0] & 1) != 0 ? "CAPX" : "XPAC", 4);
    const std::size_t records = (size - brv::kXpacHeaderSize) / brv::kXpacEntrySize;
    const auto header = brv::DecodeXpacHeader(bytes.data(), bytes.size());
    fuzz::Check(header.has_value() && header->whole, "a whole header did not decode");
    std::vector<brv::XpacEntry> entries;
    for (std::size_t i = 0; i < records; ++i)
        entries.push_back(brv::DecodeXpacEntry(bytes.data() + 16 + 16 * i, header->byteOrder));
    unsigned char again[brv::kXpacHeaderSize];
    brv::EncodeXpacHeader(again, *header);
    fuzz::Check(std::memcmp(again, bytes.data(), sizeof again) == 0, "header did not encode back to its bytes");
    for (std::size_t i = 0; i < records; ++i) {
        unsigned char record[brv::kXpacEntrySize];
        brv::EncodeXpacEntry(record, entries[i], header->byteOrder);
        fuzz::Check(std::memcmp(record, bytes.data() + 16 + 16 * i, sizeof record) == 0,
                    "record did not encode back to its bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckEncodeThenDecode(data, size);
    CheckDecodeThenEncode(data, size);
    return 0;
}
