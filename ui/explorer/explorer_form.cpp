/*
 * The main window: it builds the controls and the parts that do the work, and joins them with
 * callbacks, so that most events are passed straight to the part concerned. Work off the window's
 * thread, the watch on edited files and the disk timer all come in through HandleMessage and are
 * handled on the window's thread. Commands are first checked against what is running now. Saving,
 * opening another archive and closing first take up files edited in other programs, so that those
 * edits count among the pending changes before anything is settled.
 */
#include "explorer_form.h"

#include <windows.h>
#include <commctrl.h>

#include <utility>

#include "explorer_texts.h"
#include "refused.h"
#include "toolkit/application.h"
#include "xpac/hash_text.h"

using toolkit::Application;

namespace {

constexpr toolkit::FormDesign kDesign{"TpExplorer", explorer_texts::kTitle, 960, 600, true,
                                      toolkit::Position::DesktopCenter, true};
// Posted to itself once shown, to open the archive named at start.
constexpr UINT kOpenStartArchive = WM_APP + 1;
// Posted by the work off the window's thread: its progress and its end.
constexpr UINT kWorkMessage = WM_APP + 16;
// Posted by the watch on the files opened in their own programs.
constexpr UINT kEditedMessage = WM_APP + 17;
// How often the window looks whether its archive changed on disk.
constexpr UINT_PTR kWatchTimer = 31;
constexpr UINT kWatchIntervalMs = 2000;

}  // namespace

// Members are built in the order the class declares them, whatever the order written here. Many
// are handed references to others, so a member moved in the class must still come after whatever
// its constructor uses.
ExplorerForm::ExplorerForm(std::string namesListPath, std::string archivePath, std::string settingsPath)
    : TForm(kDesign, nullptr),
      names_(std::move(namesListPath)),
      hashName(*this, {8, 8, 300, 21}, false),
      hashValue(*this, {314, 8, 80, 21}, true),
      goTo(*this, {400, 6, 70, 25}, explorer_texts::kGoTo),
      tree(*this, {8, 37, 200, 500}),
      search(*this, {216, 37, 300, 21}, false),
      wholeArchive(*this, {524, 37, 110, 21}, explorer_texts::kSearchWholeArchive),
      list(*this, {216, 64, 440, 470},
           {{"Name", 230}, {"Hash", 70}, {"Size", 70}, {"Offset", 70}, {"Type", 50}, {"State", 60}, {"Mod", 80},
            {"Grade", 90}}),
      thumbnails(*this, {216, 91, 440, 443}),
      typeFilter(*this, {216, 64, 106, 21}),
      stateFilter(*this, {326, 64, 106, 21}),
      minSize(*this, {436, 64, 106, 21}, false),
      maxSize(*this, {546, 64, 110, 21}, false),
      play(*this, {664, 37, 70, 23}, explorer_texts::kPlay),
      textPreview(*this, {664, 64, 288, 470}),
      hexPreview(*this, {664, 64, 288, 470}),
      imagePreview(*this, {664, 64, 288, 470}),
      treeSplitter(*this, {208, 37, 8, 500}),
      previewSplitter(*this, {656, 37, 8, 500}),
      statusBar(*this, 19, {140, 300, 440, 640}),
      menu(*this),
      startArchive_(std::move(archivePath)),
      settings_(std::move(settingsPath)),
      layout_(settings_),
      editor_(model_),
      view_({*this, tree, search, wholeArchive, list, play, textPreview, hexPreview, imagePreview, statusBar}, model_,
            editor_),
      recent_(settings_, [this](const std::string& path) { OpenArchive(path); }),
      work_(*this, kWorkMessage),
      extract_(Handle(), model_, work_),
      save_(Handle(), model_, editor_, names_, work_),
      mods_(Handle(), model_, editor_, names_, work_, save_),
      opening_(Handle(), model_, names_, view_, recent_, menu.bar, OD, work_, watch_),
      drag_(model_, scratch_, view_, work_),
      edit_(Handle(), kEditedMessage, model_, editor_, scratch_),
      naming_(Handle(), model_, names_),
      filters_(typeFilter, stateFilter, minSize, maxSize),
      listCommands_(Handle(), model_, editor_, view_, evidence_),
      evidenceCommands_(Handle(), model_, evidence_, view_, list, work_),
      hashBox_(hashName, hashValue, goTo, model_, view_, naming_, work_),
      changeCommands_(Handle(), model_, editor_, view_, work_),
      thumbnailView_(thumbnails, list, view_.Rows(), model_, editor_.Changes()),
      watch_(Handle(), kWatchTimer, kWatchIntervalMs)
{
    OD.title = explorer_texts::kOpenTitle;
    OD.filter = explorer_texts::kArchiveFilter;
    namesDialog.title = explorer_texts::kNamesListTitle;
    namesDialog.filter = explorer_texts::kNamesListFilter;
    WireControls();
    WireMenu();
    recent_.AddItemsTo(menu.recent);
    menu.Attach();
    recent_.Show(menu.bar);
    view_.Rows().SetColumnWidths(layout_.ColumnWidths());
    AcceptFiles();
    // Comes last, when the controls and the menu are wired and the column widths are set.
    RunCreate();
}

