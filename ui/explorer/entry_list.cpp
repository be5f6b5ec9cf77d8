/*
 * Stands between the virtual list, which knows only row numbers, and the model, which knows
 * entries by their table index. Filling and sorting change the rows held here and then tell the
 * view their count; the view's cells and tips are answered from those rows. Selection and focus
 * are turned into entries on the way out and back into rows on the way in, so they outlast a
 * change of order.
 */
#include "entry_list.h"

#include <algorithm>

#include "entry_filter.h"
#include "xpac/hash_text.h"

namespace {

// Grade is the last of the enum, so this makes 8; a column added after it has to be named here
// instead.
constexpr int kColumns = kGradeColumn + 1;
// The list's columns sort as the model's of the same place.
static_assert(static_cast<int>(explorer::Column::Mod) == kModColumn);
static_assert(static_cast<int>(explorer::Column::Grade) == kGradeColumn);

}  // namespace

EntryList::EntryList(toolkit::TVirtualList& view, explorer::ArchiveModel& model, const explorer::PendingChanges& changes)
    : view_(view), model_(model), changes_(changes)
{
    // The tips call back into this object for their text, so it must stay where it was built as
    // long as they live.
    view_.SetPathColumn(kNameColumn);
    tips_ = std::make_unique<toolkit::CellTips>(view_, [this](std::size_t row, int column) { return Tip(row, column); });
}

void EntryList::Fill(std::uint32_t folder, const std::string& search, bool wholeArchive,
                     const explorer::EntryFilter* filter)
{
    if (!model_.IsOpen()) {
        Clear();
        return;
    }
    rows_.Fill(model_, folder, search, wholeArchive, filter);
    view_.SetCount(rows_.Size());
}

void EntryList::Clear()
{
    rows_ = {};
    view_.SetCount(0);
}

// The view's count is left alone: until the next Fill or Clear, Cell and Tip answer empty for the
// rows it still counts.
void EntryList::ForgetOrder()
{
    sortColumn_ = -1;
    ascending_ = true;
    rows_ = {};
    view_.SetSortMark(-1, true);
}

void EntryList::SortBy(int column)
{
    // Read as entries before the sort, because the same row numbers stand for other entries after
    // it.
    const std::vector<std::uint32_t> selected = SelectedEntries();
    const std::optional<std::uint32_t> focused = FocusedEntry();
    // Size clicked twice sorts ascending, then descending; Name clicked next starts ascending
    // again.
    ascending_ = column == sortColumn_ ? !ascending_ : true;
    sortColumn_ = column;
    rows_.Sort(model_, static_cast<explorer::Column>(column), ascending_, [this](std::uint32_t entry) {
        return GradeText ? GradeText(entry) : std::string();
    });
    view_.SetSortMark(column, ascending_);
    view_.SetCount(rows_.Size());
    SelectEntries(selected);
    // Comes after SelectEntries, which moves the focus to the first row it selects.
    if (focused)
        view_.FocusRow(rows_.RowOf(*focused));
}

std::string EntryList::Cell(std::size_t row, int column) const
{
    if (row >= rows_.Size())
        return {};
    const std::uint32_t index = rows_[row];
    const explorer::Entry& entry = model_.At(index);
    switch (column) {
    case kNameColumn:
        return model_.Name(index);
    case kHashColumn:
        return brv::FormatHash(entry.hash);
    case kSizeColumn:
        // The exact bytes in the cell's tip; the order stays by bytes.
        return explorer::SizeText(entry.size);
    case kOffsetColumn:
        // A file not in the archive yet has no place in it.
        return model_.IsPending(index) ? std::string() : brv::FormatOffset(entry.offset);
    case kTypeColumn:
        return std::string(model_.TypeOf(index).name);
    case kStateColumn:
        // A pending change is shown in place of the state the entry has in the archive.
        if (const explorer::Change* change = changes_.Find(entry.hash))
            return std::string(explorer::ChangeText(change->kind));
        return std::string(explorer::StateText(entry.state));
    case kModColumn:
        return std::string(model_.ModOf(index));
    case kGradeColumn:
        return GradeText ? GradeText(index) : std::string();
    default:
        return {};
    }
}

std::string EntryList::Tip(std::size_t row, int column) const
{
    if (row >= rows_.Size() || column != kSizeColumn)
        return {};
    return std::to_string(model_.At(rows_[row]).size) + " bytes";
}

std::vector<std::uint32_t> EntryList::SelectedEntries() const
{
    std::vector<std::uint32_t> entries;
    for (const std::size_t row : view_.SelectedRows())
        if (row < rows_.Size())
            entries.push_back(rows_[row]);
    // The view gives its rows in the order shown; sorting the indices makes the result the same
    // whichever column orders the list.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::optional<std::uint32_t> EntryList::FocusedEntry() const
{
    const std::size_t row = view_.FocusedRow();
    // A focused row may be left with nothing selected, and then no entry counts as focused.
    if (row >= rows_.Size() || view_.SelectedCount() == 0)
        return std::nullopt;
    return rows_[row];
}

std::uint64_t EntryList::SelectedBytes() const
{
    // Summed in 64 bits, so a selection may pass 4 GB.
    std::uint64_t bytes = 0;
    for (const std::size_t row : view_.SelectedRows())
        if (row < rows_.Size())
            bytes += model_.At(rows_[row]).size;
    return bytes;
}

void EntryList::SelectEntries(const std::vector<std::uint32_t>& entries)
{
    if (entries.empty())
        return;
    // Compares the counts alone, so it relies on the entries being distinct and all among the rows
    // shown.
    if (entries.size() == rows_.Size()) {
        view_.SelectAll();
        return;
    }
    // One flag for each entry lets a single pass over the rows find them: entries 2 and 5 in rows
    // 2, 9, 5 give rows 0 and 2. The pass ends early once all are found.
    std::vector<bool> chosen(model_.Count(), false);
    for (const std::uint32_t entry : entries)
        if (entry < chosen.size())
            chosen[entry] = true;
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < rows_.Size() && rows.size() < entries.size(); ++row)
        if (chosen[rows_[row]])
            rows.push_back(row);
    if (!rows.empty())
        view_.SelectRows(rows);
}

bool EntryList::SelectOnly(std::uint32_t entry)
{
    // An entry no row shows gives a row past the end, and the selection is left as it was.
    const std::size_t row = rows_.RowOf(entry);
    if (row >= rows_.Size())
        return false;
    view_.SelectOnly(row);
    return true;
}

std::vector<int> EntryList::ColumnWidths() const
{
    std::vector<int> widths;
    for (int column = 0; column < kColumns; ++column)
        widths.push_back(view_.ColumnWidth(column));
    return widths;
}

void EntryList::SetColumnWidths(const std::vector<int>& widths)
{
    // A shorter list or a width of zero leaves those columns as they are, so widths kept from a
    // list with fewer columns still serve.
    for (int column = 0; column < kColumns && column < static_cast<int>(widths.size()); ++column)
        if (widths[static_cast<std::size_t>(column)] > 0)
            view_.SetColumnWidth(column, widths[static_cast<std::size_t>(column)]);
}
