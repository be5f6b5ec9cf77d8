/*
 * Checks brv_hash in two ways: against fixed pairs of text and hash, and against ReferenceHash, a
 * separate implementation fed pseudo-random bytes. The pairs pin down letter case, byte order,
 * bytes above 0x7F and the stop at a zero byte. The random rounds add longer strings, on which the
 * 32-bit sum wraps.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "brv_hash.h"

namespace {

struct HashCase {
    std::string text;
    std::uint32_t hash;
};

class BrvHashExamples : public testing::TestWithParam<HashCase> {};

TEST_P(BrvHashExamples, GivesTheDocumentedHash)
{
    EXPECT_EQ(brv_hash(GetParam().text.c_str()), GetParam().hash) << GetParam().text;
}

// The first byte has weight 1, so "ab" is 65 + 66 * 131 = 8711 and "ba" is 66 + 65 * 131 = 8581.
// The last case passes its length, or std::string would itself stop at the zero.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, BrvHashExamples,
                         testing::Values(HashCase{"", 0u}, HashCase{"a", 65u}, HashCase{"ab", 8711u},
                                         HashCase{"ba", 8581u}, HashCase{"abc", 1158498u},
                                         HashCase{"ABC", 1158498u}, HashCase{"aBc", 1158498u},
                                         HashCase{"a\\b", 1144743u}, HashCase{"A\\B", 1144743u},
                                         HashCase{"a/b", 1138848u}, HashCase{"\xE9", 4294967273u},
                                         HashCase{"\xC9", 4294967241u}, HashCase{"a\xE9", 4294964348u},
                                         HashCase{"data\\file.bin", 1700907211u},
                                         HashCase{"DATA\\FILE.BIN", 1700907211u},
                                         HashCase{"readme.txt", 3779975904u},
                                         HashCase{"hello world", 1649997732u},
                                         HashCase{"abcdefghijklmnop", 1492761656u},
                                         HashCase{" abc", 32u + 1158498u * 131u},
                                         HashCase{std::string("ab\0cd", 5), 8711u}));

// A second implementation, written from the sum form rather than Horner's rule.
std::uint32_t ReferenceHash(const std::string& bytes)
{
    std::uint32_t sum = 0;
    std::uint32_t weight = 1;
    for (const char raw : bytes) {
        if (raw == '\0')
            break;
        int value = static_cast<unsigned char>(raw);
        if (value >= 'a' && value <= 'z')
            value -= 32;
        // High bytes count as negative: 0xE9 gives 233 - 256 = -23, which wraps to 4294967273 in
        // the unsigned sum.
        if (value >= 128)
            value -= 256;
        sum += static_cast<std::uint32_t>(value) * weight;
        weight *= 131u;
    }
    return sum;
}

TEST(BrvHash, AgreesWithTheSumFormOnRandomBytes)
{
    // The fixed seed lets a failing round be repeated.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 300);
    for (int round = 0; round < 20000; ++round) {
        // Drawn bytes may be zero; both hashes then stop at the first one.
        std::string bytes(static_cast<std::size_t>(round % 50 == 0 ? 5000 : length(random)), '\0');
        for (char& c : bytes)
            c = static_cast<char>(byte(random));
        ASSERT_EQ(brv_hash(bytes.c_str()), ReferenceHash(bytes)) << "round " << round;
    }
}

TEST(BrvHash, NullPointerHashesToZero) { EXPECT_EQ(brv_hash(nullptr), 0u); }

}  // namespace
