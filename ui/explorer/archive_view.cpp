/*
 * Exchanges the model in place and brings tree, rows, preview, status bar and caption into line
 * with it. A model comes in through ShowOther or ShowAgain, which empty rows and preview first, as
 * these refer to entries by number. The tree is filled before the rows, since Refill takes them
 * from its chosen folder, the search and the filters. refillHeld_ mutes refills that the controls'
 * own notices would start meanwhile.
 */
#include "archive_view.h"

#include <algorithm>
#include <utility>

#include "common/file_part.h"
#include "explorer_texts.h"

namespace {

std::string Share(std::size_t part, std::size_t whole)
{
    // Whole percents, rounded down: 2 of 3 shows 66%, and 999 of 1000 still 99%. With no entries
    // there is nothing to divide by.
    return whole == 0 ? std::string("0%") : std::to_string(part * 100 / whole) + "%";
}

}  // namespace

ArchiveView::ArchiveView(const Parts& parts, explorer::ArchiveModel& model, ChangeEditor& editor)
    : parts_(parts),
      model_(model),
      editor_(editor),
      folders_(parts.tree, model),
      rows_(parts.list, model, editor.Changes()),
      preview_(parts.form, parts.play, parts.text, parts.hex, parts.image, model)
{
}

void ArchiveView::ShowOther(explorer::ArchiveModel model)
{
    rows_.ForgetOrder();
    // Clearing the search can bring a notice that refills the list, here still from the archive
    // about to go.
    refillHeld_ = true;
    parts_.search.SetText("");
    refillHeld_ = false;
    rows_.Clear();
    preview_.Clear();
    model_ = std::move(model);
    editor_.Reset();
    FillTree(explorer::kRootFolder);
    Refill();
    ShowCaption();
}

void ArchiveView::ShowAgain(explorer::ArchiveModel model, bool keepSelection, bool changesKept)
{
    // The folder is remembered by path, as its number may differ in the new model. The selection
    // is remembered by entry number, so keepSelection suits only a model with the same entries in
    // the same order.
    const std::string folder = ChosenFolderPath();
    const std::vector<std::uint32_t> selected = rows_.SelectedEntries();
    rows_.Clear();
    preview_.Clear();
    model_ = std::move(model);
    if (changesKept)
        ShowPendingInModel();
    else
        editor_.Reset();
    FillTree(model_.FindFolder(folder));
    Refill();
    ShowCaption();
    if (keepSelection)
        rows_.SelectEntries(selected);
}

void ArchiveView::ShowPendingInModel()
{
    model_.ShowPending(editor_.Changes().Additions(), editor_.Changes().Replacements());
}

void ArchiveView::ShowChanges(bool additionsChanged)
{
    ShowCaption();
    preview_.Clear();
    // A change may move a row into the state filtered or out of it.
    if (!additionsChanged && filter_.state == explorer::StateChoice::Any) {
        // The additions are the same, so entry numbers still hold and the rows can stay.
        // SelectionChanged then brings back the preview cleared above.
        ShowPendingInModel();
        parts_.list.Refresh();
        SelectionChanged();
        return;
    }
    // Additions coming or going can shift entry numbers, so the selection is carried over by hash,
    // read before the model changes. An entry selected as number 12 is found again when it has
    // become 11.
    std::vector<std::uint32_t> hashes;
    for (const std::uint32_t entry : rows_.SelectedEntries())
        hashes.push_back(model_.At(entry).hash);
    const std::string folder = ChosenFolderPath();
    rows_.Clear();
    ShowPendingInModel();
    FillTree(model_.FindFolder(folder));
    Refill();
    std::sort(hashes.begin(), hashes.end());
    std::vector<std::uint32_t> selected;
    for (std::size_t entry = 0; entry < model_.Count(); ++entry)
        if (std::binary_search(hashes.begin(), hashes.end(), model_.At(entry).hash))
            selected.push_back(static_cast<std::uint32_t>(entry));
    rows_.SelectEntries(selected);
    ShowStatus();
}

