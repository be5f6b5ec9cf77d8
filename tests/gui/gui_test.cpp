// The desktop program's windows, made and driven in this process through
// their real menu, controls and keyboard, under Wine and Xvfb. The open dialog
// and the message boxes are the only seams: the test answers them and records
// what they would have shown.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_texts.h"
#include "archive_builder.h"
#include "brv_hash.h"
#include "res/resource.h"
#include "test_support.h"
#include "toolkit/application.h"
#include "toolkit/menu.h"
#include "uAbout.h"
#include "uMain.h"
#include "xpac/hash_text.h"

using toolkit::Application;

namespace {

// The caption at rest and the prefix of the progress captions. It is also the caption of the
// default failure box, so a search for that box by title alone could meet the main window instead.
const std::string kTitle = "Brevanta 3 XPAC Unpacker";

// One message box request, copied out because the hook gets it by reference. mainVisible is
// sampled while the box would be up, which lets a test tell a failure during start-up from one
// after the window was shown.
struct ShownBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
    bool mainVisible;
};

// The dialog's properties at the moment it would have opened. The same dialog object serves later
// Opens, so they are copied here. The hook fills this by position, so the order of the members
// matters.
struct ShownDialog {
    std::string title, filter, initialDir, fileName;
    DWORD options;
};

// Runs queued functions when their message comes, so a test can act at the
// moment a nested loop (a modal window, a pump between entries) gets there.
class Probe {
public:
    // A message-only window takes posted messages and timers without appearing on screen. Each
    // test makes a Probe of its own; registering the class again then fails harmlessly, since the
    // first registration names the same procedure. Creation messages arrive before the pointer is
    // stored below, so WindowProc has to accept a null one.
    Probe()
    {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &Probe::WindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "GuiTestProbe";
        RegisterClassA(&windowClass);
        window_ = CreateWindowExA(0, "GuiTestProbe", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Probe() { DestroyWindow(window_); }
    // Queued behind every message posted before it.
    void Post(std::function<void()> action)
    {
        // The message carries no reference to its action: whichever message arrives takes the
        // front of the queue. The action must therefore be in the queue before its message is
        // posted.
        actions_.push_back(std::move(action));
        PostMessageA(window_, WM_APP, 0, 0);
    }
    // Comes once the queue is empty: a timer message waits for that, so a
    // modal loop that shows its window only when idle gets there first.
    void PostWhenIdle(std::function<void()> action)
    {
        actions_.push_back(std::move(action));
        // Setting timer 1 again replaces a running one, so two calls before the tick would get one
        // tick between them. Callers keep one idle action outstanding at a time.
        SetTimer(window_, 1, 10, nullptr);
    }
    // Counts actions as they start, so one still held in a nested loop is included. Tests compare
    // it with the number they queued to prove that their checks really ran.
    int Ran() const { return ran_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* const self = reinterpret_cast<Probe*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // Makes the timer one-shot. It is stopped before the action runs, because an action may
        // enter a modal loop in which a live timer would tick again.
        if (message == WM_TIMER)
            KillTimer(window, wParam);
        if ((message == WM_APP || message == WM_TIMER) && self != nullptr && !self->actions_.empty()) {
            // Taken out of the queue before it is called: the action may post another one or run a
            // nested loop that comes back into this procedure. That inner call must find the next
            // action at the front, not this one, and the closure must outlive changes to the
            // queue.
            auto action = std::move(self->actions_.front());
            self->actions_.pop_front();
            ++self->ran_;
            action();
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
    HWND window_;
    std::deque<std::function<void()>> actions_;
    int ran_ = 0;
};

// Turns a menu caption into what the user reads: "&File" gives "File", and "A&&B" gives "A&B"
// because the character after an ampersand is copied unseen. An ampersand at the very end has
// nothing to mark and is kept.
std::string StripAmpersand(const std::string& text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        result += text[i];
    }
    return result;
}

// The buffer starts zeroed, so an item without text, such as a separator, yields an empty string.
// Captions longer than 255 characters would be cut.
std::string MenuText(HMENU menu, int position)
{
    char text[256] = {};
    GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof(text), MF_BYPOSITION);
    return text;
}

// The command of a menu item, found through the window's real menu by the
// captions the user sees.
int MenuCommand(HWND window, const std::string& top, const std::string& item)
{
    const HMENU bar = GetMenu(window);
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        if (StripAmpersand(MenuText(bar, i)) != top)
            continue;
        const HMENU sub = GetSubMenu(bar, i);
        for (int j = 0; j < GetMenuItemCount(sub); ++j)
            if (StripAmpersand(MenuText(sub, j)) == item)
                return static_cast<int>(GetMenuItemID(sub, j));
    }
    // ADD_FAILURE, because the ASSERT macros return without a value and cannot be used in a
    // function that returns one. The caller goes on with -1, which MAKEWPARAM cuts to command
    // 0xFFFF.
    ADD_FAILURE() << "no menu item " << top << " > " << item;
    return -1;
}

// Sent, not posted: the call returns when the command has ended, including any modal loop it ran.
// Whatever a test wants to happen during the command has to be queued before this call.
void Choose(HWND window, const std::string& top, const std::string& item)
{
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(MenuCommand(window, top, item), 0), 0);
}

// Chosen while a command runs: handled at its next pause for messages.
void ChooseLater(HWND window, const std::string& top, const std::string& item)
{
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(MenuCommand(window, top, item), 0), 0);
}

