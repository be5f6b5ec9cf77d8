#pragma once

// The entry list: the rows a folder or the whole archive shows, narrowed by
// the search, in the order a column's header chose; the cells of each row;
// and the selection, which belongs to the entries: sorted anew, the same
// entries stay selected where they now stand, and rows filled anew for
// another folder or search start with none.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "explorer_changes.h"
#include "explorer_model.h"
#include "toolkit/cell_tips.h"
#include "toolkit/views.h"

enum ListColumnIndex {
    kNameColumn,
    kHashColumn,
    kSizeColumn,
    kOffsetColumn,
    kTypeColumn,
    kStateColumn,
    kModColumn,
    kGradeColumn
};

class EntryList {
public:
    EntryList(toolkit::TVirtualList& view, explorer::ArchiveModel& model, const explorer::PendingChanges& changes);

    // The rows of the folder, search and filter; none selected.
    void Fill(std::uint32_t folder, const std::string& search, bool wholeArchive,
              const explorer::EntryFilter* filter = nullptr);
    void Clear();
    // Table order again, for another archive.
    void ForgetOrder();
    // Ascending by column, or the other way when it was so already.
    void SortBy(int column);

    std::size_t Size() const { return rows_.Size(); }
    std::uint32_t EntryAt(std::size_t row) const { return rows_[row]; }
    std::string Cell(std::size_t row, int column) const;
    // The tip over a cell: a size's exact bytes.
    std::string Tip(std::size_t row, int column) const;
    const toolkit::CellTips& Tips() const { return *tips_; }
    // The rows shown, in the order shown.
    const explorer::EntryView& Rows() const { return rows_; }

    // The entries of the selected rows, in table order.
    std::vector<std::uint32_t> SelectedEntries() const;
    // The entry of the focused row when it is selected.
    std::optional<std::uint32_t> FocusedEntry() const;
    std::uint64_t SelectedBytes() const;
    // Selects the rows that show these entries, besides those selected, and
    // focuses the first.
    void SelectEntries(const std::vector<std::uint32_t>& entries);
    // Selects the entry's row alone, focused and in view; false when no row shows it.
    bool SelectOnly(std::uint32_t entry);

    // The column widths, for the next start.
    std::vector<int> ColumnWidths() const;
    void SetColumnWidths(const std::vector<int>& widths);

    // The Grade column's text for an entry, from the names' evidence.
    std::function<std::string(std::uint32_t entry)> GradeText;

private:
    toolkit::TVirtualList& view_;
    explorer::ArchiveModel& model_;
    const explorer::PendingChanges& changes_;
    explorer::EntryView rows_;
    std::unique_ptr<toolkit::CellTips> tips_;
    int sortColumn_ = -1;
    bool ascending_ = true;
};