// The tree tells its selection as it is made, which would fill the list
// (a pass over every entry) before the caller fills it once more.
void ArchiveView::FillTree(std::uint32_t folder)
{
    refillHeld_ = true;
    folders_.Fill(folder);
    refillHeld_ = false;
}

void ArchiveView::Refill()
{
    if (refillHeld_)
        return;
    // Built for each fill, so that it judges entries by the changes pending now.
    const explorer::EntryFilter filter(filter_, editor_.Changes());
    rows_.Fill(folders_.Chosen(), parts_.search.Text(), parts_.wholeArchive.Checked(), &filter);
    ShowStatus();
}

void ArchiveView::SetFilter(explorer::FilterChoice choice)
{
    filter_ = std::move(choice);
    Refill();
}

void ArchiveView::SelectionChanged()
{
    if (const auto entry = rows_.FocusedEntry())
        preview_.Show(*entry);
    else
        preview_.Clear();
    ShowStatus();
}

void ArchiveView::ShowEntry(std::uint32_t entry)
{
    parts_.search.SetText("");
    folders_.Choose(model_.At(entry).folder);
    Refill();
    // The filters are let go only when the row could not be selected and they do hide something;
    // filters that let the entry through stay. OnFilterCleared comes after the refill, when
    // filter_ is already empty.
    if (!rows_.SelectOnly(entry) && !explorer::EntryFilter(filter_, editor_.Changes()).KeepsAll()) {
        filter_ = {};
        Refill();
        rows_.SelectOnly(entry);
        if (OnFilterCleared)
            OnFilterCleared();
    }
    parts_.list.SetFocus();
    ShowStatus();
}

std::string ArchiveView::ChosenFolderPath() const
{
    return model_.IsOpen() ? model_.Folders()[folders_.Chosen()].path : std::string();
}

std::vector<std::uint32_t> ArchiveView::ChosenEntries() const
{
    std::vector<std::uint32_t> entries;
    if (!model_.IsOpen())
        return entries;
    // Goes through the whole model, not the list: entries hidden by the search or the filters are
    // taken too.
    if (GetFocus() == parts_.tree.Handle()) {
        for (std::size_t index = 0; index < model_.Count(); ++index)
            if (model_.IsInFolder(index, folders_.Chosen()))
                entries.push_back(static_cast<std::uint32_t>(index));
        return entries;
    }
    return rows_.SelectedEntries();
}

void ArchiveView::SetWork(std::string text, std::string state)
{
    workText_ = std::move(text);
    workState_ = std::move(state);
    ShowStatus();
}

void ArchiveView::SetWorkState(std::string state)
{
    workState_ = std::move(state);
    ShowStatus();
}

void ArchiveView::SetNotice(std::string notice)
{
    notice_ = std::move(notice);
    ShowStatus();
}

void ArchiveView::ShowStatus()
{
    toolkit::TStatusBar& bar = parts_.statusBar;
    bar.SetPanelText(0, std::to_string(model_.Count()) + " entries");
    bar.SetPanelText(1, std::to_string(model_.NamedCount()) + " named (" + Share(model_.NamedCount(), model_.Count()) + ")");
    bar.SetPanelText(2, std::to_string(rows_.Size()) + " shown");
    bar.SetPanelText(3, std::to_string(parts_.list.SelectedCount()) + " selected, " +
                            std::to_string(rows_.SelectedBytes()) + " bytes");
    // The work's state shows only behind a work text. A notice set while work runs is kept and
    // appears once that text is emptied.
    bar.SetPanelText(4, !workText_.empty() ? workText_ + workState_ : !notice_.empty() ? notice_ : model_.ReadError());
}

void ArchiveView::ShowCaption()
{
    const std::string& path = model_.Path();
    if (path.empty()) {
        parts_.form.SetCaption(explorer_texts::kTitle);
        return;
    }
    parts_.form.SetCaption(std::string(explorer_texts::kTitle) + " - [" + FilePart(path) +
                           (editor_.Changes().Empty() ? "" : "*") + "]");
}