// GetWindowRect gives screen coordinates, while the design places controls in their parent's
// client area. Passing the RECT as two points converts both corners in one call.
RECT ClientBounds(HWND control)
{
    RECT bounds;
    GetWindowRect(control, &bounds);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

// Takes unscaled design values and scales each as the toolkit does, so the tests hold at other
// screen resolutions. EXPECT rather than ASSERT lets one run report every side that is off.
void ExpectBounds(HWND control, int left, int top, int width, int height, const char* what)
{
    const RECT bounds = ClientBounds(control);
    EXPECT_EQ(bounds.left, toolkit::Scale(left)) << what;
    EXPECT_EQ(bounds.top, toolkit::Scale(top)) << what;
    EXPECT_EQ(bounds.right - bounds.left, toolkit::Scale(width)) << what;
    EXPECT_EQ(bounds.bottom - bounds.top, toolkit::Scale(height)) << what;
}

SIZE ClientSize(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

// Keeps the trailing backslash: for C:\t\gui.exe the last one is at index 4, and five characters
// give C:\t\. The dialog's initial folder is compared with this exact form, and a file name can be
// appended directly.
std::string ExeFolder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// Uses the program's own formatter, so on its own it could not reveal a wrong format. The literals
// in the tests, such as "00000040" and "00000041", pin that down.
std::string Hex(std::uint32_t value) { return brv::FormatHash(value); }

// One program life: the base from a list of the test's own, the main window
// and the About window, the dialog and the boxes answered here.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The terminated flag belongs to the process-wide Application and outlives a test. Left
        // set by an Exit in an earlier test, it would make this one start as if already ending.
        Application.ClearTerminated();
        Application.SetMessageBoxHook([this](const toolkit::MessageBoxRequest& box) {
            // main stays null until the constructor of TpMain has returned, so a box shown from
            // inside it is recorded with the main window not visible.
            boxes.push_back({box.owner, box.text, box.caption, box.style,
                             main != nullptr && IsWindowVisible(main->Handle()) != FALSE});
            // Runs after the box is recorded and before it is answered, so a test can look at the
            // program's state while the box would be on screen.
            if (onBox)
                onBox();
            return IDOK;
        });
        toolkit::TOpenDialog::SetHook([this](const toolkit::TOpenDialog& dialog) -> std::optional<std::string> {
            dialogs.push_back({dialog.title, dialog.filter, dialog.initialDir, dialog.fileName, dialog.options});
            // No answer left means cancelled, so an unexpected dialog cannot block the run. It is
            // still recorded, and a check on the size of dialogs reveals it. A queued nullopt
            // cancels in the same way.
            if (answers.empty())
                return std::nullopt;
            auto answer = answers.front();
            answers.pop_front();
            return answer;
        });
        Application.SetBeepHook([this] { ++beeps; });
        Application.SetShellOpenHook([this](const std::string& target) { opened.push_back(target); });
        // Written before any window exists, because the base is loaded at start-up. A test of a
        // failing load removes the file between this point and Start.
        test::WriteFile(listPath, kList);
    }

    void TearDown() override
    {
        // About goes first: its window is owned by the main one, and Windows destroys owned
        // windows together with their owner.
        about.reset();
        main.reset();
        Application.SetMessageBoxHook({});
        toolkit::TOpenDialog::SetHook({});
        Application.SetBeepHook({});
        Application.SetShellOpenHook({});
        // Empties the queue so that messages a test left behind do not reach the next one. The
        // flag is cleared after this, as a command handled here may set it.
        Application.ProcessMessages();
        Application.ClearTerminated();
    }

    void Start()
    {
        // The main window comes first because About needs its handle as owner. It is shown last,
        // so a failed load has put up its box before anything is visible.
        main = std::make_unique<TpMain>(listPath.string());
        about = std::make_unique<TpAbout>(main->Handle());
        main->Show();
        Application.ProcessMessages();
    }

    HWND Main() const { return main->Handle(); }

    // Open with the dialog answered by path (or cancelled).
    void Open(std::optional<std::string> path)
    {
        // The answer has to be waiting before the command is sent, as the dialog hook is called
        // inside Choose.
        answers.push_back(std::move(path));
        Choose(Main(), "File", "Open");
    }

    // Returns the full path to use as the dialog's answer. The name also decides where the files
    // go: three.xpac is unpacked into a folder three beside it.
    std::string WriteArchive(const std::string& name, const test::ArchiveBuilder& archive)
    {
        const std::string path = dir / name;
        test::WriteFile(path, archive.Bytes());
        return path;
    }

    std::vector<std::string> Row(std::size_t row) const
    {
        return {main->pReport.Cell(row, 0), main->pReport.Cell(row, 1), main->pReport.Cell(row, 2)};
    }

    // Four names, hence "Base Records: 4" in the tests. An archive entry shows its name when its
    // hash matches one of these lines, and goes under __Unknown otherwise.
    static constexpr const char* kList = "data\\one.txt\r\nx\\y.dat\r\nz.dat\r\nsounds\\boom.wav\r\n";

    test::TempDir dir;
    // Built from dir, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    std::filesystem::path listPath = dir.Path() / "FileNames.list";
    std::unique_ptr<TpMain> main;
    // Declared after main, so that it is destroyed before it even when TearDown did not run.
    std::unique_ptr<TpAbout> about;
    std::vector<ShownBox> boxes;
    std::vector<ShownDialog> dialogs;
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> opened;
    std::function<void()> onBox;
    int beeps = 0;
    Probe probe;
};

// ---- Start-up and the window at rest

TEST_F(GuiTest, StartsWithTitleCountAndVersion)
{
    Start();
    EXPECT_EQ(main->Caption(), kTitle);
    EXPECT_EQ(main->pBar.PanelText(0), "Base Records: 4");
    EXPECT_EQ(main->pBar.PanelText(1), "");
    EXPECT_EQ(main->pBar.PanelText(2), "v0.0.1 [r1]");
    EXPECT_EQ(main->pHashString.Text(), "");
    EXPECT_EQ(main->pStrHash.Text(), "");
    EXPECT_EQ(main->pReport.RowCount(), 0u);
    EXPECT_TRUE(boxes.empty());
    // The panels as the status bar itself shows them: centred by a leading tab.
    char text[64] = {};
    SendMessageA(main->pBar.Handle(), SB_GETTEXTA, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "\tv0.0.1 [r1]");
}

