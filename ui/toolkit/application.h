#pragma once

// The application object: one per program. It owns the title and the icon,
// runs the message loop, lets pending messages be processed in the middle of
// a long command, and shows every failure that escapes an event handler.

#include <windows.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace toolkit {

class TForm;

// What a message box would show; the seam below hands it to tests.
struct MessageBoxRequest {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
};
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;

class TApplication {
public:
    // Loads the icon "iconName" from the program's resources and registers the
    // common controls the toolkit uses.
    void Initialize(const char* iconName);

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title);
    HICON Icon() const { return icon_; }
    HINSTANCE Instance() const;
    // Full path of the running program file, and its folder with a trailing '\'.
    std::string ExeName() const;
    std::string ExeFolder() const;

    // Processes every message that is waiting, then returns. Safe to call from
    // inside a handler: a quit request met here becomes the terminated flag
    // instead of being lost or ending some inner modal loop.
    void ProcessMessages();
    // Waits for one message and processes it.
    void HandleMessage();
    // Asks the program to end once the running handlers have returned.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // Withdraws a request to end; for programs that run many windows' lives
    // in one process, such as the GUI tests.
    void ClearTerminated() { terminated_ = false; }
    // Shows the main window and runs the message loop until Terminate.
    void Run(TForm& mainForm, int showCommand);
    // How many loops that wait for the user have begun in a handler so far:
    // modal windows, boxes and dialogs, menus, a window moved or sized. Work
    // that times itself tells the user's time from its own by a change here.
    unsigned NestedLoops() const { return nestedLoops_; }
    void CountNestedLoop() { ++nestedLoops_; }

    // The default failure handler: the failure's text in a stop box captioned
    // with the title, every window of the program disabled while it is open.
    // Once it is closed, the window that was active is active again.
    void HandleException(const std::exception& failure);
    static std::string FailureText(const std::string& message);

    // Every message box of the program goes through here.
    int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style);
    void SetMessageBoxHook(MessageBoxHook hook) { messageBoxHook_ = std::move(hook); }
    // Asks the shell to open a document or an address with its default verb
    // (ShellExecuteEx), owned by owner when given. What the shell answers is
    // not looked at: it shows its own box for a document no program opens.
    void ShellOpen(const std::string& target, HWND owner = nullptr);
    void SetShellOpenHook(std::function<void(const std::string&)> hook) { shellOpenHook_ = std::move(hook); }
    // A refused command's only answer.
    void Beep();
    void SetBeepHook(std::function<void()> hook) { beepHook_ = std::move(hook); }

private:
    // Returns false when no message was waiting.
    bool ProcessMessage();
    void Dispatch(MSG& message);

    std::string title_;
    HICON icon_ = nullptr;
    bool terminated_ = false;
    unsigned nestedLoops_ = 0;
    MessageBoxHook messageBoxHook_;
    std::function<void()> beepHook_;
    std::function<void(const std::string&)> shellOpenHook_;
};

extern TApplication Application;

// Runs an event handler so that no failure crosses a Win32 callback: a failure
// goes to the default handler and the program carries on.
template <typename Handler>
void Guarded(Handler&& handler) noexcept
{
    try {
        handler();
    } catch (const std::exception& failure) {
        Application.HandleException(failure);
    } catch (...) {
        Application.HandleException(std::runtime_error("Unexpected failure"));
    }
}

}  // namespace toolkit
