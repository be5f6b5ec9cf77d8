/*
 * Compile-time captions, button labels and file filters for the explorer's windows and dialogs;
 * being inline, each is one object shared by all sources that include it.
 */
#pragma once

// The explorer's fixed texts, kept in one place.

namespace explorer_texts {

// ShowCaption appends the open archive's file name, and a star while changes wait for Save, as in
// " - [a.xpac*]".
inline constexpr const char* kTitle = "Brevanta 3 XPAC Explorer";
inline constexpr const char* kOpenTitle = "Open XPAC archive";
inline constexpr const char* kArchiveFilter = "Brevanta 3 Archives (*.XPAC)|*.xpac";
inline constexpr const char* kNamesListTitle = "Add names list";
// Labels and patterns alternate between bars; a semicolon joins two patterns under one label.
inline constexpr const char* kNamesListFilter = "Names lists (*.list;*.txt)|*.list;*.txt|All files (*.*)|*.*";
inline constexpr const char* kExtractTitle = "Extract to folder";
inline constexpr const char* kExtractingCaption = "Extracting";
inline constexpr const char* kInvalidArchive = "Invalid XPAC archive!";
inline constexpr const char* kSearchWholeArchive = "Whole archive";
inline constexpr const char* kFullPaths = "Full paths (not only below the chosen folder)";
inline constexpr const char* kBrowse = "Browse...";
inline constexpr const char* kGoTo = "Go To";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kPlay = "Play";

}  // namespace explorer_texts
