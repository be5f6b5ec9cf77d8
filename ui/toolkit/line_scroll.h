#pragma once

// The vertical scroll bar of a view that scrolls by whole lines (the hex
// view's lines, the thumbnail grid's rows): its range and place, and the line
// a scroll request goes to.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace toolkit {

// The bar's int holds the count: an entry of 4 GiB has fewer lines than that.
inline void SetLineScrollBar(HWND window, std::uint64_t count, int inView, std::uint64_t top)
{
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = static_cast<int>(std::min<std::uint64_t>(count, 0x7FFFFFFF)) - 1;
    info.nPage = static_cast<UINT>(inView);
    info.nPos = static_cast<int>(top);
    SetScrollInfo(window, SB_VERT, &info, TRUE);
}

// The first line to show after the request (WM_VSCROLL's), not yet held
// within the count; nothing for a request that moves nothing.
inline std::optional<std::uint64_t> ScrolledLine(HWND window, int request, std::uint64_t top, std::uint64_t page,
                                                 std::uint64_t count)
{
    switch (request) {
    case SB_LINEUP:
        return top > 0 ? top - 1 : 0;
    case SB_LINEDOWN:
        return top + 1;
    case SB_PAGEUP:
        return top > page ? top - page : 0;
    case SB_PAGEDOWN:
        return top + page;
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return count;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(window, SB_VERT, &info);
        return static_cast<std::uint64_t>(info.nTrackPos);
    }
    default:
        return std::nullopt;
    }
}

}  // namespace toolkit
