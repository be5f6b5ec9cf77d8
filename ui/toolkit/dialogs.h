#pragma once

// The open-file dialog. Behind it is a seam: tests set a hook that sees the
// dialog as it would be shown and answers for the user.

#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace toolkit {

class TOpenDialog;
// Returns the chosen full path, or nothing for a cancelled dialog.
using OpenDialogHook = std::function<std::optional<std::string>(const TOpenDialog&)>;

class TOpenDialog {
public:
    std::string title;
    // Pairs of description and pattern, separated by '|'.
    std::string filter;
    std::string initialDir;
    // The file chosen last; offered again in the name field.
    std::string fileName;
    // With OFN_ALLOWMULTISELECT: every file chosen, fileName the first.
    // A hook answers such a dialog with one path a line.
    std::vector<std::string> fileNames;
    DWORD options = OFN_HIDEREADONLY | OFN_ENABLESIZING;
    // The save dialog instead: a name that need not exist yet.
    bool forSaving = false;

    // Shows the dialog owned by owner; true when a file was chosen.
    bool Execute(HWND owner);

    static void SetHook(OpenDialogHook hook);

private:
    std::optional<std::string> ShowSystemDialog(HWND owner) const;
};

class TFolderDialog;
// Returns the chosen folder, or nothing for a cancelled dialog.
using FolderDialogHook = std::function<std::optional<std::string>(const TFolderDialog&)>;

// The system's folder chooser, with a box to type a path into.
class TFolderDialog {
public:
    std::string title;
    // The folder chosen when the dialog comes up; the one chosen last after.
    std::string folder;

    bool Execute(HWND owner);

    static void SetHook(FolderDialogHook hook);

private:
    std::optional<std::string> ShowSystemDialog(HWND owner) const;
};

// Puts text on the clipboard in the ANSI code page; false when the clipboard
// is held by another program.
bool CopyToClipboard(HWND owner, const std::string& text);

}  // namespace toolkit
