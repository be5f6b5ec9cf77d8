#pragma once

// Tips over the cells of a report-style list: the cell under the mouse asks
// for its tip, which shows after the usual pause; a cell with no tip shows
// none. The list's own tips (a cell's whole text where it is cut) stay.

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

#include "views.h"

namespace toolkit {

class CellTips {
public:
    // The tip of a row's cell; empty for none.
    using Text = std::function<std::string(std::size_t row, int column)>;
    CellTips(TVirtualList& list, Text text);
    ~CellTips();
    CellTips(const CellTips&) = delete;
    CellTips& operator=(const CellTips&) = delete;

    HWND Tooltip() const { return tooltip_; }
    // The tip of the cell at this place in the list's client area.
    std::string TextAt(POINT place) const;

private:
    static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
    // The cell under the mouse moved: the tip asks again.
    void MouseAt(POINT place);

    TVirtualList& list_;
    Text text_;
    HWND tooltip_ = nullptr;
    std::string shown_;  // the tooltip reads it while it draws
    long long cell_ = -1;  // row and column under the mouse, as one number
    POINT mouse_{-1, -1};  // where the mouse last moved in the list
};

}  // namespace toolkit
