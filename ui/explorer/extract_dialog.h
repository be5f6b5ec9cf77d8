#pragma once

// Where Extract Selected writes: a folder typed or browsed for, and whether
// the entries keep their full names or only their paths below the folder
// chosen in the tree.

#include <string>

#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/form.h"
#include "toolkit/views.h"

class ExtractDialog : public toolkit::TForm {
public:
    explicit ExtractDialog(HWND owner);

    toolkit::TEdit folder;
    toolkit::TButton browse;
    toolkit::TCheckBox fullPaths;
    toolkit::TButton ok;
    toolkit::TButton cancel;
    toolkit::TFolderDialog browseDialog;

    // Shows the dialog with the folder offered; true when OK took a folder.
    bool Execute(const std::string& offered);

protected:
    bool ShortCut(const MSG& message) override;

private:
    void Accept();
};
