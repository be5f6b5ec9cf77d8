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
inline constexpr const char* kStop = "Stop";
inline constexpr const char* kFit = "Fit";
inline constexpr const char* kActualSize = "100%";
inline constexpr const char* kFindInPreview = "Find";
inline constexpr const char* kGoToOffset = "Go To";
inline constexpr const char* kFirstMebibyteShown = ", the first MiB shown";
inline constexpr const char* kCannotShowPicture = "Cannot show this picture: ";
inline constexpr const char* kCannotPlay = "Cannot play this sound: ";
inline constexpr const char* kSavingCaption = "Saving";
inline constexpr const char* kCompactingCaption = "Compacting";
inline constexpr const char* kReadingNames = "Reading the names lists";
inline constexpr const char* kWaitingText = ": another program is writing it; waiting (Esc stops)";

}  // namespace explorer_texts
