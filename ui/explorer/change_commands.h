#pragma once

// The Edit menu's commands on the pending changes: Undo, Replace, Add Files,
// Add Folder and Remove, on the rows or the tree folder the view has chosen,
// and files dropped to be added; each only while changes may be made (a
// beep otherwise).

#include <windows.h>

#include <vector>

#include "archive_view.h"
#include "change_editor.h"
#include "explorer_menu.h"
#include "explorer_model.h"
#include "explorer_work.h"

class ChangeCommands {
public:
    ChangeCommands(HWND owner, const explorer::ArchiveModel& model, ChangeEditor& editor, ArchiveView& view,
                   const ExplorerWork& work);

    void Wire(ExplorerMenu& menu);
    // Changes may be made while the names load, not while the archive is
    // read or written.
    bool CanEdit() const { return model_.IsOpen() && (!work_.Busy() || work_.Running() == Job::Names); }
    void Add(const std::vector<explorer::ChosenFile>& files);

private:
    HWND owner_;
    const explorer::ArchiveModel& model_;
    ChangeEditor& editor_;
    ArchiveView& view_;
    const ExplorerWork& work_;
};
