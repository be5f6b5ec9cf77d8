/*
 * Ties the Edit menu's clicks to ChangeEditor, which records the steps. Whether editing is allowed
 * is asked at each click, as work may have started since the menu was wired. The handlers hold
 * this object, so it must outlive the menu's use of them.
 */
#include "change_commands.h"

#include <cstdint>

#include "refused.h"
#include "toolkit/application.h"

using toolkit::Application;

ChangeCommands::ChangeCommands(HWND owner, const explorer::ArchiveModel& model, ChangeEditor& editor,
                               ArchiveView& view, const ExplorerWork& work)
    : owner_(owner), model_(model), editor_(editor), view_(view), work_(work)
{
}

void ChangeCommands::Wire(ExplorerMenu& menu)
{
    menu.undo.SetOnClick([this] {
        // When editing is refused, Undo is not called; the beep here is for an empty history.
        if (!Refused(CanEdit()) && !editor_.Undo())
            Application.Beep();
    });
    menu.replace.SetOnClick([this] {
        const std::vector<std::uint32_t> entries = view_.Rows().SelectedEntries();
        // The count is checked before front(), which needs an entry.
        if (!Refused(CanEdit() && entries.size() == 1))
            editor_.Replace(owner_, entries.front());
    });
    menu.addFiles.SetOnClick([this] {
        if (!Refused(CanEdit()))
            editor_.AddFiles(owner_, view_.Folders().Chosen());
    });
    menu.addFolder.SetOnClick([this] {
        if (!Refused(CanEdit()))
            editor_.AddFolder(owner_, view_.Folders().Chosen());
    });
    menu.remove.SetOnClick([this] {
        const std::vector<std::uint32_t> entries = view_.ChosenEntries();
        if (!Refused(CanEdit() && !entries.empty()))
            editor_.Remove(entries);
    });
}

void ChangeCommands::Add(const std::vector<explorer::ChosenFile>& files)
{
    if (!Refused(CanEdit() && !files.empty()))
        editor_.Add(files);
}
