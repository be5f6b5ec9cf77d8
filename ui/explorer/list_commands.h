#pragma once

// The list's own commands: File > Export List (the rows shown as CSV, as
// `xpac list --format csv` writes them) and Edit > Properties (every field
// of the focused entry in a box).

#include <windows.h>

#include <string>

#include "archive_view.h"
#include "change_editor.h"
#include "explorer_menu.h"
#include "explorer_model.h"
#include "name_evidence.h"
#include "toolkit/dialogs.h"

class ListCommands {
public:
    ListCommands(HWND owner, explorer::ArchiveModel& model, const ChangeEditor& editor, ArchiveView& view,
                 const NameEvidence& evidence);

    toolkit::TOpenDialog exportDialog;

    // File > Export List and Edit > Properties.
    void Wire(ExplorerMenu& menu);

    // Asks where, then writes; a beep when no archive is shown.
    void Export();
    // Writes the rows shown into path and says so in the status bar.
    void ExportTo(const std::string& path);
    // A beep when no selected row has the focus.
    void Properties();

private:
    HWND owner_;
    explorer::ArchiveModel& model_;
    const ChangeEditor& editor_;
    ArchiveView& view_;
    const NameEvidence& evidence_;
};