TEST_F(GuiTest, MainWindowGeometryAndStyle)
{
    Start();
    const SIZE client = ClientSize(Main());
    EXPECT_EQ(client.cx, toolkit::Scale(675));
    EXPECT_EQ(client.cy, toolkit::Scale(462));
    const LONG_PTR style = GetWindowLongPtrA(Main(), GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_SYSMENU);
    char className[32];
    GetClassNameA(Main(), className, sizeof(className));
    EXPECT_STREQ(className, "TpMain");
    // Compares handles, not pictures: the window class must carry the very icon the application
    // loaded. The check for null after it keeps two missing icons from passing as equal.
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(Main(), GCLP_HICON)), Application.Icon());
    EXPECT_NE(Application.Icon(), nullptr);

    // Centred on the virtual screen.
    RECT outer;
    GetWindowRect(Main(), &outer);
    // The expected place follows the integer arithmetic: on a screen 1024 wide, a window of 681
    // starts at 343 / 2 = 171. A window larger than the screen starts at 0, so that its caption
    // stays reachable.
    EXPECT_EQ(outer.left, std::max(0L, (GetSystemMetrics(SM_CXVIRTUALSCREEN) - (outer.right - outer.left)) / 2));
    EXPECT_EQ(outer.top, std::max(0L, (GetSystemMetrics(SM_CYVIRTUALSCREEN) - (outer.bottom - outer.top)) / 2));

    ExpectBounds(main->pHashString.Handle(), 8, 8, 561, 21, "pHashString");
    ExpectBounds(main->pStrHash.Handle(), 576, 8, 89, 21, "pStrHash");
    ExpectBounds(main->pReport.Handle(), 8, 38, 657, 400, "pReport");
    EXPECT_TRUE(GetWindowLongPtrA(main->pStrHash.Handle(), GWL_STYLE) & ES_READONLY);
    EXPECT_FALSE(GetWindowLongPtrA(main->pHashString.Handle(), GWL_STYLE) & ES_READONLY);

    // The status bar along the bottom, full width, panels at 150 and 550.
    const RECT bar = ClientBounds(main->pBar.Handle());
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.right, client.cx);
    EXPECT_EQ(bar.bottom, client.cy);
    int edges[3] = {};
    // The message returns the number of parts. The test stops if that is not three, because the
    // edges read below would then mean nothing.
    ASSERT_EQ(SendMessageA(main->pBar.Handle(), SB_GETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 3);
    EXPECT_EQ(edges[0], toolkit::Scale(150));
    EXPECT_EQ(edges[1], toolkit::Scale(550));
    RECT last;
    SendMessageA(main->pBar.Handle(), SB_GETRECT, 2, reinterpret_cast<LPARAM>(&last));
    EXPECT_GE(last.right, client.cx - 2);  // the version panel reaches the right end
    EXPECT_FALSE(GetWindowLongPtrA(main->pBar.Handle(), GWL_STYLE) & SBARS_SIZEGRIP);

    // The table: report style, owner data, one row selected at a time,
    // editable names, no sorting header, selection hidden without focus.
    const LONG_PTR listStyle = GetWindowLongPtrA(main->pReport.Handle(), GWL_STYLE);
    // The view type is a two-bit field, not a flag: LVS_LIST is 3 and contains the bit of
    // LVS_REPORT, which is 1. The whole field has to be compared.
    EXPECT_EQ(listStyle & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_TRUE(listStyle & LVS_SINGLESEL);
    EXPECT_TRUE(listStyle & LVS_EDITLABELS);
    EXPECT_TRUE(listStyle & LVS_NOSORTHEADER);
    EXPECT_FALSE(listStyle & LVS_SHOWSELALWAYS);
    const LRESULT extended = SendMessageA(main->pReport.Handle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    EXPECT_TRUE(extended & LVS_EX_GRIDLINES);
    EXPECT_TRUE(extended & LVS_EX_FULLROWSELECT);
    EXPECT_FALSE(extended & (LVS_EX_INFOTIP | LVS_EX_LABELTIP));
    const char* const headers[] = {"Hash / FileName", "Offset", "Size"};
    const int widths[] = {470, 80, 80};
    for (int column = 0; column < 3; ++column) {
        char header[64] = {};
        LVCOLUMNA item{};
        // The mask tells the control which members to fill. Without LVCF_FMT, for example, fmt
        // would keep its zero and pass as left-aligned whatever the column has.
        item.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        item.pszText = header;
        item.cchTextMax = sizeof(header);
        ASSERT_TRUE(SendMessageA(main->pReport.Handle(), LVM_GETCOLUMNA, column, reinterpret_cast<LPARAM>(&item)));
        EXPECT_STREQ(header, headers[column]);
        EXPECT_EQ(item.cx, toolkit::Scale(widths[column]));
        // LVCFMT_LEFT is zero, so no bit can be tested for it; the justification field is masked
        // out and compared.
        EXPECT_EQ(item.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
    }
}

// Reads the raw captions with their ampersands. The other tests find items through MenuCommand,
// which strips them, so a lost or moved mnemonic would show up here alone.
TEST_F(GuiTest, MenuCaptionsCarryTheirMnemonics)
{
    Start();
    const HMENU bar = GetMenu(Main());
    ASSERT_EQ(GetMenuItemCount(bar), 3);
    EXPECT_EQ(MenuText(bar, 0), "&File");
    EXPECT_EQ(MenuText(bar, 1), "&Tools");
    EXPECT_EQ(MenuText(bar, 2), "&Help");
    const HMENU file = GetSubMenu(bar, 0);
    ASSERT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(MenuText(file, 0), "&Open");
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(MenuText(file, 2), "&Exit");
    EXPECT_EQ(MenuText(GetSubMenu(bar, 1), 0), "&Reload Base");
    EXPECT_EQ(MenuText(GetSubMenu(bar, 2), 0), "&About");
}

// Letters count as taken whatever their case: after "&Open", "other" has to use its t, and "OO"
// has nothing left and stays unmarked. In "1a" the digit is taken, so a is marked. An ampersand in
// the text is doubled to stay literal. A lone "-" is a separator and is left as it is, while "- x"
// is a caption whose first usable character is x.
TEST(Mnemonics, FirstFreeLetterOrDigitOfEachCaption)
{
    const struct {
        std::vector<std::string> captions, marked;
    } cases[] = {
        {{"File", "Tools", "Help"}, {"&File", "&Tools", "&Help"}},
        {{"Open", "-", "Exit"}, {"&Open", "-", "&Exit"}},
        {{"Open", "other", "OO"}, {"&Open", "o&ther", "OO"}},
        {{"1st", "2nd", "1a"}, {"&1st", "&2nd", "1&a"}},
        {{"A&B", "- x"}, {"&A&&B", "- &x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolkit::WithMnemonics(c.captions), c.marked) << c.captions[0];
}

TEST_F(GuiTest, FocusStartsInTheHashBoxAndTabFollowsTheOrder)
{
    Start();
    // The focus belongs to the active window, so the window is brought to the front before the
    // test asks which control has it.
    SetForegroundWindow(Main());
    SetActiveWindow(Main());
    Application.ProcessMessages();
    EXPECT_EQ(GetFocus(), main->pHashString.Handle());
    // The last step returns to the hash box, which shows that Tab wraps around after the table.
    // The read-only result box is a stop as well.
    for (const HWND expected : {main->pStrHash.Handle(), main->pReport.Handle(), main->pHashString.Handle()}) {
        // Posted, so that the key passes through the message loop as a real one does. A sent
        // message would go straight to the control's procedure, and nothing in the loop would see
        // the Tab.
        PostMessageA(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
        Application.ProcessMessages();
        EXPECT_EQ(GetFocus(), expected);
    }
}

// Started minimized (start /min), the window gets the focus while it cannot
// pass it to a control; restored, the focus must still reach the hash box.
TEST_F(GuiTest, StartedMinimizedTheRestoredWindowHasTheFocusInTheHashBox)
{
    // Both ways to start minimized: the first leaves another window active, the second activates
    // this one while it is an icon.
    for (const int show : {SW_SHOWMINNOACTIVE, SW_SHOWMINIMIZED}) {
        about.reset();
        main = std::make_unique<TpMain>(listPath.string());
        main->Show(show);
        Application.ProcessMessages();
        // Restores through the system command, the way a click on the taskbar does, so that the
        // window's own handling of it takes part.
        SendMessageA(Main(), WM_SYSCOMMAND, SC_RESTORE, 0);
        SetForegroundWindow(Main());
        Application.ProcessMessages();
        EXPECT_FALSE(IsIconic(Main())) << show;
        EXPECT_EQ(GetFocus(), main->pHashString.Handle()) << show;
    }
}

TEST_F(GuiTest, AFailedLoadAtStartUpIsShownBeforeTheWindowAndStartUpGoesOn)
{
    // SetUp has written the list, so removing it makes the load fail at start-up.
    std::filesystem::remove(listPath);
    Start();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string expected = "Cannot open file \"" + listPath.string() + "\". ";
    // Compares just the beginning: the reason that follows is the system's error text, which
    // depends on the system and its language. That it ends in a full stop is checked separately.
    EXPECT_EQ(boxes[0].text.substr(0, expected.size()), expected);
    EXPECT_EQ(boxes[0].text.back(), '.');
    EXPECT_EQ(boxes[0].caption, kTitle);
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR | MB_TASKMODAL));
    // No owner exists at this point, as the window is not finished. MB_TASKMODAL in the style
    // makes the box block the thread's windows without one.
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_FALSE(boxes[0].mainVisible);
    EXPECT_EQ(main->Caption(), kTitle);
    // The count panel stays empty because no load has succeeded. The version beside it does not
    // depend on the list.
    EXPECT_EQ(main->pBar.PanelText(0), "");
    EXPECT_EQ(main->pBar.PanelText(2), "v0.0.1 [r1]");
    EXPECT_NE(about, nullptr);
}

// A full stop is added when the last character's code is above that of "." (0x2E). So ")" (0x29),
// "!" (0x21) and the quote (0x22) stay as they are, while "/" (0x2F), "7" and letters get one. The
// byte 0xC0 shows that the comparison is unsigned: as a signed char it would be -64 and get none.
// An empty message has no last character and stays empty.
TEST(FailureText, FullStopAfterACharacterAboveTheFullStop)
{
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Stream read error", "Stream read error."},
        {"List index out of bounds (0)", "List index out of bounds (0)"},
        {"Cannot open file \"C:\\a.xpac\". Access denied", "Cannot open file \"C:\\a.xpac\". Access denied."},
        {"Done.", "Done."},
        {"Wrong!", "Wrong!"},
        {"ends in a quote\"", "ends in a quote\""},
        {"ends in a slash/", "ends in a slash/."},
        {"ends in 7", "ends in 7."},
        {"ends in \xC0", "ends in \xC0."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolkit::TApplication::FailureText(c.message), c.shown) << c.message;
}

// ---- The hash tester

TEST_F(GuiTest, HashTesterShowsEightDigitsOfWhatIsTyped)
{
    Start();
    const HWND box = main->pHashString.Handle();
    // Typed one character at a time, so the result has to follow each change. The leading space
    // counts: the hash is that of the whole text, not of a trimmed one.
    for (const char character : std::string(" a")) {
        SendMessageA(box, WM_CHAR, static_cast<WPARAM>(character), 0);
    }
    EXPECT_EQ(main->pHashString.Text(), " a");
    EXPECT_EQ(main->pStrHash.Text(), Hex(brv_hash(" a")));
    SendMessageA(box, WM_CHAR, VK_BACK, 0);
    SendMessageA(box, WM_CHAR, VK_BACK, 0);
    // An empty box shows nothing, rather than the hash of an empty string.
    EXPECT_EQ(main->pStrHash.Text(), "");

    const struct {
        std::string typed;
        std::string shown;
    } cases[] = {
        {"a", "00000041"},  // leading zeros
        {"abc", "0011AD62"},
        {"ABC", "0011AD62"},
        {"abc ", Hex(brv_hash("abc "))},
        {"x\\y.dat", Hex(brv_hash("x\\y.dat"))},
        {"\xFF\xFF\xFF\xFF\xFF", Hex(brv_hash("\xFF\xFF\xFF\xFF\xFF"))},
    };
    for (const auto& c : cases) {
        // Replaces the whole text in one step. A single-line edit control reports this as a change
        // just like typing, so the result is updated without any key message.
        SetWindowTextA(box, c.typed.c_str());  // a paste
        EXPECT_EQ(main->pStrHash.Text(), c.shown) << c.typed;
        EXPECT_EQ(main->pStrHash.Text().size(), 8u);
    }
    // Bytes of 0xFF are negative as signed characters. Even so, the value has to be shown as an
    // unsigned number of eight digits without a minus sign.
    EXPECT_EQ(brv::FormatHash(brv_hash("\xFF\xFF\xFF\xFF\xFF")).find('-'), std::string::npos);
}

// ---- Open

TEST_F(GuiTest, UnpacksThreeEntriesWithRowsCaptionAndSuccessBox)
{
    Start();
    test::ArchiveBuilder archive;
    archive.Add("x\\y.dat", "hello").Add("z.dat", "").Add(0xDEADBEEFu, "unknown!");
    const std::string path = WriteArchive("three.xpac", archive);
    Open(path);

    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Open XPAC archive");
    EXPECT_EQ(dialogs[0].filter, "Brevanta 3 Archives (*.XPAC)|*.xpac");
    EXPECT_EQ(dialogs[0].initialDir, ExeFolder());
    EXPECT_TRUE(dialogs[0].options & OFN_HIDEREADONLY);
    EXPECT_TRUE(dialogs[0].options & OFN_ENABLESIZING);
    // The dialog does not insist on an existing file. A wrong name therefore reaches the program,
    // which reports it itself, as the test of a missing file shows.
    EXPECT_FALSE(dialogs[0].options & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT));

    ASSERT_EQ(main->pReport.RowCount(), 3u);
    // The header of 16 bytes and three table entries of 16 bytes each put the first data at 64,
    // shown as 00000040.
    const std::uint32_t dataStart = 16 + 3 * 16;
    EXPECT_EQ(Row(0), (std::vector<std::string>{"x\\y.dat", Hex(dataStart), "5"}));
    // "hello" takes 5 bytes, so the second entry starts at 69. It is empty, and the third
    // therefore has the same offset.
    EXPECT_EQ(Row(1), (std::vector<std::string>{"z.dat", Hex(dataStart + 5), "0"}));
    // A hash that the list does not know becomes a file named by its eight hex digits in the
    // folder __Unknown. Row and file on disk use the same relative path.
    EXPECT_EQ(Row(2), (std::vector<std::string>{"__Unknown\\DEADBEEF", Hex(dataStart + 5), "8"}));
    EXPECT_EQ(Row(0)[1], "00000040");
    EXPECT_EQ(main->pBar.PanelText(1), "");
    EXPECT_EQ(main->Caption(), kTitle + " - [three.xpac] [3/3]");

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, Main());
    EXPECT_EQ(boxes[0].text, "XPAC Archive Successfully Unpacked.");
    EXPECT_EQ(boxes[0].caption, "Information");
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));

    const std::filesystem::path root = dir.Path() / "three";
    EXPECT_EQ(test::ReadFile(root / "x" / "y.dat"), "hello");
    EXPECT_EQ(test::ReadFile(root / "z.dat"), "");
    EXPECT_EQ(test::ReadFile(root / "__Unknown" / "DEADBEEF"), "unknown!");
}

TEST_F(GuiTest, ProgressCaptionNamesTheEntryStarted)
{
    Start();
    test::ArchiveBuilder archive;
    archive.Add("z.dat", "1").Add("data\\one.txt", "2");
    const std::string path = WriteArchive("progress.xpac", archive);
    std::vector<std::string> captions;
    std::vector<std::string> panels;
    // Seen from inside the unpacking, at each pause for messages.
    const std::function<void()> look = [&] {
        captions.push_back(main->Caption());
        panels.push_back(main->pBar.PanelText(1));
    };
    // Queued before Open, so it runs at the first pause inside the unpacking. By then the first
    // entry has been announced in caption and panel, and the second has not.
    probe.Post(look);
    Open(path);
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0], kTitle + " - [progress.xpac] [1/2]");
    EXPECT_EQ(panels[0], "z.dat");
    EXPECT_EQ(main->Caption(), kTitle + " - [progress.xpac] [2/2]");
    EXPECT_EQ(main->pBar.PanelText(1), "");
}

