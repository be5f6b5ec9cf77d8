#pragma once

// names/: what the engine knows of names, below the archive and recovery.
//
//   entry_name.cpp   the rules of an entry name (xpac/entry_name.h): case,
//                    separators, parts, safety as a path, the fallback name and
//                    the stored hash; and here, the name hash in pieces
//   name_base.cpp    the names list read whole and its hash index (xpac/name_base.h)
//   hash_index.h     that index: an open-addressing table, the engine's own
//   hash_text.cpp    a hash as text and back (xpac/hash_text.h)
//   name_glob.cpp    wildcard patterns over entry names (xpac/name_glob.h)
//   names_append.cpp adding found names to a list (xpac/names_append.h)
//   list_lines.h     a list's text read and split into lines, each hashed: what
//                    the base and the rewriting of a list with its evidence share
//   name_evidence.cpp the evidence file beside a list (xpac/name_evidence.h),
//                    read, checked and written; name_grades.cpp the grades and
//                    rivals of a loaded base; evidence_lists.cpp a list held for
//                    rewriting (evidence_store.h); evidence_merge.cpp merge, drop
//                    and confirm
//
// It builds on platform/ and common/ only.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "xpac/entry_name.h"

namespace brv {

// brv_hash's arithmetic, continued: a text as the hash sees it, its hash and
// 131^length, so that h(a + b) = h(a) + 131^len(a) * h(b). A name made of parts
// is hashed from its parts' pieces without being built; brv_hash (hashlib/)
// stays the one hash of a whole name, and the two agree on every text without
// a zero byte (tests/entry_name_test.cpp).
struct NamePiece {
    std::uint32_t hash = 0;
    std::uint32_t power = 1;
};

inline constexpr std::uint32_t kNameHashMultiplier = 131;

// What one byte adds to the hash: folded, then widened as a signed byte.
constexpr std::uint32_t HashValueOf(char c)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(FoldAscii(c))));
}

constexpr NamePiece PieceOf(std::string_view text)
{
    NamePiece piece;
    for (const char c : text) {
        piece.hash += piece.power * HashValueOf(c);
        piece.power *= kNameHashMultiplier;
    }
    return piece;
}

constexpr NamePiece Join(NamePiece a, NamePiece b) { return {a.hash + a.power * b.hash, a.power * b.power}; }

// 131^length: the power of a piece of that many bytes.
constexpr std::uint32_t PowerOfLength(std::size_t length)
{
    std::uint32_t power = 1;
    for (std::size_t i = 0; i < length; ++i)
        power *= kNameHashMultiplier;
    return power;
}

}  // namespace brv
