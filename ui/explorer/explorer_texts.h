#pragma once

// The explorer's fixed texts, kept in one place.

#include "app_texts.h"

namespace explorer_texts {

inline constexpr const char* kTitle = "Brevanta 3 XPAC Explorer";
// The open dialog and its outcome speak as the unpacker's do.
inline constexpr const char* kOpenTitle = texts::kOpenTitle;
inline constexpr const char* kArchiveFilter = texts::kOpenFilter;
inline constexpr const char* kNamesListTitle = "Add names list";
inline constexpr const char* kNamesListFilter = "Names lists (*.list;*.txt)|*.list;*.txt|All files (*.*)|*.*";
inline constexpr const char* kExtractTitle = "Extract to folder";
inline constexpr const char* kExtractingCaption = "Extracting";
inline constexpr const char* kInvalidArchive = texts::kInvalidArchive;
inline constexpr const char* kSearchWholeArchive = "Whole archive";
inline constexpr const char* kFullPaths = "Full paths (not only below the chosen folder)";
inline constexpr const char* kBrowse = "Browse...";
inline constexpr const char* kGoTo = "Go To";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kPlay = "Play";
inline constexpr const char* kSavingCaption = "Saving";
inline constexpr const char* kCompactingCaption = "Compacting";
inline constexpr const char* kReadingNames = "Reading the names lists";
inline constexpr const char* kWaitingText = ": another program is writing it; waiting (Esc stops)";

inline constexpr const char* kAllTypes = "All types";
inline constexpr const char* kSizeTypo = "A size box holds no size: type bytes, or a number with K, M or G";
inline constexpr const char* kExportTitle = "Export list";
inline constexpr const char* kCsvFilter = "CSV files (*.csv)|*.csv|All files (*.*)|*.*";
inline constexpr const char* kPropertiesTitle = "Properties";
inline constexpr const char* kClose = "Close";

}  // namespace explorer_texts