// The [n/m] part is added when an entry starts, so with none the caption stays at the file name.
// The unpacking still counts as a success, but it creates no folder.
TEST_F(GuiTest, ArchiveWithoutEntriesKeepsTheCaptionBeforeTheFirstEntry)
{
    Start();
    const std::string path = WriteArchive("empty.xpac", test::ArchiveBuilder());
    Open(path);
    EXPECT_EQ(main->pReport.RowCount(), 0u);
    EXPECT_EQ(main->Caption(), kTitle + " - [empty.xpac]");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "XPAC Archive Successfully Unpacked.");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "empty"));
}

// An archive is unpacked first so that there is a caption and a row to lose. The second recorded
// dialog proves that the command really got as far as asking.
TEST_F(GuiTest, CancellingTheDialogChangesNothing)
{
    Start();
    test::ArchiveBuilder archive;
    archive.Add("z.dat", "1");
    Open(WriteArchive("one.xpac", archive));
    boxes.clear();
    const std::string caption = main->Caption();
    Open(std::nullopt);
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(main->Caption(), caption);
    EXPECT_EQ(main->pReport.RowCount(), 1u);
    EXPECT_EQ(main->pBar.PanelText(0), "Base Records: 4");
    EXPECT_EQ(main->pBar.PanelText(1), "");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GuiTest, TheDialogOffersTheLastFileAndStartsInTheProgramFolderEachTime)
{
    Start();
    const std::string path = WriteArchive("first.xpac", test::ArchiveBuilder());
    Open(path);
    // Changed behind the program's back: were the folder set just once, the second dialog would
    // start here. The file name, by contrast, carries over from the last Open.
    main->OD.initialDir = "C:\\elsewhere\\";
    Open(std::nullopt);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].fileName, "");
    EXPECT_EQ(dialogs[1].fileName, path);
    EXPECT_EQ(dialogs[1].initialDir, ExeFolder());
}

TEST_F(GuiTest, AMissingFileEmptiesTheListNamesItAndShowsTheDefaultBox)
{
    Start();
    test::ArchiveBuilder archive;
    archive.Add("z.dat", "1");
    Open(WriteArchive("one.xpac", archive));
    boxes.clear();
    const std::string missing = dir / "missing.xpac";
    Open(missing);
    // The row of the first archive is gone and the caption names the new file, although it could
    // not be opened: both change before the failure.
    EXPECT_EQ(main->pReport.RowCount(), 0u);
    EXPECT_EQ(main->pBar.PanelText(1), "");
    EXPECT_EQ(main->Caption(), kTitle + " - [missing.xpac]");
    ASSERT_EQ(boxes.size(), 1u);
    const std::string expected = "Cannot open file \"" + missing + "\". ";
    EXPECT_EQ(boxes[0].text.substr(0, expected.size()), expected);
    EXPECT_EQ(boxes[0].text.back(), '.');
    EXPECT_EQ(boxes[0].caption, kTitle);
    // Looks at the buttons and the icon alone, and leaves the modality bits of the style open.
    EXPECT_EQ(boxes[0].style & (MB_ICONMASK | MB_TYPEMASK), static_cast<UINT>(MB_OK | MB_ICONERROR));
}

TEST_F(GuiTest, AFileThatIsNoArchiveShowsTheErrorBox)
{
    Start();
    const std::string path = dir / "junk.xpac";
    test::WriteFile(path, "just text, no archive");
    Open(path);
    EXPECT_EQ(main->pReport.RowCount(), 0u);
    // Unlike after a missing file, the caption goes back to the bare title. The command reports
    // this case itself, with its own text and the caption "Error", rather than through the default
    // failure box.
    EXPECT_EQ(main->Caption(), kTitle);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, Main());
    EXPECT_EQ(boxes[0].text, "Invalid XPAC archive!");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "junk"));
}

