#pragma once

// The names' evidence as the window uses it: taken up again whenever the
// names lists change (a damaged evidence file told in a box), shown in the
// list's Grade column, and Edit > Confirm Name, Drop Guess and Name
// Evidence on the one row selected.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "archive_view.h"
#include "explorer_menu.h"
#include "explorer_model.h"
#include "explorer_work.h"
#include "name_evidence.h"
#include "toolkit/views.h"

class EvidenceCommands {
public:
    EvidenceCommands(HWND owner, const explorer::ArchiveModel& model, NameEvidence& evidence, ArchiveView& view,
                     toolkit::TVirtualList& list, const ExplorerWork& work);

    // The Grade column and the menu's three items.
    void Wire(ExplorerMenu& menu);
    // What the items depend on.
    void TellState(MenuState& state) const;

    // The names now shown, with their lists' evidence.
    void Take(GradedNames& graded);
    // Confirm Name (confirm) or Drop Guess; a beep when it cannot run now.
    void Record(bool confirm);
    void ShowDetails() const;

    // Told once a person's word on a name is recorded: the lists are to be
    // read again.
    std::function<void()> OnRecorded;

private:
    HWND owner_;
    const explorer::ArchiveModel& model_;
    NameEvidence& evidence_;
    ArchiveView& view_;
    toolkit::TVirtualList& list_;
    const ExplorerWork& work_;
};
