#include "explorer_menu.h"

#include <initializer_list>

ExplorerMenu::ExplorerMenu(toolkit::TForm& form) : bar(form)
{
    for (toolkit::TMenuItem* item : {&open, &addNames, &recent, &separator1, &save, &saveAs, &compact, &separator2, &extract,
                                     &extractAll, &separator3, &exit})
        fileMenu.Add(*item);
    for (toolkit::TMenuItem* item : {&undo, &separator4, &find, &selectAll, &copyNames, &copyHashes, &separator5, &replace,
                                     &addFiles, &addFolder, &remove})
        editMenu.Add(*item);
    for (toolkit::TMenuItem* item : {&separator6, &confirmName, &dropGuess, &nameEvidence})
        editMenu.Add(*item);
    toolsMenu.Add(reloadNames);
    toolsMenu.Add(findNames);
    bar.Add(fileMenu);
    bar.Add(editMenu);
    bar.Add(toolsMenu);
}

void ExplorerMenu::Attach() { bar.Attach(); }

void ExplorerMenu::Grey(const MenuState& state) const
{
    // One job at a time; changes may be made while the names load.
    const bool idle = state.open && !state.busy;
    const bool editable = state.editable;
    const struct {
        const toolkit::TMenuItem& item;
        bool enabled;
    } items[] = {
        {open, state.canOpen},
        {addNames, !state.busy},
        {save, idle && state.changes},
        {saveAs, idle},
        {compact, idle},
        {extract, idle && state.chosen},
        {extractAll, idle},
        {undo, editable && state.canUndo},
        {selectAll, state.open},
        {copyNames, state.chosen},
        {copyHashes, state.chosen},
        {replace, editable && state.oneRow},
        {addFiles, editable},
        {addFolder, editable},
        {remove, editable && state.chosen},
        {reloadNames, !state.busy},
        {findNames, idle},
        {confirmName, !state.busy && state.namedRow},
        {dropGuess, !state.busy && state.guessedRow},
        {nameEvidence, state.oneRow},
    };
    for (const auto& entry : items)
        bar.Enable(entry.item, entry.enabled);
}