TEST_F(GuiTest, AFailureInTheMiddleKeepsRowsPanelAndCaption)
{
    Start();
    test::ArchiveBuilder archive;
    // The second entry's data runs far past the end of the archive.
    archive.Add("z.dat", "first").AddRaw(brv_hash("sounds\\boom.wav"), 5, 0xFFFFFFFFu).Add("x\\y.dat", "never");
    Open(WriteArchive("broken.xpac", archive));
    // The row, panel and caption of an entry are set before its data is read, so the entry that
    // failed is the last one shown. In 32 bits its end, 5 + 4294967295, would wrap round to 4 and
    // seem to lie inside the archive. The first file stays on disk and the third is not begun.
    ASSERT_EQ(main->pReport.RowCount(), 2u);
    EXPECT_EQ(Row(1), (std::vector<std::string>{"sounds\\boom.wav", "00000005", "4294967295"}));
    EXPECT_EQ(main->pBar.PanelText(1), "sounds\\boom.wav");
    EXPECT_EQ(main->Caption(), kTitle + " - [broken.xpac] [2/3]");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Stream read error.");
    EXPECT_EQ(boxes[0].caption, kTitle);
    EXPECT_EQ(test::ReadFile(dir.Path() / "broken" / "z.dat"), "first");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "broken" / "x" / "y.dat"));
    // The window goes on: the next Open works.
    boxes.clear();
    Open(WriteArchive("next.xpac", test::ArchiveBuilder().Add("z.dat", "ok")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "XPAC Archive Successfully Unpacked.");
}

TEST_F(GuiTest, TheRealSuccessBoxIsOwnedByTheWindowAndConfirmed)
{
    Start();
    Application.SetMessageBoxHook({});
    const std::string path = WriteArchive("real.xpac", test::ArchiveBuilder().Add("z.dat", "1"));
    std::string text;
    bool mainEnabled = true;
    // Looks again until the box is up: the probe may first come at a pause
    // of the unpacking, before the box exists.
    int looks = 0;
    std::function<void()> look = [&] {
        const HWND box = FindWindowA(nullptr, "Information");
        if (box == nullptr || !IsWindowVisible(box)) {
            // A limit on the looks, about ten seconds at 10 ms each. If the box does not come,
            // text stays empty and the comparison after Open fails.
            if (++looks < 1000)
                probe.PostWhenIdle(look);
            return;
        }
        EXPECT_EQ(GetWindow(box, GW_OWNER), Main());
        mainEnabled = IsWindowEnabled(Main()) != FALSE;
        char buffer[256] = {};
        GetDlgItemTextA(box, 0xFFFF, buffer, sizeof(buffer));  // the text of a message box
        text = buffer;
        // Posted, so that this action returns before the box closes. IDOK is the command its OK
        // button would send.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    };
    probe.Post(look);
    Open(path);
    EXPECT_EQ(text, "XPAC Archive Successfully Unpacked.");
    EXPECT_FALSE(mainEnabled);
    EXPECT_TRUE(IsWindowEnabled(Main()));
}

// The real default box of a failed command: looked at once it is up, then
// confirmed as the user would.
struct RealBox {
    bool seen = false;
    std::string text;
    // Starts at the failing value, so a look that did not happen cannot pass for a disabled
    // window.
    bool mainEnabled = true;
};

TEST_F(GuiTest, AfterTheDefaultBoxTheActiveWindowAndTheFocusAreBack)
{
    Start();
    Application.SetMessageBoxHook({});
    const std::string missing = dir / "missing.xpac";
    // The two cases put the focus on different controls, so a program that simply set it to a
    // fixed control afterwards would fail one of them. Each command fails because of a missing
    // file and leads to the default box.
    const struct {
        const char* command;
        HWND focus;
        std::function<void()> run;
    } cases[] = {
        {"Reload Base", main->pReport.Handle(),
         [&] {
             std::filesystem::remove(listPath);
             Choose(Main(), "Tools", "Reload Base");
         }},
        {"Open", main->pHashString.Handle(), [&] { Open(missing); }},
    };
    for (const auto& c : cases) {
        SetForegroundWindow(Main());
        SetActiveWindow(Main());
        SetFocus(c.focus);
        Application.ProcessMessages();
        ASSERT_EQ(GetActiveWindow(), Main()) << c.command;
        ASSERT_EQ(GetFocus(), c.focus) << c.command;

        RealBox box;
        int looks = 0;
        std::function<void()> look = [&] {
            // "#32770" is the window class of system dialogs, message boxes included. It is needed
            // because the main window can carry the same title as the box.
            const HWND window = FindWindowA("#32770", kTitle.c_str());
            if (window == nullptr || !IsWindowVisible(window)) {
                if (++looks < 1000)
                    probe.PostWhenIdle(look);
                return;
            }
            box.seen = true;
            box.mainEnabled = IsWindowEnabled(Main()) != FALSE;
            char buffer[512] = {};
            GetDlgItemTextA(window, 0xFFFF, buffer, sizeof(buffer));
            box.text = buffer;
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        };
        probe.Post(look);
        c.run();
        ASSERT_TRUE(box.seen) << c.command;
        // rfind limited to position 0 tests whether the text starts with these words. The name and
        // the system's reason follow.
        EXPECT_EQ(box.text.rfind("Cannot open file \"", 0), 0u) << c.command;
        EXPECT_FALSE(box.mainEnabled) << c.command;
        EXPECT_TRUE(IsWindowEnabled(Main())) << c.command;
        Application.ProcessMessages();
        EXPECT_EQ(GetActiveWindow(), Main()) << c.command;
        EXPECT_EQ(GetForegroundWindow(), Main()) << c.command;
        EXPECT_EQ(GetFocus(), c.focus) << c.command;
    }
}

// ---- Commands chosen while an unpacking or a load runs

TEST_F(GuiTest, ExitDuringAnUnpackingLetsItFinishAndEndsAfterTheSuccessBox)
{
    Start();
    test::ArchiveBuilder archive;
    archive.Add("z.dat", "1").Add("x\\y.dat", "2").Add("data\\one.txt", "3");
    const std::string path = WriteArchive("exit.xpac", archive);
    // Waits in the queue until the unpacking first pauses for messages. Exit merely sets the
    // terminated flag there, so the remaining entries, checked through the last file, are still
    // written.
    ChooseLater(Main(), "File", "Exit");
    bool terminatedAtBox = false;
    onBox = [&] { terminatedAtBox = Application.Terminated(); };
    Open(path);
    EXPECT_EQ(main->pReport.RowCount(), 3u);
    EXPECT_EQ(test::ReadFile(dir.Path() / "exit" / "data" / "one.txt"), "3");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "XPAC Archive Successfully Unpacked.");
    EXPECT_TRUE(terminatedAtBox);
    EXPECT_TRUE(Application.Terminated());
}

