#pragma once

// View > Thumbnails: the rows of the list as a file manager's large icons,
// in the list's order, the pictures made off the window's thread and only
// for the cells in view; every other entry shows its type. Choosing a cell
// selects its row, so the preview and every command of the list take it.
// View > Details shows the list again.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "entry_list.h"
#include "explorer_changes.h"
#include "explorer_menu.h"
#include "explorer_model.h"
#include "thumbnail_maker.h"
#include "toolkit/thumbnail_grid.h"
#include "toolkit/views.h"

class ThumbnailView {
public:
    ThumbnailView(toolkit::TThumbnailGrid& grid, toolkit::TVirtualList& list, const EntryList& rows,
                  explorer::ArchiveModel& model, const explorer::PendingChanges& changes);

    // View > Details and Thumbnails.
    void Wire(ExplorerMenu& menu);
    // The grid in the list's place, or the list again.
    void Show(bool shown);
    bool Shown() const { return shown_; }
    // The list's rows anew: the grid shows them.
    void RowsChanged();
    // Pictures of the cells in view not made yet; none while the list shows.
    std::size_t Waiting() const;

private:
    struct BitmapDeleter {
        void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
    };
    struct Thumbnail {
        std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter> bitmap;  // none: no picture
        SIZE size{};
    };
    // Asks for the pictures in view that are not made.
    void ViewChanged();
    // Takes the pictures made and draws them.
    void Woken();
    bool IsPicture(std::uint32_t entry);
    std::uint64_t KeyOf(std::uint32_t entry) const;
    HBITMAP PictureOf(std::size_t cell, SIZE& size);
    std::string Placeholder(std::size_t cell);
    std::string Caption(std::size_t cell) const;
    // Drops the pictures out of view once there are many.
    void Forget();

    toolkit::TThumbnailGrid& grid_;
    toolkit::TVirtualList& list_;
    const EntryList& rows_;
    explorer::ArchiveModel& model_;
    const explorer::PendingChanges& changes_;
    bool shown_ = false;
    std::unordered_map<std::uint64_t, Thumbnail> made_;
    ThumbnailMaker maker_;
};