// This body runs before any member is destroyed, so the work is stopped while the model and the
// other parts it was given still exist.
ExplorerForm::~ExplorerForm() { work_.Stop(); }

void ExplorerForm::WireControls()
{
    // A drag only records the new place; FormResize then puts every part where the layout says,
    // the splitter itself included.
    treeSplitter.OnDrag = [this](int left) {
        layout_.TreeSplitterAt(left);
        FormResize();
    };
    previewSplitter.OnDrag = [this](int left) {
        // GetClientRect gives a left edge of 0, so client.right is the window's inner width.
        RECT client;
        GetClientRect(Handle(), &client);
        layout_.PreviewSplitterAt(left, client.right);
        FormResize();
    };
    treeSplitter.OnDragEnd = [this] { layout_.Save(Handle(), view_.Rows().ColumnWidths()); };
    // Takes the handler as it stands now, so it has to follow the line that sets the tree
    // splitter's.
    previewSplitter.OnDragEnd = treeSplitter.OnDragEnd;
    tree.OnSelect = [this](LPARAM folder) {
        view_.Folders().Selected(folder);
        view_.Refill();
    };
    tree.OnExpanding = [this](HTREEITEM, LPARAM folder) { view_.Folders().Expanding(folder); };
    search.OnChange = [this] { view_.Refill(); };
    wholeArchive.OnClick = [this] { view_.Refill(); };
    filters_.OnChange = [this] { FiltersChanged(); };
    view_.OnFilterCleared = [this] { filters_.Clear(); };
    list.CellText = [this](std::size_t row, int column) { return view_.Rows().Cell(row, column); };
    list.OnColumnClick = [this](int column) { view_.Rows().SortBy(column); };
    list.OnSelectionChange = [this] { view_.SelectionChanged(); };
    // Enter or a double click on a row: the entry in its own program.
    list.OnActivate = [this] {
        // Without a focused row that is also selected, Enter does nothing, and no beep sounds.
        if (const auto entry = view_.Rows().FocusedEntry())
            OpenWithDefaultProgram(*entry);
    };
    list.OnBeginDrag = [this] { drag_.Start(drag_.Rows(view_.Rows().SelectedEntries(), view_.ChosenFolderPath())); };
    tree.OnBeginDrag = [this](HTREEITEM, LPARAM folder) { drag_.Start(drag_.Folder(static_cast<std::uint32_t>(folder))); };
    naming_.OnNamed = [this](std::uint32_t entry) { Named(entry); };
    // Has to follow the setting of list.OnActivate, whose handler it takes over.
    thumbnails.OnActivate = list.OnActivate;
    // The thumbnails draw from the same rows as the list, so they are told whenever the list's
    // count changes.
    list.OnCountChange = [this] { thumbnailView_.RowsChanged(); };
    play.OnClick = [this] { view_.Preview().Play(); };
    editor_.OnChanged = [this](bool additionsChanged) { view_.ShowChanges(additionsChanged); };
    work_.OnProgress = [this](Job job, LPARAM figure) { opening_.Progress(job, figure); };
    opening_.OnNamesTaken = [this](GradedNames& graded) { evidenceCommands_.Take(graded); };
    // The types the list shows were not told while the archive was the unpacking's.
    extract_.OnEnded = [this] { list.Refresh(); };
    save_.OnWritten = [this](WrittenArchive& written) { opening_.ShowWritten(written); };
    // Dropped changes may have included pending additions, which have rows of their own, so this
    // is shown as a change of the additions too.
    save_.OnDropped = [this] { view_.ShowChanges(true); };
    mods_.OnWritten = [this](WrittenArchive& written) { opening_.ShowWritten(written); };
}

