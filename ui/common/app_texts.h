#pragma once

// The program's fixed texts, kept in one place.

#include "version.h"

namespace texts {

inline constexpr const char* kApplicationTitle = "Brevanta 3 XPAC Unpacker";
inline constexpr const char* kVersion = BRV_VERSION_TEXT;
inline constexpr const char* kRecordCountPrefix = "Base Records: ";

// The open dialog.
inline constexpr const char* kOpenTitle = "Open XPAC archive";
inline constexpr const char* kOpenFilter = "Brevanta 3 Archives (*.XPAC)|*.xpac";

// The Open command's outcomes and their box captions.
inline constexpr const char* kInvalidArchive = "Invalid XPAC archive!";
inline constexpr const char* kUnpacked = "XPAC Archive Successfully Unpacked.";
inline constexpr const char* kErrorCaption = "Error";
inline constexpr const char* kInformationCaption = "Information";

// The About window's notice and the address its link opens.
inline constexpr const char* kAuthorship = "Copyright (c) the XPAC Unpacker project";
inline constexpr const char* kForumAddress = "https://example.org/xpac";

}  // namespace texts
