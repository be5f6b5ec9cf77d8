#pragma once

// The open-file dialog. Behind it is a seam: tests set a hook that sees the
// dialog as it would be shown and answers for the user.

#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <optional>
#include <string>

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
    DWORD options = OFN_HIDEREADONLY | OFN_ENABLESIZING;

    // Shows the dialog owned by owner; true when a file was chosen.
    bool Execute(HWND owner);

    static void SetHook(OpenDialogHook hook);

private:
    std::optional<std::string> ShowSystemDialog(HWND owner) const;
};

}  // namespace toolkit
