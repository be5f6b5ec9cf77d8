#pragma once

// The explorer's menu bar: its items in their menus, their shortcut keys as
// captions show them, and which of them can run now: an item that cannot is
// greyed when its menu opens.

#include "toolkit/form.h"
#include "toolkit/menu.h"

// What the items depend on.
struct MenuState {
    bool open = false;      // an archive is shown
    bool busy = false;      // a job runs
    bool canOpen = false;   // no job writes the archive
    bool editable = false;  // changes may be made now
    bool changes = false;   // changes wait for Save
    bool canUndo = false;
    bool chosen = false;    // rows are selected, or the tree has the focus
    bool oneRow = false;    // exactly one row is selected
    bool modsApplied = false;  // the archive's store holds applied mods
    bool oneUnknown = false;  // that row shows its fallback name
    bool namedRow = false;    // that row's entry has a name from the lists
    bool guessedRow = false;  // and a search guessed that name
    bool focused = false;   // a selected row has the focus
};

class ExplorerMenu {
public:
    explicit ExplorerMenu(toolkit::TForm& form);

    toolkit::TMainMenu bar;
    toolkit::TMenuItem fileMenu{"File"}, open{"Open...\tCtrl+O"}, addNames{"Add Names List..."}, recent{"Recent Files"},
        separator1{toolkit::kSeparator}, save{"Save\tCtrl+S"}, saveAs{"Save As..."}, compact{"Compact"},
        separator2{toolkit::kSeparator}, extract{"Extract Selected...\tCtrl+E"}, extractAll{"Extract All"},
        exportList{"Export List..."}, separator3{toolkit::kSeparator}, exit{"Exit\tAlt+F4"};
    toolkit::TMenuItem editMenu{"Edit"}, undo{"Undo\tCtrl+Z"}, separator4{toolkit::kSeparator}, find{"Find\tCtrl+F"},
        selectAll{"Select All\tCtrl+A"}, copyNames{"Copy Names\tCtrl+C"}, copyHashes{"Copy Hashes"},
        separator5{toolkit::kSeparator}, replace{"Replace..."}, addFiles{"Add Files..."}, addFolder{"Add Folder..."},
        remove{"Remove\tDel"}, separator6{toolkit::kSeparator}, openWith{"Open With Default Program\tEnter"},
        nameEntry{"Name This Entry..."};
    toolkit::TMenuItem separator7{toolkit::kSeparator}, confirmName{"Confirm Name"}, dropGuess{"Drop Guess"},
        nameEvidence{"Name Evidence..."}, separator8{toolkit::kSeparator}, properties{"Properties\tAlt+Enter"};
    toolkit::TMenuItem viewMenu{"View"}, details{"Details"}, thumbnails{"Thumbnails"};
    toolkit::TMenuItem toolsMenu{"Tools"}, reloadNames{"Reload Names\tF5"}, findNames{"Find Names..."};
    toolkit::TMenuItem modsMenu{"Mods"}, saveAsMod{"Save Changes as Mod..."}, applyMod{"Apply Mod..."},
        appliedMods{"Applied Mods..."};

    // Builds the bar on the form once the recent files' items are in.
    void Attach();
    void Grey(const MenuState& state) const;
    // Clicks the item of a key of the window's own (Ctrl+O, Ctrl+E, Ctrl+F,
    // F5, Ctrl+S); false for any other.
    bool ClickShortcut(bool control, WPARAM key);
};