void ExplorerForm::WireMenu()
{
    menu.open.SetOnClick([this] { OpenClick(); });
    menu.addNames.SetOnClick([this] { AddNamesClick(); });
    menu.save.SetOnClick([this] {
        // Has to come before the test below: an entry just saved in its own program may be the
        // only change, and without this look Save would find nothing to do.
        CheckEditedFiles();
        if (!Changes().Empty())
            SaveChanges();
    });
    save_.Wire(menu);
    extract_.Wire(menu, view_);
    // Exit goes through CloseQuery, so pending changes and a running write are dealt with before
    // the window closes.
    menu.exit.SetOnClick([this] { CloseQuery(); });
    menu.find.SetOnClick([this] {
        search.SetFocus();
        // The range 0 to -1 selects the whole text, so that typing replaces the last search.
        SendMessageA(search.Handle(), EM_SETSEL, 0, -1);
    });
    menu.selectAll.SetOnClick([this] { list.SelectAll(); });
    menu.copyNames.SetOnClick([this] { CopySelection(false); });
    menu.copyHashes.SetOnClick([this] { CopySelection(true); });
    changeCommands_.Wire(menu);
    menu.openWith.SetOnClick([this] {
        if (const auto entry = OneSelected())
            OpenWithDefaultProgram(*entry);
        else
            Application.Beep();
    });
    menu.nameEntry.SetOnClick([this] {
        const auto entry = OneSelected();
        // The entry is tested before it is dereferenced; with no row or several selected, the
        // command is refused.
        if (!Refused(!Busy() && entry && naming_.CanName(*entry)))
            naming_.Ask(*entry);
    });
    opening_.Wire(menu);
    mods_.Wire(menu);
    listCommands_.Wire(menu);
    thumbnailView_.Wire(menu);
    evidenceCommands_.Wire(menu);
    evidenceCommands_.OnRecorded = [this] { ReloadNames(); };
}

void ExplorerForm::FormCreate()
{
    SetCaption(explorer_texts::kTitle);
    if (layout_.Restore(Handle()))
        KeepPlace();
    FormResize();
    view_.ShowStatus();
    // Posted rather than called, so the archive is opened from the message loop, after this method
    // has returned and the loading of the names has been asked for.
    if (!startArchive_.empty())
        PostMessageA(Handle(), kOpenStartArchive, 0, 0);
    // A list that fails to load is shown in a box once it has, and the
    // window goes on without names.
    opening_.LoadNames(names_.Reloaded());
}

LRESULT ExplorerForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kOpenStartArchive) {
        toolkit::Guarded([this] { OpenArchive(startArchive_); });
        return 0;
    }
    // The work only posts from its own thread; its figures and results are taken here, on the
    // window's thread, where controls and model can be used.
    if (message == kWorkMessage) {
        toolkit::Guarded([this, wParam, lParam] { work_.Take(wParam, lParam); });
        return 0;
    }
    // A program that saved an entry opened in it is left for this window.
    if (message == kEditedMessage || (message == WM_ACTIVATEAPP && wParam != FALSE))
        toolkit::Guarded([this] { CheckEditedFiles(); });
    // The watch's message ends here, while WM_ACTIVATEAPP goes on to the form, which may have its
    // own use for it.
    if (message == kEditedMessage)
        return 0;
    if (watch_.IsTimer(message, wParam)) {
        toolkit::Guarded([this] { CheckArchiveOnDisk(); });
        return 0;
    }
    return TForm::HandleMessage(message, wParam, lParam);
}

