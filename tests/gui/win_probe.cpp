// Looks at the windows of other programs in the same Wine desktop, for the
// end-to-end test that drives the real program with xdotool: X sees only the
// virtual desktop, this sees the windows inside it.
//
//   win_probe wait TITLE SECONDS    exit 0 once a visible window has that title
//   win_probe gone TITLE SECONDS    exit 0 once no visible window has it
//   win_probe rect TITLE            "left top width height" of that window
//   win_probe texts TITLE           the texts of its child windows, one a line
//   win_probe caption CLASS         the caption of the window of that class
//   win_probe activate TITLE        brings that window to the foreground
//   win_probe contents TITLE        the same, asked of each window (edit boxes,
//                                   the first panel of a status bar)
//   win_probe clipboard             the text on the clipboard
//   win_probe answers CLASS AFTER   once a window titled AFTER has been shown
//                                   and gone (at once for "-"), how long the
//                                   window of that class takes to answer each
//                                   of 20 messages, 50 ms apart: "SINCE
//                                   ANSWER" in ms, a line each

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

HWND FindVisible(const char* className, const char* title)
{
    const HWND window = FindWindowA(className, title);
    return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

bool Poll(const char* title, double seconds, bool present)
{
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    for (;;) {
        if ((FindVisible(nullptr, title) != nullptr) == present)
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(100);
    }
}

BOOL CALLBACK PrintText(HWND child, LPARAM)
{
    char text[1024] = {};
    GetWindowTextA(child, text, sizeof(text));
    if (text[0] != '\0')
        std::printf("%s\n", text);
    return TRUE;
}

BOOL CALLBACK PrintContents(HWND child, LPARAM)
{
    // Sent, not read from the window: an edit box or a status bar keeps its
    // own text, which only the message gives another program.
    char text[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(child, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                        &copied);
    if (text[0] != '\0')
        std::printf("%s\n", text);
    return TRUE;
}

int PrintClipboard()
{
    if (!OpenClipboard(nullptr))
        return 1;
    const HANDLE data = GetClipboardData(CF_TEXT);
    const char* const text = data != nullptr ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    if (text != nullptr) {
        std::fputs(text, stdout);
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text != nullptr ? 0 : 1;
}

// Polls every millisecond, so the first message goes as soon as AFTER goes.
int PrintAnswers(const char* className, const char* after)
{
    const HWND window = FindVisible(className, nullptr);
    if (window == nullptr)
        return 1;
    const bool wait = std::string(after) != "-";
    while (wait && FindVisible(nullptr, after) == nullptr)
        Sleep(1);
    while (wait && FindVisible(nullptr, after) != nullptr)
        Sleep(1);
    const ULONGLONG gone = GetTickCount64();
    for (int message = 0; message < 20; ++message) {
        const ULONGLONG sent = GetTickCount64();
        DWORD_PTR result = 0;
        if (SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) == 0)
            return 1;
        std::printf("%llu %llu\n", sent - gone, GetTickCount64() - sent);
        std::fflush(stdout);
        Sleep(50);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || (argc < 3 && std::string(argv[1]) != "clipboard")) {
        std::fprintf(stderr, "usage: win_probe wait|gone|rect|texts|caption ARG [SECONDS]\n");
        return 2;
    }
    const std::string command = argv[1];
    if (command == "clipboard")
        return PrintClipboard();
    const double seconds = argc > 3 ? std::atof(argv[3]) : 0;
    if (command == "wait" || command == "gone")
        return Poll(argv[2], seconds, command == "wait") ? 0 : 1;
    if (command == "answers")
        return argc > 3 ? PrintAnswers(argv[2], argv[3]) : 2;
    if (command == "caption") {
        const HWND window = FindWindowA(argv[2], nullptr);
        if (window == nullptr)
            return 1;
        char text[1024] = {};
        GetWindowTextA(window, text, sizeof(text));
        std::printf("%s\n", text);
        return 0;
    }
    const HWND window = FindVisible(nullptr, argv[2]);
    if (window == nullptr)
        return 1;
    if (command == "rect") {
        RECT bounds;
        GetWindowRect(window, &bounds);
        std::printf("%ld %ld %ld %ld\n", bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
        return 0;
    }
    if (command == "activate") {
        SetForegroundWindow(window);
        return GetForegroundWindow() == window ? 0 : 1;
    }
    if (command == "texts" || command == "contents") {
        EnumChildWindows(window, command == "texts" ? &PrintText : &PrintContents, 0);
        return 0;
    }
    return 2;
}
