/*
 * Fills the explorer's menus, greys the items that cannot run and turns the window's own keys into
 * clicks on those items. The constructor puts the items into their menus and the menus into the
 * bar, and Attach then puts the bar on the form. Grey works from the MenuState it is handed and
 * keeps nothing between calls, so it has to be given a fresh state each time. ClickShortcut goes
 * through the item's own Click, so a key and the menu share one handler.
 */
#include "explorer_menu.h"

#include <initializer_list>

ExplorerMenu::ExplorerMenu(toolkit::TForm& form) : bar(form)
{
    for (toolkit::TMenuItem* item : {&open, &addNames, &recent, &separator1, &save, &saveAs, &compact, &separator2, &extract,
                                     &extractAll, &exportList, &separator3, &exit})
        fileMenu.Add(*item);
    for (toolkit::TMenuItem* item : {&undo, &separator4, &find, &selectAll, &copyNames, &copyHashes, &separator5, &replace,
                                     &addFiles, &addFolder, &remove, &separator6, &openWith, &nameEntry})
        editMenu.Add(*item);
    // Continues the Edit menu: these items land below nameEntry because this loop runs second.
    for (toolkit::TMenuItem* item : {&separator7, &confirmName, &dropGuess, &nameEvidence, &separator8, &properties})
        editMenu.Add(*item);
    viewMenu.Add(details);
    viewMenu.Add(thumbnails);
    toolsMenu.Add(reloadNames);
    toolsMenu.Add(findNames);
    for (toolkit::TMenuItem* item : {&saveAsMod, &applyMod, &appliedMods})
        modsMenu.Add(*item);
    for (toolkit::TMenuItem* item : {&fileMenu, &editMenu, &viewMenu, &modsMenu, &toolsMenu})
        bar.Add(*item);
}

void ExplorerMenu::Attach() { bar.Attach(); }

void ExplorerMenu::Grey(const MenuState& state) const
{
    // One job at a time; changes may be made while the names load.
    const bool idle = state.open && !state.busy;
    // Kept apart from idle: with open, busy, editable, changes and canUndo all true, Undo stays
    // enabled while Save is greyed.
    const bool editable = state.editable;
    // An item missing here, such as find, recent or exit, is never touched by Grey.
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
        {exportList, state.open},
        {undo, editable && state.canUndo},
        {selectAll, state.open},
        {copyNames, state.chosen},
        {copyHashes, state.chosen},
        {replace, editable && state.oneRow},
        {addFiles, editable},
        {addFolder, editable},
        {remove, editable && state.chosen},
        {openWith, idle && state.oneRow},
        {nameEntry, idle && state.oneUnknown},
        {properties, state.open && state.focused},
        {reloadNames, !state.busy},
        {findNames, idle},
        {saveAsMod, idle && state.changes},
        {applyMod, idle},
        {appliedMods, idle && state.modsApplied},
        {confirmName, !state.busy && state.namedRow},
        {dropGuess, !state.busy && state.guessedRow},
        {nameEvidence, state.oneRow},
    };
    for (const auto& entry : items)
        bar.Enable(entry.item, entry.enabled);
}

bool ExplorerMenu::ClickShortcut(bool control, WPARAM key)
{
    // Letters are compared as virtual-key codes, which equal their capitals. Other keys shown in
    // captions, such as Ctrl+Z or Del, return false here.
    const struct {
        bool control;
        WPARAM key;
        toolkit::TMenuItem* item;
    } keys[] = {{true, 'O', &open}, {true, 'E', &extract}, {true, 'F', &find}, {false, VK_F5, &reloadNames},
                {true, 'S', &save}};
    // The control state must match too, so Ctrl+F5 does not reload the names.
    for (const auto& shortcut : keys)
        if (shortcut.control == control && shortcut.key == key) {
            shortcut.item->Click();
            return true;
        }
    return false;
}