void ExplorerForm::FormResize()
{
    RECT client;
    GetClientRect(Handle(), &client);
    const WindowLayout::Parts parts = layout_.Arrange(client, statusBar.ScreenBounds().top);
    tree.Place(parts.tree);
    treeSplitter.Place(parts.treeSplitter);
    search.Place(parts.search);
    wholeArchive.Place(parts.wholeArchive);
    typeFilter.Place(parts.typeFilter);
    stateFilter.Place(parts.stateFilter);
    minSize.Place(parts.minSize);
    maxSize.Place(parts.maxSize);
    list.Place(parts.list);
    // The thumbnails get the list's own rectangle, so changing between the two needs no new
    // layout.
    thumbnails.Place(parts.list);
    previewSplitter.Place(parts.previewSplitter);
    view_.Preview().Place(parts.play, parts.preview);
}

void ExplorerForm::CloseQuery()
{
    // A write runs to its end: stopped halfway it would leave nothing better.
    if (Refused(CanOpen()))
        return;
    // Edits saved in other programs become pending changes first, so that Settle deals with them
    // too.
    CheckEditedFiles();
    // Stopping the work, saving the layout and closing are handed to Settle rather than run after
    // it, so a close that is not to go on leaves all three undone.
    save_.Settle([this] {
        work_.Stop();
        layout_.Save(Handle(), view_.Rows().ColumnWidths());
        TForm::CloseQuery();
    });
}

void ExplorerForm::MenuOpening()
{
    MenuState state;
    state.open = model_.IsOpen();
    state.busy = Busy();
    state.canOpen = CanOpen();
    state.editable = CanEdit();
    state.changes = !Changes().Empty();
    state.canUndo = Changes().CanUndo();
    state.chosen = !ChosenEntries().empty();
    state.oneRow = list.SelectedCount() == 1;
    mods_.TellState(state);
    // OneSelected is tested before it is dereferenced, since a count of one row in the view need
    // not give an entry.
    state.oneUnknown = state.oneRow && OneSelected() && naming_.CanName(*OneSelected());
    evidenceCommands_.TellState(state);
    state.focused = view_.Rows().FocusedEntry().has_value();
    // Comes last, once each part has added its share to the state.
    menu.Grey(state);
}

// ---- The names

void ExplorerForm::AddNamesClick()
{
    // The refusal comes before the dialog, so nobody picks a file for a command that cannot run.
    if (!Refused(!Busy()) && namesDialog.Execute(Handle()))
        AddNamesList(namesDialog.fileName);
}

// ---- Opening

void ExplorerForm::OpenClick()
{
    // Only an empty folder is filled in; one already set stays.
    if (OD.initialDir.empty())
        OD.initialDir = Application.ExeFolder();
    if (OD.Execute(Handle()))
        OpenArchive(OD.fileName);
}

void ExplorerForm::OpenArchive(const std::string& path)
{
    // Has to happen while the present archive is still the model's: EditInPlace::Check passes over
    // files opened from any other archive, so after the switch these edits would not be taken.
    CheckEditedFiles();
    // The path is captured by value, so it stays good even if Settle calls back after the caller's
    // string is gone.
    if (!Refused(CanOpen()))
        save_.Settle([this, path] { opening_.Open(path); });
}

// Run by the timer every 2000 ms, and told whether changes are pending, since reading the archive
// anew would concern them.
void ExplorerForm::CheckArchiveOnDisk() { opening_.CheckOnDisk(!Changes().Empty()); }

// ---- The list's filters

void ExplorerForm::FiltersChanged()
{
    view_.SetFilter(filters_.Choice());
    // The notice is cleared only when it is the one about the size, so correcting a size does not
    // wipe another message.
    if (filters_.SizeTypo())
        view_.SetNotice(explorer_texts::kSizeTypo);
    else if (view_.Notice() == explorer_texts::kSizeTypo)
        view_.SetNotice({});
}

