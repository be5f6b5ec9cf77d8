#pragma once

// The Mods menu: the pending changes saved as a mod package instead of into
// the archive (the engine's MakeModFromFiles; the archive and the changes
// stay as they are), packages checked and applied (CheckMods, then
// ApplyMods), and an applied mod reverted (RevertMods): the calls `xpac mod`
// makes, on the window's worker as Save runs, the archive read again after
// a change. Changes pending before Apply or Revert are settled first, as
// Compact settles them.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "change_editor.h"
#include "explorer_jobs.h"
#include "explorer_menu.h"
#include "explorer_model.h"
#include "explorer_work.h"
#include "names_lists.h"
#include "save_commands.h"
#include "toolkit/dialogs.h"
#include "xpac/mod_package.h"

class ModCommands {
public:
    ModCommands(HWND owner, explorer::ArchiveModel& model, const ChangeEditor& editor, const NamesLists& names,
                ExplorerWork& work, SaveCommands& save);

    // The package Save Changes as Mod writes; the packages Apply Mod takes.
    toolkit::TOpenDialog saveDialog;
    toolkit::TOpenDialog applyDialog;

    // The Mods menu's items, and what their greying depends on.
    void Wire(ExplorerMenu& menu);
    void TellState(MenuState& state) const;

    // The menu's items: each asks what it needs in its dialogs.
    void SaveChangesAsMod();
    void ApplyMod();
    void AppliedMods();

    // What they start once asked, without the dialogs; false when they
    // cannot start (a beep). Check shows the check's list once it has run,
    // and Apply follows it unless the list is cancelled.
    bool SaveAsMod(const std::string& packagePath, const brv::ModInfo& info);
    bool Check(const std::vector<std::string>& packages);
    bool Apply(const std::vector<std::string>& packages, bool force);
    bool Revert(const std::string& modName);

    // Told once a mod run changed the archive, with what was read of it again.
    std::function<void(WrittenArchive& written)> OnWritten;

private:
    bool CanRun() const;
    void ShowChecks(const JobEnd& end, const std::vector<std::string>& packages,
                    std::vector<brv::EntryCheck>& checks);
    // A run over the archive: ApplyMods or RevertMods, then the reading again.
    using Run = std::function<brv::ModRunSummary(const std::string& archive, const brv::ModRunOptions& options)>;
    void StartRun(Job job, const char* caption, Run run, bool force);
    void RunEnded(const JobEnd& end, WrittenArchive& written, const brv::ModRunSummary& summary);
    // reading: the failure came while the archive was only read.
    void Fail(const JobEnd& end, bool reading) const;

    HWND owner_;
    explorer::ArchiveModel& model_;
    const ChangeEditor& editor_;
    const NamesLists& names_;
    ExplorerWork& work_;
    SaveCommands& save_;
    // Offered again by the next Save Changes as Mod.
    brv::ModInfo lastInfo_;
    std::string lastPackage_;
};
