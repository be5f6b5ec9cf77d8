#pragma once

// Edit > Name Evidence: what is known of the chosen entry's name, its grade,
// every piece of its evidence and its rivals, in a box of its own.

#include <string>

#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/views.h"

class NameEvidenceBox : public toolkit::TForm {
public:
    NameEvidenceBox(HWND owner, const std::string& text);

    toolkit::TTextView text;
    toolkit::TButton ok;

    void Execute() { ShowModal(); }

protected:
    bool ShortCut(const MSG& message) override;
};
