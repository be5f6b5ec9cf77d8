/*
 * Builds the About window from fixed control positions, ties the link's and button's events to its
 * methods, and opens the link's address in the shell on a click. The constructor publishes the
 * object in pAbout, which the main window's About command tests before showing it; the destructor
 * withdraws it. The click handler reads the address from the label's caption and passes it on only
 * if IsWebAddress accepts it.
 */
#include "uAbout.h"

#include "app_texts.h"
#include "res/resource.h"
#include "toolkit/application.h"

using toolkit::Application;

TpAbout* pAbout = nullptr;

namespace {

constexpr toolkit::FormDesign kDesign{"TpAbout", "About", 329, 127, false, toolkit::Position::MainFormCenter};
constexpr COLORREF kLinkColor = RGB(0, 0, 255);

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, text.c_str(), static_cast<int>(prefix.size()),
                          prefix.c_str(), static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

}  // namespace

bool IsWebAddress(const std::string& text)
{
    return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://");
}

TpAbout::TpAbout(HWND mainWindow)
    : TForm(kDesign, mainWindow),
      pIcon(*this, {16, 21, 33, 33}),
      pWeb(*this, {64, 56, 29, 13}, "Web :", "Tahoma", 11, RUSSIAN_CHARSET),
      pCopyright(*this, {64, 38, 209, 13}, texts::kAuthorship, "Tahoma", 11, RUSSIAN_CHARSET),
      pWebSite(*this, {96, 56, 121, 13}, texts::kForumAddress, "Tahoma", 11, RUSSIAN_CHARSET),
      pAppName(*this, {63, 16, 250, 19}, "pAppName", "Tahoma", 16, RUSSIAN_CHARSET),
      pBtnOk(*this, {248, 96, 75, 25}, "OK"),
      pSeparator(*this, {8, 88, 313, 9})
{
    pAbout = this;
    pWebSite.SetColor(kLinkColor);
    pWebSite.SetHandCursor(true);
    pWebSite.OnClick = [this] { pWebSiteClick(); };
    pWebSite.OnMouseEnter = [this] { pWebSiteMouseEnter(); };
    pWebSite.OnMouseLeave = [this] { pWebSiteMouseLeave(); };
    pBtnOk.OnClick = [this] { pBtnOkClick(); };
    RunCreate();
}

TpAbout::~TpAbout()
{
    // If a later window has taken over pAbout, destroying this one leaves that pointer intact.
    if (pAbout == this)
        pAbout = nullptr;
}

void TpAbout::FormCreate()
{
    // Replaces the placeholder "pAppName" given at construction.
    pAppName.SetCaption(texts::kApplicationTitle);
    // An icon that cannot be loaded leaves the picture empty.
    pIcon.SetIcon(LoadIconA(Application.Instance(), BRV_MAIN_ICON_NAME));
}

void TpAbout::pWebSiteMouseEnter() { pWebSite.SetUnderline(true); }

void TpAbout::pWebSiteMouseLeave() { pWebSite.SetUnderline(false); }

void TpAbout::pWebSiteClick()
{
    Application.ProcessMessages();
    const std::string address = pWebSite.Caption();
    if (IsWebAddress(address))
        Application.ShellOpen(address);
}

void TpAbout::pBtnOkClick() { Close(); }
