#pragma once

// What an entry's data is, told by its first bytes (magic numbers and simple
// text tests), not by its name: an extension that contradicts the data is the
// surest sign that a guessed name is a chance collision.

#include <cstddef>
#include <string_view>
#include <vector>

namespace brv {

struct ContentType {
    // Shown in listings: "png", "wav", "text", ...; "data" when nothing matched.
    std::string_view name;
    // The extensions of its family, lowercase, each followed by ',':
    // "png,". Empty for "data", which contradicts no name.
    std::string_view extensions;
    // Written to be read: a reference may stand anywhere in it, where in
    // other data a chance run of letters around a dot is noise.
    bool text = false;
};

// Bytes of an entry's start that ContentTypeOf looks at; fewer will do.
inline constexpr std::size_t kContentSniffSize = 512;

// The type of data that starts with these bytes (up to kContentSniffSize of
// them); "data" when no signature or text test matches, or size is 0.
const ContentType& ContentTypeOf(const unsigned char* head, std::size_t size);

// True when the name's extension belongs to a known family other than the
// type's: a ".wav" name on PNG bytes. An extension no family lists (".bin"),
// a name without one, and "data" contradict nothing. ASCII letters in either case.
bool ExtensionContradicts(std::string_view name, const ContentType& type);

// Every name ContentTypeOf can give, sorted, each once.
std::vector<std::string_view> ContentTypeNames();

// Every extension that some family of the table lists, lowercase, each once.
std::vector<std::string_view> TypeExtensions();

}  // namespace brv
