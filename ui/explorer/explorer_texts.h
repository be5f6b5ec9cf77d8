/*
 * Gives the explorer's windows, boxes and file dialogs their wording as compile-time pointers to
 * literals, so nothing is allocated or freed and a constant can be used in a constexpr form
 * design. A few are the shared constants of app_texts.h under a local name, and a change there
 * shows here too. Some texts are only the head or tail of a sentence, and their spaces and
 * punctuation at the join are part of them.
 */
#pragma once

// The explorer's fixed texts, kept in one place.

#include "app_texts.h"

namespace explorer_texts {

inline constexpr const char* kTitle = "Brevanta 3 XPAC Explorer";
// The open dialog and its outcome speak as the unpacker's do.
inline constexpr const char* kOpenTitle = texts::kOpenTitle;
inline constexpr const char* kArchiveFilter = texts::kOpenFilter;
inline constexpr const char* kNamesListTitle = "Add names list";
// A filter is pairs of shown text and pattern, parted by bars; a semicolon parts the patterns
// within one pair. A bar too many or too few would shift every pair after it.
inline constexpr const char* kNamesListFilter = "Names lists (*.list;*.txt)|*.list;*.txt|All files (*.*)|*.*";
// Heads both the extract dialog and the folder dialog it opens.
inline constexpr const char* kExtractTitle = "Extract to folder";
// Given to ExplorerWork as a caption, which is what makes a job show a progress window; a null
// caption sends its progress to OnProgress instead.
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
// The same words as kGoTo under a name of its own, so either can change without the other.
inline constexpr const char* kGoToOffset = "Go To";
// Starts with a comma because it reads on from text put before it.
inline constexpr const char* kFirstMebibyteShown = ", the first MiB shown";
// Ends with a colon and a space, so that the reason can follow directly.
inline constexpr const char* kCannotShowPicture = "Cannot show this picture: ";
inline constexpr const char* kCannotPlay = "Cannot play this sound: ";
inline constexpr const char* kSavingCaption = "Saving";
inline constexpr const char* kCompactingCaption = "Compacting";
inline constexpr const char* kReadingNames = "Reading the names lists";
inline constexpr const char* kNameEntryTitle = "Name This Entry";
inline constexpr const char* kWaitingText = ": another program is writing it; waiting (Esc stops)";
// The Mods menu.
inline constexpr const char* kModFilter = "Mod packages (*.xmod)|*.xmod|All files (*.*)|*.*";
inline constexpr const char* kSaveModTitle = "Save changes as mod";
inline constexpr const char* kModInfoTitle = "Mod";
inline constexpr const char* kApplyModTitle = "Choose mod packages";
inline constexpr const char* kModCheckTitle = "Apply Mod";
inline constexpr const char* kAppliedModsTitle = "Applied Mods";
inline constexpr const char* kModName = "Name:";
inline constexpr const char* kModVersion = "Version:";
inline constexpr const char* kModAuthor = "Author:";
inline constexpr const char* kModDescription = "Description:";
inline constexpr const char* kApply = "Apply";
inline constexpr const char* kRevert = "Revert";
inline constexpr const char* kClose = "Close";
inline constexpr const char* kForceStale = "Apply stale entries anyway (the mod's data wins)";
// Speaks of the box whose label is kForceStale, so the two wordings belong together.
inline constexpr const char* kStaleRefused = "Stale entries: the game changed them since the mod was made. Tick the box "
                                             "to apply the mod's data over them.";
inline constexpr const char* kChangedSinceMods = "The archive changed since the mods were applied (a game update?).";
inline constexpr const char* kNoModApplied = "No mod is applied to this archive.";
inline constexpr const char* kMakingModCaption = "Saving the mod";
inline constexpr const char* kCheckingModsCaption = "Checking the mods";
inline constexpr const char* kApplyingModsCaption = "Applying the mods";
inline constexpr const char* kRevertingModCaption = "Reverting the mod";
inline constexpr const char* kNameEvidenceTitle = "Name Evidence";
// Opens with the full stop that ends the text before it.
inline constexpr const char* kEvidenceIgnored = ". The names of its list show as listed.";

inline constexpr const char* kAllTypes = "All types";
inline constexpr const char* kSizeTypo = "A size box holds no size: type bytes, or a number with K, M or G";
inline constexpr const char* kExportTitle = "Export list";
inline constexpr const char* kCsvFilter = "CSV files (*.csv)|*.csv|All files (*.*)|*.*";
inline constexpr const char* kPropertiesTitle = "Properties";

}  // namespace explorer_texts
