/*
 * Shows the given fields as rows of a two-column list and gathers the same fields in text_, so
 * that Ctrl+C copies them all without reading the list back.
 */
#include "properties_dialog.h"

#include "explorer_texts.h"
#include "toolkit/application.h"
#include "toolkit/dialogs.h"

namespace {

constexpr toolkit::FormDesign kDesign{"TpProperties", explorer_texts::kPropertiesTitle, 460, 280, false,
                                      toolkit::Position::MainFormCenter};

}  // namespace

PropertiesDialog::PropertiesDialog(HWND owner, const explorer::Properties& shown)
    : TForm(kDesign, owner),
      fields(*this, {12, 12, 436, 224}, {{"Field", 100}, {"Value", 316}}),
      close(*this, {374, 244, 74, 25}, explorer_texts::kClose)
{
    for (const auto& [label, text] : shown) {
        fields.AddRow({label, text});
        text_ += label + ": " + text + "\r\n";
    }
    close.OnClick = [this] { Close(); };
    // Comes last, when the rows, the text and the button's handler are all in place.
    RunCreate();
}

bool PropertiesDialog::ShortCut(const MSG& message)
{
    if (message.message != WM_KEYDOWN)
        return false;
    if (message.wParam == VK_ESCAPE) {
        Close();
        return true;
    }
    // The high bit of GetKeyState tells that Ctrl is down; the low bit is only its toggle state.
    if (message.wParam == 'C' && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
        if (!toolkit::CopyToClipboard(Handle(), text_))
            toolkit::Application.Beep();
        return true;
    }
    return false;
}
