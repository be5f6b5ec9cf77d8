#pragma once

// The About window: the program's icon and name, an authorship notice and a
// link to the authors' forum. Made hidden at start-up, shown modally.

#include <windows.h>

#include "toolkit/controls.h"
#include "toolkit/form.h"

class TpAbout : public toolkit::TForm {
public:
    explicit TpAbout(HWND mainWindow);
    ~TpAbout() override;

    toolkit::TImage pIcon;
    toolkit::TLabel pWeb;
    toolkit::TLabel pCopyright;
    toolkit::TLabel pWebSite;
    toolkit::TLabel pAppName;
    toolkit::TButton pBtnOk;
    toolkit::TBevel pSeparator;

    void pWebSiteClick();
    void pWebSiteMouseEnter();
    void pWebSiteMouseLeave();
    void pBtnOkClick();

protected:
    void FormCreate() override;
};

extern TpAbout* pAbout;

// Only a web address is handed to the shell: the text could otherwise name
// a program or a document to run.
bool IsWebAddress(const std::string& text);
