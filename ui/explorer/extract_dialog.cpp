/*
 * Asks for a target folder and whether full paths are kept. Execute fills the folder box and runs
 * the form modally; OK and Enter meet in Accept, which alone ends it with IDOK. The caller reads
 * the controls afterwards, and may set or disable the box for full paths beforehand.
 */
#include "extract_dialog.h"

#include "explorer_texts.h"
#include "toolkit/application.h"

namespace {

constexpr toolkit::FormDesign kDesign{"TpExtractTo", explorer_texts::kExtractTitle, 420, 100, false,
                                      toolkit::Position::MainFormCenter};

}  // namespace

ExtractDialog::ExtractDialog(HWND owner)
    : TForm(kDesign, owner),
      folder(*this, {12, 12, 316, 21}, false),
      browse(*this, {334, 10, 74, 25}, explorer_texts::kBrowse),
      fullPaths(*this, {12, 42, 300, 21}, explorer_texts::kFullPaths),
      ok(*this, {250, 68, 74, 25}, "OK"),
      cancel(*this, {334, 68, 74, 25}, explorer_texts::kCancel)
{
    browseDialog.title = explorer_texts::kExtractTitle;
    browse.OnClick = [this] {
        // Browsing starts from what the box holds now, typed or offered, and changes it only when
        // a folder is chosen.
        browseDialog.folder = folder.Text();
        if (browseDialog.Execute(Handle()))
            folder.SetText(browseDialog.folder);
    };
    ok.OnClick = [this] { Accept(); };
    cancel.OnClick = [this] { Close(); };
    RunCreate();
}

bool ExtractDialog::Execute(const std::string& offered)
{
    folder.SetText(offered);
    folder.SetFocus();
    // Selects the whole text, so that typing replaces the offered folder.
    SendMessageA(folder.Handle(), EM_SETSEL, 0, -1);
    return ShowModal() == IDOK;
}

void ExtractDialog::Accept()
{
    // An empty folder keeps the dialog open, so a true result from Execute comes with some text.
    if (folder.Text().empty()) {
        toolkit::Application.Beep();
        return;
    }
    EndModal(IDOK);
}

bool ExtractDialog::ShortCut(const MSG& message)
{
    if (message.message != WM_KEYDOWN)
        return false;
    // Enter in the folder box means OK; Enter on a button presses that button.
    if (message.wParam == VK_RETURN && message.hwnd == folder.Handle()) {
        Accept();
        return true;
    }
    if (message.wParam == VK_ESCAPE) {
        Close();
        return true;
    }
    return false;
}
