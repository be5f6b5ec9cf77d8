#pragma once

// Save, Save As and Compact: the pending changes written on the work's
// thread exactly as `xpac update` writes them (Compact: as `pack --like`
// lays the archive out), the archive read again there, and the added files'
// names put into the names list so they show under their names; and Save /
// Don't Save / Cancel before a command that would lose the changes.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "change_editor.h"
#include "explorer_jobs.h"
#include "explorer_menu.h"
#include "explorer_model.h"
#include "explorer_work.h"
#include "names_lists.h"
#include "toolkit/dialogs.h"

class SaveCommands {
public:
    SaveCommands(HWND owner, explorer::ArchiveModel& model, ChangeEditor& editor, const NamesLists& names,
                 ExplorerWork& work);

    toolkit::TOpenDialog saveAsDialog;

    // File > Save As and Compact; Save is the window's, which takes the
    // files edited in place first.
    void Wire(ExplorerMenu& menu);

    // Writes the changes, into outputPath when given (the archive then stays
    // as it was); false when it could not start.
    bool Save(const std::string& outputPath = {});
    void SaveAs();
    // Rewrites the archive as it stands on the disk: the changes are settled first.
    void Compact();
    // With changes pending, asks Save / Don't Save / Cancel, then runs then
    // once they are saved or dropped; nothing for Cancel or a failed Save.
    void Settle(std::function<void()> then);

    // Told once the archive is written, with what was read of it again, so
    // the window shows it; the pending changes are in it.
    std::function<void(WrittenArchive& written)> OnWritten;
    // Told once Don't Save dropped the changes.
    std::function<void()> OnDropped;

private:
    void Write(Job job, const std::string& outputPath);
    void Ended(const JobEnd& end, const std::string& outputPath, WrittenArchive& written);
    // The added files' names that no list knows yet.
    std::vector<std::string> NewNames() const;

    HWND owner_;
    explorer::ArchiveModel& model_;
    ChangeEditor& editor_;
    const NamesLists& names_;
    ExplorerWork& work_;
    // What waits for a Save that Settle started.
    std::function<void()> afterSave_;
};
