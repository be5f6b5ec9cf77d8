// Start-up of the explorer: the application object, the window (whose
// creation loads the names list), the archive named on the command line if
// any, then the message loop until the program is asked to end.

#include <windows.h>
#include <ole2.h>

#include <cstdlib>
#include <string>

#include "explorer_form.h"
#include "explorer_texts.h"
#include "res/resource.h"
#include "toolkit/application.h"

namespace {

// The folder chooser and the image decoder are COM objects of this thread.
class OleSession {
public:
    OleSession() : ok_(SUCCEEDED(OleInitialize(nullptr))) {}
    ~OleSession()
    {
        if (ok_)
            OleUninitialize();
    }
    OleSession(const OleSession&) = delete;
    OleSession& operator=(const OleSession&) = delete;

private:
    bool ok_;
};

}  // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int showCommand)
{
    using toolkit::Application;
    const OleSession ole;
    try {
        Application.Initialize(BRV_MAIN_ICON_NAME);
        Application.SetTitle(explorer_texts::kTitle);
        // The runtime has split the command line by the system's rules.
        ExplorerForm form(brv::DefaultNamesListPath(), __argc > 1 ? std::string(__argv[1]) : std::string());
        Application.Run(form, form.FirstShow(showCommand));
    } catch (const std::exception& failure) {
        Application.HandleException(failure);
        return 1;
    }
    return 0;
}