std::vector<std::uint32_t> ExplorerForm::ChosenEntries() const { return view_.ChosenEntries(); }

void ExplorerForm::CopySelection(bool hashes)
{
    std::string text;
    // Each line ends in CR LF, the last one too: names a and b give "a\r\nb\r\n". With nothing
    // chosen the text stays empty, the clipboard is not touched and a beep sounds.
    for (const std::uint32_t index : ChosenEntries())
        text += (hashes ? brv::FormatHash(model_.At(index).hash) : model_.Name(index)) + "\r\n";
    if (text.empty() || !toolkit::CopyToClipboard(Handle(), text))
        Application.Beep();
}

// ---- Changing the archive

void ExplorerForm::Extract(const std::vector<std::uint32_t>& entries, const std::string& folder,
                           const std::string& dropFolder)
{
    if (!Refused(!Busy() && model_.IsOpen()))
        extract_.Extract(entries, folder, dropFolder);
}

bool ExplorerForm::SaveChanges(const std::string& outputPath)
{
    // For the Save item this is a second look; files already taken then match their stamps, so no
    // change is made twice.
    CheckEditedFiles();
    return save_.Save(outputPath);
}

void ExplorerForm::FilesDroppedAt(const std::vector<std::string>& paths, POINT place)
{
    // This window's own rows let go over it: no archive to open, no files to add.
    if (drag_.Own(paths))
        return;
    // Onto a folder of the tree: added there. Anywhere else: opened.
    TVHITTESTINFO hit{};
    hit.pt = place;
    // The place comes in the form's client coordinates, while the tree tests hits in its own.
    MapWindowPoints(Handle(), tree.Handle(), &hit.pt, 1);
    const HTREEITEM item = model_.IsOpen() ? TreeView_HitTest(tree.Handle(), &hit) : nullptr;
    // The hit test also names an item for a point beside it, such as its indent or the space to
    // its right; TVHT_ONITEM accepts only the icon, the label and the state image.
    if (item == nullptr || (hit.flags & TVHT_ONITEM) == 0) {
        FilesDropped(paths);
        return;
    }
    AddFiles(explorer::DroppedFiles(paths, model_.Folders()[view_.Folders().FolderOf(item)].path));
}

void ExplorerForm::FilesDropped(const std::vector<std::string>& paths)
{
    // Only the first path is opened. The window's own rows are tested here again, since a drop can
    // reach this method without FilesDroppedAt.
    if (!paths.empty() && !drag_.Own(paths))
        OpenArchive(paths.front());
}

// ---- Keys, drops and the context menu

bool ExplorerForm::ShortCut(const MSG& message)
{
    // The high bit tells that the key is down, as of the message being handled.
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const HWND focus = GetFocus();
    const bool inEdit = focus == search.Handle() || focus == hashName.Handle() || focus == hashValue.Handle() ||
                        focus == minSize.Handle() || focus == maxSize.Handle();
    // Alt+Enter arrives as WM_SYSKEYDOWN, so it has to be caught before other messages are turned
    // away below.
    if (message.message == WM_SYSKEYDOWN && message.wParam == VK_RETURN) {
        menu.properties.Click();
        return true;
    }
    if (message.message != WM_KEYDOWN)
        return false;
    if (view_.Preview().ShortCut(message.wParam, control))
        return true;
    if (menu.ClickShortcut(control, message.wParam))
        return true;
    // A waiting archive goes first: with one waiting behind running work, the first Escape drops
    // it and the next one cancels the work, if it can be cancelled.
    if (!control && message.wParam == VK_ESCAPE && (work_.CanCancel() || opening_.Waiting())) {
        if (opening_.Waiting())
            opening_.DropWaiting();
        else
            work_.Cancel();
        return true;
    }
    // Stands above the return for text boxes, because the name box is one of them and Enter there
    // means Go To.
    if (!control && message.wParam == VK_RETURN && focus == hashName.Handle()) {
        GoToHash();
        return true;
    }
    // From here on the keys act on entries and folders; in a text box Delete, Backspace and Ctrl+C
    // must go on editing the text.
    if (inEdit)
        return false;
    if (control && message.wParam == 'A' && focus == list.Handle()) {
        list.SelectAll();
        return true;
    }
    if (control && message.wParam == 'C' && (focus == list.Handle() || focus == thumbnails.Handle())) {
        CopySelection(false);
        return true;
    }
    // In a text box these keys are the box's own.
    if (control && message.wParam == 'Z') {
        menu.undo.Click();
        return true;
    }
    if (!control && message.wParam == VK_DELETE &&
        (focus == list.Handle() || focus == tree.Handle() || focus == thumbnails.Handle())) {
        menu.remove.Click();
        return true;
    }
    if (!control && message.wParam == VK_BACK) {
        view_.Folders().ChooseParent();
        return true;
    }
    if (!control && message.wParam == VK_RETURN && focus == tree.Handle()) {
        // Enter in the tree moves on to the list, where Enter then opens the focused entry.
        list.SetFocus();
        return true;
    }
    return false;
}

