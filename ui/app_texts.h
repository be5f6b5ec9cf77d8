#pragma once

// The program's fixed texts, kept in one place.

namespace texts {

inline constexpr const char* kApplicationTitle = "Brevanta 3 XPAC Unpacker";
inline constexpr const char* kVersion = "v0.0.1 [r1]";
inline constexpr const char* kRecordCountPrefix = "Base Records: ";

// The About window's notice and the address its link opens.
inline constexpr const char* kAuthorship = "Copyright (c) the XPAC Unpacker project";
inline constexpr const char* kForumAddress = "https://example.org/xpac";

}  // namespace texts
