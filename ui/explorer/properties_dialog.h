#pragma once

// Edit > Properties (Alt+Enter): every field of one entry in a box, each on
// a line of its own; Ctrl+C copies them all as text.

#include <windows.h>

#include <string>

#include "entry_properties.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/views.h"

class PropertiesDialog : public toolkit::TForm {
public:
    PropertiesDialog(HWND owner, const explorer::Properties& fields);

    toolkit::TListView fields;
    toolkit::TButton close;

    void Execute() { ShowModal(); }

protected:
    bool ShortCut(const MSG& message) override;

private:
    std::string text_;  // the fields as Ctrl+C copies them
};