// Closing sets the flag and leaves the window alive. Code still running further up the stack can
// go on using it, and it is destroyed with its object.
TEST_F(GuiTest, TheCloseButtonOnlyAsksToEnd)
{
    Start();
    SendMessageA(Main(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(Application.Terminated());
    EXPECT_TRUE(IsWindow(Main()));
}

TEST_F(GuiTest, AboutDuringAnUnpackingHoldsItUntilClosed)
{
    Start();
    test::ArchiveBuilder archive;
    archive.Add("z.dat", "1").Add("x\\y.dat", "2").Add("data\\one.txt", "3");
    const std::string path = WriteArchive("about.xpac", archive);
    ChooseLater(Main(), "Help", "About");
    bool looked = false;
    // Queued behind the About command, so it runs inside the modal loop of that window. The
    // unpacking is then stopped in its first pause, with one row in the table.
    probe.Post([&] {
        looked = true;
        EXPECT_TRUE(IsWindowVisible(about->Handle()));
        EXPECT_FALSE(IsWindowEnabled(Main()));
        EXPECT_EQ(main->pReport.RowCount(), 1u);
        EXPECT_TRUE(std::filesystem::exists(dir.Path() / "about" / "z.dat"));
        // (The files of the next entries may be written already: the disk
        // runs a little ahead of the window.)
        EXPECT_TRUE(boxes.empty());
        about->pBtnOk.Click();
    });
    Open(path);
    EXPECT_TRUE(looked);
    EXPECT_FALSE(IsWindowVisible(about->Handle()));
    EXPECT_TRUE(IsWindowEnabled(Main()));
    EXPECT_EQ(main->pReport.RowCount(), 3u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "XPAC Archive Successfully Unpacked.");
}

// A command run in a pump (About held open, a menu held) is the user's
// time, not the cost of drawing: afterwards the window answers again at the
// next pump, however long the command took. Another thread asks the window,
// as another program would, while the work goes on pumping.
TEST_F(GuiTest, AfterACommandHeldOpenInAPumpTheWindowAnswersAgainAtOnce)
{
    Start();
    // The 15 is the interval in milliseconds between two pumps, the value that HoldBackMs gives
    // back in the next test.
    MessagePump pump(15, {});
    ChooseLater(Main(), "Help", "About");
    bool held = false;
    probe.Post([&] {
        held = IsWindowVisible(about->Handle()) != FALSE;
        Sleep(2000);  // About held open
        about->pBtnOk.Click();
    });
    pump();  // the first call always pumps: About runs in it
    ASSERT_TRUE(held);
    ASSERT_FALSE(IsWindowVisible(about->Handle()));
    // Atomic, because the other thread writes them while this one reads. answered is stored before
    // asked, so once asked is seen the answer is final.
    std::atomic<bool> asked{false};
    std::atomic<bool> answered{false};
    std::thread other([&] {
        DWORD_PTR result = 0;
        // A message from another thread is delivered when this thread next looks for messages. If
        // the pump were held back for longer than a second, the call would time out and return
        // zero.
        answered = SendMessageTimeoutA(Main(), WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) != 0;
        asked = true;
    });
    // Runs until the other thread has its result, with ten seconds as a limit. Waiting in join
    // alone would leave its message unanswered, as this thread would not be pumping.
    for (const ULONGLONG start = GetTickCount64(); !asked && GetTickCount64() - start < 10000;) {
        pump();
        Sleep(1);
    }
    other.join();
    EXPECT_TRUE(answered);
}

// Closes the menu that is open, from a timer the menu's own loop runs.
void CALLBACK EndMenuLater(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer without a window gets its number from the system and keeps repeating. Stopping it by
    // the number passed in makes it fire once.
    KillTimer(nullptr, timer);
    EndMenu();
}

// However briefly a command waited for the user in a pump (About held open,
// a menu held), its time is no cost of drawing: the next pump comes at the
// interval. (One shorter than the longest drawing once held the next pumps
// back for as long as it had lasted.)
TEST_F(GuiTest, AfterABriefCommandInAPumpThePumpsComeAtTheirInterval)
{
    Start();
    struct Case {
        const char* label;
        std::function<void()> postCommand;  // run by the next pump, for about 150 ms
    };
    const std::vector<Case> cases = {
        {"About",
         [&] {
             ChooseLater(Main(), "Help", "About");
             probe.Post([&] {
                 Sleep(150);
                 about->pBtnOk.Click();
             });
         }},
        {"the Help menu",
         [&] {
             // Opens the menu whose mnemonic is h, as Alt+H would. The menu then runs a loop of
             // its own, which also delivers the timer set next.
             PostMessageA(Main(), WM_SYSCOMMAND, SC_KEYMENU, 'h');
             SetTimer(nullptr, 0, 150, &EndMenuLater);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new pump for each case, so that nothing measured in one can affect the other.
        MessagePump pump(15, {});
        const unsigned loops = Application.NestedLoops();
        c.postCommand();
        pump();
        // A higher count shows that a modal loop really ran inside the pump. Without it, an
        // interval of 15 would prove nothing.
        ASSERT_NE(Application.NestedLoops(), loops) << "the command ran in the pump";
        EXPECT_EQ(pump.HoldBackMs(), 15u);
    }
}

TEST_F(GuiTest, ReloadBaseDuringAnUnpackingResolvesTheRestAgainstTheNewList)
{
    Start();
    test::ArchiveBuilder archive;
    archive.Add("z.dat", "1").Add("new\\name.bin", "2").Add("x\\y.dat", "3");
    const std::string path = WriteArchive("reload.xpac", archive);
    // The list changes on disk; the base learns of it only by the reload.
    test::WriteFile(listPath, "new\\name.bin\r\nx\\y.dat\r\n");
    // Runs at the first pause, after the first entry has got its name. So z.dat keeps it although
    // the new list lacks it, and new\name.bin, which the old list did not know, is resolved by the
    // new one.
    ChooseLater(Main(), "Tools", "Reload Base");
    Open(path);
    ASSERT_EQ(main->pReport.RowCount(), 3u);
    EXPECT_EQ(Row(0)[0], "z.dat");
    EXPECT_EQ(Row(1)[0], "new\\name.bin");
    EXPECT_EQ(Row(2)[0], "x\\y.dat");
    EXPECT_EQ(main->pBar.PanelText(0), "Base Records: 2");
    EXPECT_EQ(test::ReadFile(dir.Path() / "reload" / "new" / "name.bin"), "2");
}

TEST_F(GuiTest, ASecondOpenDuringAnUnpackingIsRefused)
{
    Start();
    test::ArchiveBuilder archive;
    archive.Add("z.dat", "1").Add("x\\y.dat", "2");
    const std::string path = WriteArchive("first.xpac", archive);
    ChooseLater(Main(), "File", "Open");
    Open(path);
    // The refusal is a beep, without a box or a dialog. The single dialog recorded is that of the
    // first Open, whose unpacking goes on to its normal end.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(main->pReport.RowCount(), 2u);
    EXPECT_EQ(main->Caption(), kTitle + " - [first.xpac] [2/2]");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "XPAC Archive Successfully Unpacked.");
}

TEST_F(GuiTest, OpenAndReloadDuringALoadAreRefused)
{
    Start();
    ChooseLater(Main(), "File", "Open");
    ChooseLater(Main(), "Tools", "Reload Base");
    test::WriteFile(listPath, "a\r\nb\r\nc\r\n");
    // The two commands posted above are handled when this load pauses for messages. Each is
    // refused with a beep, and the load completes with the three names of the new file.
    Choose(Main(), "Tools", "Reload Base");
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(main->pBar.PanelText(0), "Base Records: 3");
}

TEST_F(GuiTest, AFailedReloadKeepsTheCountPanel)
{
    Start();
    std::filesystem::remove(listPath);
    Choose(Main(), "Tools", "Reload Base");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Cannot open file \"", 0), 0u);
    // The panel is written after a load has succeeded, so the old count remains. After a failure
    // at start-up there is no old count, and the panel is empty.
    EXPECT_EQ(main->pBar.PanelText(0), "Base Records: 4");
}

// ---- The About window

TEST_F(GuiTest, AboutWindowGeometryTextsAndIcon)
{
    Start();
    const HWND window = about->Handle();
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(about->Caption(), "About");
    const SIZE client = ClientSize(window);
    EXPECT_EQ(client.cx, toolkit::Scale(329));
    EXPECT_EQ(client.cy, toolkit::Scale(127));
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_EQ(GetWindow(window, GW_OWNER), Main());

    EXPECT_EQ(about->pAppName.Caption(), kTitle);
    EXPECT_EQ(about->pWeb.Caption(), "Web :");
    EXPECT_EQ(about->pCopyright.Caption(), texts::kAuthorship);
    EXPECT_EQ(about->pWebSite.Caption(), texts::kForumAddress);
    EXPECT_EQ(about->pBtnOk.Text(), "OK");
    EXPECT_TRUE(IsWebAddress(about->pWebSite.Caption()));
    EXPECT_EQ(about->pWebSite.Color(), RGB(0, 0, 255));
    EXPECT_FALSE(about->pWebSite.Underline());
    EXPECT_NE(about->pIcon.Icon(), nullptr);

    // Places from the design; labels and the picture take their content's size.
    const RECT icon = ClientBounds(about->pIcon.Handle());
    EXPECT_EQ(icon.left, toolkit::Scale(16));
    EXPECT_EQ(icon.top, toolkit::Scale(21));
    // Not scaled: the control takes the size of the icon it shows, while its position comes from
    // the scaled design.
    EXPECT_EQ(icon.right - icon.left, 32);
    EXPECT_EQ(icon.bottom - icon.top, 32);
    const RECT name = ClientBounds(about->pAppName.Handle());
    EXPECT_EQ(name.left, toolkit::Scale(63));
    EXPECT_EQ(name.top, toolkit::Scale(16));
    EXPECT_EQ(ClientBounds(about->pWebSite.Handle()).left, toolkit::Scale(96));
    ExpectBounds(about->pSeparator.Handle(), 8, 88, 313, 9, "pSeparator");
    ExpectBounds(about->pBtnOk.Handle(), 248, 96, 75, 25, "pBtnOk");
    EXPECT_FALSE(GetWindowLongPtrA(about->pBtnOk.Handle(), GWL_STYLE) & BS_DEFPUSHBUTTON);
}

// The face the system really chose for a font: one that is not installed
// comes back as some other face.
std::string RealisedFace(HFONT font)
{
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    // Asks for the face of the font selected into the device context, which is the one the system
    // settled on. The font object itself would just repeat the name that was requested.
    GetTextFaceA(dc, sizeof(face), face);
    // The old font goes back before the context is released, so the caller is free to delete the
    // one it passed in.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return face;
}

// Null when no font was set and the control draws with the system font. The font test checks for
// that before it asks for the face.
HFONT ControlFont(HWND control) { return reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)); }

