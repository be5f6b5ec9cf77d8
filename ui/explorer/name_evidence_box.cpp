/*
 * Shows a ready-made text in a modal box, filled in before RunCreate, until OK, Enter or Escape
 * closes it.
 */
#include "name_evidence_box.h"

#include "explorer_texts.h"

namespace {

constexpr toolkit::FormDesign kDesign{"TpNameEvidence", explorer_texts::kNameEvidenceTitle, 560, 300, false,
                                      toolkit::Position::MainFormCenter};

}  // namespace

NameEvidenceBox::NameEvidenceBox(HWND owner, const std::string& shown)
    : TForm(kDesign, owner), text(*this, {8, 8, 544, 246}), ok(*this, {478, 262, 74, 25}, "OK")
{
    text.SetContent(shown);
    ok.OnClick = [this] { Close(); };
    RunCreate();
}

bool NameEvidenceBox::ShortCut(const MSG& message)
{
    // Both keys do what OK does, as the box has no choice to report; other messages are passed on.
    if (message.message != WM_KEYDOWN || (message.wParam != VK_ESCAPE && message.wParam != VK_RETURN))
        return false;
    Close();
    return true;
}
