#include "cell_tips.h"

#include <commctrl.h>

#include "application.h"

namespace toolkit {

namespace {

constexpr UINT_PTR kSubclass = 0xCE11;
constexpr UINT_PTR kTool = 1;

// The row and column at a place, as one number; -1 off every cell.
long long CellAt(HWND list, POINT place, std::size_t& row, int& column)
{
    LVHITTESTINFO hit{};
    hit.pt = place;
    if (SendMessageA(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)) < 0 || hit.iItem < 0 ||
        (hit.flags & LVHT_ONITEM) == 0)
        return -1;
    row = static_cast<std::size_t>(hit.iItem);
    column = hit.iSubItem;
    return static_cast<long long>(hit.iItem) * 256 + hit.iSubItem;
}

}  // namespace

CellTips::CellTips(TVirtualList& list, Text text) : list_(list), text_(std::move(text))
{
    tooltip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, list.Handle(), nullptr,
                               Application.Instance(), nullptr);
    if (tooltip_ == nullptr)
        return;
    TOOLINFOA tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = list.Handle();
    tool.uId = kTool;
    // The whole list, however it is sized later.
    tool.rect = {0, 0, 32767, 32767};
    tool.lpszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    // Made after the tooltip's own, so it sees a move first.
    SetWindowSubclass(list.Handle(), ListProc, kSubclass, reinterpret_cast<DWORD_PTR>(this));
}

CellTips::~CellTips()
{
    RemoveWindowSubclass(list_.Handle(), ListProc, kSubclass);
    if (tooltip_ != nullptr)
        DestroyWindow(tooltip_);
}

std::string CellTips::TextAt(POINT place) const
{
    std::size_t row = 0;
    int column = 0;
    if (CellAt(list_.Handle(), place, row, column) < 0 || row >= list_.Count() || !text_)
        return {};
    return text_(row, column);
}

void CellTips::MouseAt(POINT place)
{
    mouse_ = place;
    std::size_t row = 0;
    int column = 0;
    const long long cell = CellAt(list_.Handle(), place, row, column);
    if (cell == cell_)
        return;
    cell_ = cell;
    // Hidden, the tip shows again after the pause, asking for its text anew.
    SendMessageA(tooltip_, TTM_POP, 0, 0);
}

LRESULT CALLBACK CellTips::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                                    DWORD_PTR self)
{
    auto& tips = *reinterpret_cast<CellTips*>(self);
    if (message == WM_MOUSEMOVE)
        tips.MouseAt({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
    if (message == WM_NOTIFY) {
        auto& header = *reinterpret_cast<NMHDR*>(lParam);
        if (header.hwndFrom == tips.tooltip_ && header.code == TTN_GETDISPINFOA) {
            auto& info = reinterpret_cast<NMTTDISPINFOA&>(header);
            // The tip asks once the mouse rests: where it last moved.
            Guarded([&] { tips.shown_ = tips.TextAt(tips.mouse_); });
            info.lpszText = tips.shown_.data();
            return 0;
        }
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace toolkit