void ExplorerForm::ContextPopup(HWND control, POINT place)
{
    if (control != list.Handle() && control != tree.Handle() && control != thumbnails.Handle())
        return;
    // Windows gives -1, -1 when the menu was asked for from the keyboard; it then opens 20 pixels
    // inside the list's top left corner.
    if (place.x == -1 && place.y == -1) {
        const RECT bounds = list.ScreenBounds();
        place = {bounds.left + 20, bounds.top + 20};
        ClientToScreen(Handle(), &place);
    }
    // The popup shows the main menu's own items, so their state has to be brought up to date
    // first.
    MenuOpening();
    toolkit::ShowPopupMenu(Handle(),
                           {&menu.extract, &menu.copyNames, &menu.copyHashes, &menu.replace, &menu.remove,
                            &menu.openWith, &menu.nameEntry},
                           place, &menu.bar);
}

// ---- Drag out, edit in place, name in place

std::optional<std::uint32_t> ExplorerForm::OneSelected() const
{
    const std::vector<std::uint32_t> entries = view_.Rows().SelectedEntries();
    // Several selected rows give nothing rather than the first, so a command for one entry never
    // picks among them.
    return entries.size() == 1 ? std::optional<std::uint32_t>(entries.front()) : std::nullopt;
}

std::shared_ptr<toolkit::DraggedFiles> ExplorerForm::RowsDrag()
{
    return drag_.Rows(view_.Rows().SelectedEntries(), view_.ChosenFolderPath());
}

std::shared_ptr<toolkit::DraggedFiles> ExplorerForm::FolderDrag(std::uint32_t folder) { return drag_.Folder(folder); }

void ExplorerForm::OpenWithDefaultProgram(std::uint32_t entry)
{
    // A refusal ends the test before Open is called; the beep below is for an entry Open turns
    // down, such as a pending addition.
    if (!Refused(!Busy() && entry < model_.Count()) && !edit_.Open(entry))
        Application.Beep();
}

std::string ExplorerForm::GiveName(std::uint32_t entry, const std::string& typed)
{
    // The caller gets a text to show instead of the naming being tried while work runs or for an
    // entry that cannot be named.
    if (Refused(!Busy() && naming_.CanName(entry)))
        return explorer_texts::kNameEntryTitle + std::string(" cannot run now");
    return naming_.Give(entry, typed);
}

// Shown at once in its folder; the lists are read again, so what is written
// or opened from now on knows the name too.
void ExplorerForm::Named(std::uint32_t entry)
{
    // The rows are brought up to date before the entry is shown, so that it is looked for where
    // its new name puts it. The notice follows, and the reading of the lists is started last.
    view_.ShowChanges(true);
    view_.ShowEntry(entry);
    view_.SetNotice("Named " + model_.Name(entry) + " in " + names_.MainPath());
    opening_.LoadNames(names_.Reloaded());
}
