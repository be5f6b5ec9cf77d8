#pragma once

// The hash box above the tree: the name typed and its hash as the search
// takes it, and Go To, which shows the entry of that name or hash (a typed
// eight-digit hash goes to its entry) and offers to name an unnamed one.

#include "archive_view.h"
#include "explorer_model.h"
#include "explorer_work.h"
#include "name_entry.h"
#include "toolkit/controls.h"

class HashBox {
public:
    HashBox(toolkit::TEdit& name, toolkit::TEdit& value, toolkit::TButton& goTo, const explorer::ArchiveModel& model,
            ArchiveView& view, NameEntry& naming, const ExplorerWork& work);

    // A miss is told in the status bar, with a beep.
    void GoTo();

private:
    toolkit::TEdit& name_;
    toolkit::TEdit& value_;
    const explorer::ArchiveModel& model_;
    ArchiveView& view_;
    NameEntry& naming_;
    const ExplorerWork& work_;
};