TEST_F(GuiTest, WindowsDrawWithTahomaAndCaptionButtonsWithMarlett)
{
    Start();
    const struct {
        const char* what;
        HFONT font;
    } fonts[] = {
        {"pMain", main->Font()},
        {"pHashString", ControlFont(main->pHashString.Handle())},
        {"pReport", ControlFont(main->pReport.Handle())},
        {"pAbout", about->Font()},
        {"pBtnOk", ControlFont(about->pBtnOk.Handle())},
        {"pAppName", about->pAppName.Font()},
        {"pCopyright", about->pCopyright.Font()},
        {"pWeb", about->pWeb.Font()},
        {"pWebSite", about->pWebSite.Font()},
    };
    for (const auto& f : fonts) {
        ASSERT_NE(f.font, nullptr) << f.what;
        EXPECT_EQ(RealisedFace(f.font), "Tahoma") << f.what;
    }
    // What the system draws around them: captions, menu and status bar in
    // their own faces, the caption buttons' symbols in Marlett.
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    // The expected face is read from the system's settings, so the check is whether it is really
    // installed, not whether it is a particular one.
    for (const LOGFONTA& logical : {metrics.lfCaptionFont, metrics.lfMenuFont, metrics.lfStatusFont}) {
        const toolkit::FontHandle font(CreateFontIndirectA(&logical));
        EXPECT_EQ(RealisedFace(font.get()), logical.lfFaceName);
    }
    // A negative height means the size of the characters without internal leading. The symbol
    // character set matters, as the mapper may otherwise prefer a text font to Marlett.
    const toolkit::FontHandle symbols(CreateFontA(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SYMBOL_CHARSET,
                                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                                  DEFAULT_PITCH | FF_DONTCARE, "Marlett"));
    EXPECT_EQ(RealisedFace(symbols.get()), "Marlett");
}

