#include "application.h"

#include <commctrl.h>
#include <shellapi.h>

#include <stdexcept>
#include <vector>

#include "disabled_windows.h"
#include "form.h"
#include "xpac/system_files.h"

namespace toolkit {

TApplication Application;

void TApplication::Initialize(const char* iconName)
{
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    icon_ = LoadIconA(Instance(), iconName);
}

void TApplication::SetTitle(const std::string& title) { title_ = title; }

HINSTANCE TApplication::Instance() const { return GetModuleHandleA(nullptr); }

std::string TApplication::ExeName() const
{
    // Grows until the whole path fits: a path may be longer than MAX_PATH.
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size())
            return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::string TApplication::ExeFolder() const
{
    const std::string path = ExeName();
    return path.substr(0, brv::PathFolderLength(path));
}

bool TApplication::ProcessMessage()
{
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        return false;
    if (message.message == WM_QUIT)
        terminated_ = true;
    else
        Dispatch(message);
    return true;
}

void TApplication::Dispatch(MSG& message)
{
    if (TForm::PreTranslate(message))
        return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

void TApplication::ProcessMessages()
{
    while (ProcessMessage()) {
    }
}

void TApplication::HandleMessage()
{
    if (!ProcessMessage())
        WaitMessage();
}

void TApplication::Run(TForm& mainForm, int showCommand)
{
    if (terminated_)
        return;
    mainForm.Show(showCommand);
    UpdateWindow(mainForm.Handle());
    while (!terminated_)
        HandleMessage();
}

std::string TApplication::FailureText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

void TApplication::HandleException(const std::exception& failure)
{
    // Every window of the program is disabled while the box is open. The box
    // is owned by the window that was active, so closing it gives that window
    // the activation back, and with it the focus; a box without owner leaves
    // no window active once it is closed. With no window active (at start-up,
    // before the main window is shown) it is task-modal to the whole program.
    const HWND active = GetActiveWindow();
    const DisabledWindows disabled(active);
    ShowMessageBox(active, FailureText(failure.what()), title_, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

int TApplication::ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style)
{
    CountNestedLoop();
    if (messageBoxHook_)
        return messageBoxHook_(MessageBoxRequest{owner, text, caption, style});
    return ::MessageBoxA(owner, text.c_str(), caption.c_str(), style);
}

void TApplication::ShellOpen(const std::string& target, HWND owner)
{
    if (shellOpenHook_) {
        shellOpenHook_(target);
        return;
    }
    SHELLEXECUTEINFOA open{};
    open.cbSize = sizeof open;
    open.hwnd = owner;
    open.lpFile = target.c_str();
    open.nShow = SW_SHOWNORMAL;
    ShellExecuteExA(&open);
}

void TApplication::Beep()
{
    if (beepHook_)
        beepHook_();
    else
        MessageBeep(MB_OK);
}

}  // namespace toolkit
