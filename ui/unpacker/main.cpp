// Start-up of the desktop program: the application object, the main window
// (whose creation loads the names base), the About window made hidden, then
// the message loop until the program is asked to end.

#include <windows.h>

#include "app_texts.h"
#include "res/resource.h"
#include "toolkit/application.h"
#include "uAbout.h"
#include "uMain.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int showCommand)
{
    using toolkit::Application;
    try {
        Application.Initialize(BRV_MAIN_ICON_NAME);
        Application.SetTitle(texts::kApplicationTitle);
        TpMain main;
        const TpAbout about(main.Handle());
        Application.Run(main, showCommand);
    } catch (const std::exception& failure) {
        Application.HandleException(failure);
        return 1;
    }
    return 0;
}
