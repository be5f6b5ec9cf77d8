#pragma once

// A grid of pictures, each with a caption below, as a file manager's large
// icons. The grid keeps no pictures: it asks for those of the cells it
// draws, and tells when the cells in view change, so that only those are
// made. One cell is chosen; the arrow keys, Page Up/Down, Home and End move
// it, Enter or a double click activates it.

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "controls.h"

namespace toolkit {

class TThumbnailGrid : public TControl {
public:
    TThumbnailGrid(TForm& form, const Bounds& bounds);

    // The square a picture is fitted into, in screen pixels.
    int PictureSize() const { return pictureSize_; }
    // Scrolls to the top; none chosen.
    void SetCount(std::size_t count);
    std::size_t Count() const { return count_; }
    // The cells in view, first and one past the last.
    std::pair<std::size_t, std::size_t> InView() const;
    // The chosen cell, or Count() when none.
    std::size_t Chosen() const { return chosen_; }
    // Chooses the cell and brings it into view, without telling OnChoose.
    void Choose(std::size_t cell);
    void ScrollToRow(std::size_t row);
    void Refresh();
    // Redraws the one cell, if in view.
    void RefreshCell(std::size_t cell);
    // Posts a message to the grid, from any thread: OnWake runs on the
    // grid's own thread when it arrives.
    void Wake() const;

    // The cell's picture (fitted into PictureSize), or nullptr to draw
    // Placeholder's text in its place.
    std::function<HBITMAP(std::size_t cell, SIZE& size)> Picture;
    std::function<std::string(std::size_t cell)> Placeholder;
    std::function<std::string(std::size_t cell)> Caption;
    // Scrolled, sized or filled anew.
    Event OnViewChange;
    // The user chose another cell.
    Event OnChoose;
    Event OnActivate;
    Event OnWake;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& area);
    RECT CellBounds(std::size_t cell) const;
    void PaintCell(HDC dc, std::size_t cell, const RECT& bounds);
    int Columns() const;
    int RowsInView() const;
    std::size_t RowCount() const;
    void UpdateScrollBar();
    void OnScroll(int request);
    void UserChooses(std::size_t cell);
    std::size_t CellAt(POINT place) const;

    std::size_t count_ = 0;
    std::size_t top_ = 0;  // the first row in view
    std::size_t chosen_ = 0;
    int pictureSize_;
    int cellWidth_;
    int cellHeight_;
};

}  // namespace toolkit