TEST_F(GuiTest, LinkIsUnderlinedOnlyUnderThePointerAndOpensWithTheShell)
{
    Start();
    const HWND link = about->pWebSite.Handle();
    SendMessageA(link, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_TRUE(about->pWebSite.Underline());
    // TRUE says that the control has set the cursor itself, which keeps the default handling from
    // putting back the cursor of the class.
    EXPECT_EQ(SendMessageA(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    // System cursors are shared, so loading the hand again gives the same handle and the two can
    // be compared.
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_HAND));
    // Sent by hand: no real pointer moves here, so the system would not report that it has left.
    SendMessageA(link, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(about->pWebSite.Underline());

    SendMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageA(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    // One press and release give exactly one call. The hook records the target and no browser is
    // started.
    EXPECT_EQ(opened, std::vector<std::string>{texts::kForumAddress});
}

// The scheme is matched whatever its case, and it has to be complete: "httpx" merely begins with a
// permitted one. Local paths and file addresses are refused, since the shell would run or open
// them.
TEST(WebAddress, OnlyHttpAndHttpsGoToTheShell)
{
    EXPECT_TRUE(IsWebAddress("https://example.org/xpac"));
    EXPECT_TRUE(IsWebAddress("HTTP://example.org"));
    EXPECT_FALSE(IsWebAddress("C:\\Windows\\system32\\calc.exe"));
    EXPECT_FALSE(IsWebAddress("file:///c:/x"));
    EXPECT_FALSE(IsWebAddress("httpx://a"));
    EXPECT_FALSE(IsWebAddress(""));
}

TEST_F(GuiTest, AboutCentresOverTheMainWindowFirstAndThenKeepsItsPlace)
{
    Start();
    const HWND window = about->Handle();
    RECT first{};
    probe.Post([&] {
        GetWindowRect(window, &first);
        // Esc leaves it open; the focus is on OK, which Enter presses.
        EXPECT_EQ(GetFocus(), about->pBtnOk.Handle());
        PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
        // Queued behind the Esc key, so this action finds the window after the key has been
        // handled. It then moves the window for the second part of the test and closes it with
        // Enter.
        probe.Post([&] {
            EXPECT_TRUE(IsWindowVisible(window));
            SetWindowPos(window, nullptr, 5, 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            PostMessageA(about->pBtnOk.Handle(), WM_KEYDOWN, VK_RETURN, 0);
        });
    });
    Choose(Main(), "Help", "About");
    // Both actions ran, so the checks inside them were made. One that was skipped would otherwise
    // go unnoticed.
    EXPECT_EQ(probe.Ran(), 2);
    EXPECT_FALSE(IsWindowVisible(window));
    RECT mainBounds;
    GetWindowRect(Main(), &mainBounds);
    const LONG width = first.right - first.left;
    const LONG height = first.bottom - first.top;
    // Centred over the main window in integer arithmetic: with its left edge at 100 and a width of
    // 681, an About window 335 wide starts at 100 + 346 / 2 = 273. A negative result is raised to
    // 0.
    EXPECT_EQ(first.left, std::max(0L, mainBounds.left + (mainBounds.right - mainBounds.left - width) / 2));
    EXPECT_EQ(first.top, std::max(0L, mainBounds.top + (mainBounds.bottom - mainBounds.top - height) / 2));

    RECT second{};
    probe.Post([&] {
        GetWindowRect(window, &second);
        SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);  // the caption's close button
    });
    // With the main window elsewhere, a second centring would give another place. Finding 5 and 7
    // again shows that the place where the user left the window is kept.
    SetWindowPos(Main(), nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Choose(Main(), "Help", "About");
    EXPECT_EQ(second.left, 5);
    EXPECT_EQ(second.top, 7);
    EXPECT_FALSE(IsWindowVisible(window));
}

// The About window's keys come from the toolkit's own keyboard handling, not
// from the dialog manager (IsDialogMessage would send IDOK for Enter, since OK
// is no default button, and IDCANCEL for Esc): Enter and Space press OK, which
// has the focus; Esc does nothing, as the window has no cancel button; Tab
// finds no other control to go to.
TEST_F(GuiTest, AboutKeysEnterAndSpacePressOkEscAndTabDoNothing)
{
    Start();
    const HWND window = about->Handle();
    const HWND ok = about->pBtnOk.Handle();
    const struct {
        const char* name;
        WPARAM key;
        bool closes;
    } cases[] = {
        {"Esc", VK_ESCAPE, false},
        {"Tab", VK_TAB, false},
        {"Enter", VK_RETURN, true},
        {"Space", VK_SPACE, true},
    };
    for (const auto& c : cases) {
        bool focusOnOk = false;
        bool openAfterKey = false;
        probe.Post([&] {
            focusOnOk = GetFocus() == ok;
            // The last parameter is a key message's usual data: a repeat count of 1 here, and on
            // release also the two top bits for "was down" and "going up". Space needs the pair,
            // because a button clicks when that key is released.
            PostMessageA(GetFocus(), WM_KEYDOWN, c.key, 1);
            PostMessageA(GetFocus(), WM_KEYUP, c.key, 0xC0000001);
            probe.Post([&] {
                openAfterKey = IsWindowVisible(window) != FALSE;
                // A key that does nothing leaves the window open, and it has to be closed here, or
                // Choose below would not return.
                if (openAfterKey) {
                    EXPECT_EQ(GetFocus(), ok) << c.name;
                    about->pBtnOk.Click();
                }
            });
        });
        Choose(Main(), "Help", "About");
        Application.ProcessMessages();  // a key that closed the window leaves the second look queued
        EXPECT_TRUE(focusOnOk) << c.name;
        EXPECT_EQ(openAfterKey, !c.closes) << c.name;
        EXPECT_FALSE(IsWindowVisible(window)) << c.name;
    }
    // Two actions for each of the four keys. A smaller number would mean that a second look was
    // left out.
    EXPECT_EQ(probe.Ran(), 8);
}

// A drawn control that records what its window hands it.
class RecordingControl : public toolkit::TGraphicControl {
public:
    // The window is created in this constructor's body, when the members exist and virtual calls
    // reach this class. Created by the base constructor, its first messages would miss
    // HandleMessage below.
    explicit RecordingControl(toolkit::TForm& form) { CreateGraphic(form, {0, 0, 10, 10}); }
    std::vector<UINT> messages;
    HWND handleAtCreate = nullptr;

protected:
    void Paint(HDC /*dc*/, const RECT& /*client*/) override {}
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back(message);
        // During WM_CREATE the call that creates the window has not returned yet, so a handle seen
        // here must have been stored by the toolkit while handling an earlier message.
        if (message == WM_CREATE)
            handleAtCreate = Handle();
        return TGraphicControl::HandleMessage(message, wParam, lParam);
    }
};

TEST_F(GuiTest, AWindowLeadsToItsObjectFromTheFirstMessageOn)
{
    Start();
    EXPECT_EQ(toolkit::TWindow::FromHandle(Main()), main.get());
    EXPECT_EQ(toolkit::TWindow::FromHandle(about->pAppName.Handle()), &about->pAppName);
    // Standard controls run the system's procedure and are found by their id.
    EXPECT_EQ(toolkit::TWindow::FromHandle(main->pHashString.Handle()), nullptr);
    EXPECT_EQ(toolkit::TWindow::FromHandle(GetDesktopWindow()), nullptr);

    RecordingControl control(*about);
    ASSERT_FALSE(control.messages.empty());
    // WM_NCCREATE is the first message a child window gets. Seeing it at the front means that
    // nothing sent before the object was attached has been lost.
    EXPECT_EQ(control.messages.front(), static_cast<UINT>(WM_NCCREATE));
    EXPECT_NE(control.handleAtCreate, nullptr);
    EXPECT_EQ(control.handleAtCreate, control.Handle());
    EXPECT_EQ(toolkit::TWindow::FromHandle(control.Handle()), &control);

    // A window that others destroy lets go of its object.
    const HWND window = control.Handle();
    // Calls the system directly and bypasses the object, as happens when a parent window takes its
    // children with it. Both directions must be cut: the object's handle and the way from the
    // handle to the object.
    DestroyWindow(window);
    EXPECT_EQ(control.Handle(), nullptr);
    EXPECT_EQ(toolkit::TWindow::FromHandle(window), nullptr);
}

// ---- The program's resources

TEST(Resources, IconVersionAndManifestOfTheProgram)
{
    const std::string program = ExeFolder() + "BRVXPACUnpacker.exe";
    // Maps the program as data, so its resources can be read without running any of its code. It
    // has to lie in the same folder as this test program.
    const HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << program;
    const HICON icon = static_cast<HICON>(LoadImageA(module, "MAINICON", IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectA(info.hbmColor, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 32);
    EXPECT_EQ(bitmap.bmHeight, 32);
    // GetIconInfo makes new bitmaps for the colours and the mask, and these belong to the caller.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    // One image of 32 x 32 at 32 bits per pixel in the icon group.
    const HRSRC group = FindResourceA(module, "MAINICON", MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    // The group starts with a header of 6 bytes, with the count in the last two. The first image's
    // record follows, with width and height in its first two bytes and the bits per pixel at its
    // offset 6. Numbers of two bytes have the low one first.
    const auto* const directory = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    EXPECT_EQ(directory[4] | directory[5] << 8, 1);        // image count
    EXPECT_EQ(directory[6], 32);                           // width
    EXPECT_EQ(directory[7], 32);                           // height
    EXPECT_EQ(directory[6 + 6] | directory[6 + 7] << 8, 32);  // bits per pixel
    const HRSRC manifest = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
    ASSERT_NE(manifest, nullptr);
    // Copied with the resource's size, because the text in the file has no terminating zero.
    const std::string manifestText(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                                   SizeofResource(module, manifest));
    EXPECT_NE(manifestText.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifestText.find("version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(manifestText.find("type=\"win32\" name=\"XpacUnpacker.BRVXPACUnpacker\" version=\"1.0.0.0\""),
              std::string::npos);
    FreeLibrary(module);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(program.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> version(size);
    ASSERT_TRUE(GetFileVersionInfoA(program.c_str(), 0, size, version.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(version.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // Each pair of values holds four 16-bit parts: zero in the high pair and one in the low pair
    // read as 0.0.0.1.
    EXPECT_EQ(fixed->dwFileVersionMS, 0u);
    EXPECT_EQ(fixed->dwFileVersionLS, 1u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0u);
    EXPECT_EQ(fixed->dwProductVersionLS, 1u);
    const auto text = [&](const char* key) {
        char* value = nullptr;
        UINT valueLength = 0;
        // The block is named by language and code page in hex: 0419 and 04E3, which is 1251. The
        // Translation entry checked below has to name the same pair, since readers use it to find
        // this block.
        const std::string query = std::string("\\StringFileInfo\\041904E3\\") + key;
        // A missing key gives a text of its own, so it differs from one that is present and empty,
        // as ProductName and LegalCopyright are expected to be.
        if (!VerQueryValueA(version.data(), query.c_str(), reinterpret_cast<void**>(&value), &valueLength))
            return std::string("<missing>");
        return std::string(value);
    };
    EXPECT_EQ(text("FileDescription"), "Brevanta 2009 XPAC Unpacker");
    EXPECT_EQ(text("FileVersion"), "0.0.0.1");
    EXPECT_EQ(text("ProductVersion"), "1.0.0.0");
    EXPECT_NE(text("CompanyName"), "<missing>");
    EXPECT_EQ(text("ProductName"), "");
    EXPECT_EQ(text("LegalCopyright"), "");
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(version.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    EXPECT_EQ(translation->language, 0x0419);
    EXPECT_EQ(translation->codePage, 1251);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Done once for all tests, before any window is made, as the main window takes its icon from
    // here. The title set next is the caption that the default failure box shows.
    Application.Initialize(BRV_MAIN_ICON_NAME);
    Application.SetTitle(texts::kApplicationTitle);
    return RUN_ALL_TESTS();
}
