#pragma once

// Where the explorer's window and its panes stand: where each part goes in
// the client area, the widths of the tree and preview panes that their
// splitters drag, and, kept for the next start, the window's place, whether
// it was maximized and the list's column widths.

#include <windows.h>

#include <vector>

#include "explorer_settings.h"

class WindowLayout {
public:
    explicit WindowLayout(ExplorerSettings& settings);

    struct Parts {
        RECT tree, treeSplitter, search, wholeArchive, list, previewSplitter, play, preview;
        // The filters' row, between the search and the list.
        RECT typeFilter, stateFilter, minSize, maxSize;
    };
    // The parts in a client area whose status bar starts at statusTop. The
    // list keeps some room whatever the splitters say.
    Parts Arrange(const RECT& client, int statusTop);
    // A splitter dragged to put its left edge there, in client pixels.
    void TreeSplitterAt(int left);
    void PreviewSplitterAt(int left, int clientWidth);

    // Places the window as it was last time, where that can be seen on the
    // screens there are now; false when there is no such place.
    bool Restore(HWND window) const;
    // The show command for the first showing: maximized when it was so.
    int FirstShow(int given) const;
    std::vector<int> ColumnWidths() const;
    void Save(HWND window, const std::vector<int>& columnWidths);

private:
    ExplorerSettings& settings_;
    int treeWidth_;  // in pixels
    int previewWidth_;
};
