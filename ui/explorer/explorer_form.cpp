#include "explorer_form.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <utility>

#include "brv_hash.h"
#include "explorer_texts.h"
#include "extract_dialog.h"
#include "extract_progress.h"
#include "picture.h"
#include "toolkit/application.h"
#include "xpac/hash_text.h"
#include "xpac/system_files.h"
#include "xpac/unpack.h"
#include "xpac/xpac_error.h"

using toolkit::Application;

namespace {

constexpr toolkit::FormDesign kDesign{"TpExplorer", explorer_texts::kTitle, 960, 600, true,
                                      toolkit::Position::DesktopCenter, true};
// Posted to itself once shown, to open the archive named at start.
constexpr UINT kOpenStartArchive = WM_APP + 1;
// Posted by the work off the window's thread: its progress and its end.
constexpr UINT kWorkMessage = WM_APP + 16;
// A text preview shows the first mebibyte; the hex view shows everything.
constexpr std::size_t kTextPreviewBytes = 1 << 20;

enum ListColumnIndex { kNameColumn, kHashColumn, kSizeColumn, kOffsetColumn, kTypeColumn, kStateColumn };

// Pictures are decoded whole: larger ones show as hex.
constexpr std::size_t kPicturePreviewBytes = 64 << 20;
constexpr std::size_t kSoundBytes = 64 << 20;
constexpr std::uint32_t kNothingPreviewed = 0xFFFFFFFFu;

bool IsTextType(std::string_view type) { return type == "text" || type == "xml" || type == "json"; }

bool IsPictureType(std::string_view type)
{
    for (const std::string_view picture : {"bmp", "png", "jpeg", "gif", "tiff", "ico", "dds", "ppm"})
        if (type == picture)
            return true;
    return false;
}

std::string Share(std::size_t part, std::size_t whole)
{
    return whole == 0 ? std::string("0%") : std::to_string(part * 100 / whole) + "%";
}

}  // namespace

ExplorerForm::ExplorerForm(std::string namesListPath, std::string archivePath, std::string settingsPath)
    : TForm(kDesign, nullptr),
      hashName(*this, {8, 8, 300, 21}, false),
      hashValue(*this, {314, 8, 80, 21}, true),
      goTo(*this, {400, 6, 70, 25}, explorer_texts::kGoTo),
      tree(*this, {8, 37, 200, 500}),
      search(*this, {216, 37, 300, 21}, false),
      wholeArchive(*this, {524, 37, 110, 21}, explorer_texts::kSearchWholeArchive),
      list(*this, {216, 64, 440, 470},
           {{"Name", 230}, {"Hash", 70}, {"Size", 70}, {"Offset", 70}, {"Type", 50}, {"State", 60}}),
      play(*this, {664, 37, 70, 23}, explorer_texts::kPlay),
      textPreview(*this, {664, 64, 288, 470}),
      hexPreview(*this, {664, 64, 288, 470}),
      imagePreview(*this, {664, 64, 288, 470}),
      treeSplitter(*this, {208, 37, 8, 500}),
      previewSplitter(*this, {656, 37, 8, 500}),
      statusBar(*this, 19, {140, 300, 440, 640}),
      menu(*this),
      fileMenu("File"),
      openItem("Open...\tCtrl+O", [this] { OpenClick(); }),
      addNamesItem("Add Names List...", [this] { AddNamesClick(); }),
      recentMenu("Recent Files"),
      separator1(toolkit::kSeparator),
      extractItem("Extract Selected...\tCtrl+E", [this] { ExtractClick(); }),
      extractAllItem("Extract All", [this] { ExtractAllClick(); }),
      separator2(toolkit::kSeparator),
      exitItem("Exit\tAlt+F4", [this] {
          if (SettleChanges())
              Application.Terminate();
      }),
      editMenu("Edit"),
      findItem("Find\tCtrl+F", [this] { search.SetFocus(); SendMessageA(search.Handle(), EM_SETSEL, 0, -1); }),
      selectAllItem("Select All\tCtrl+A", [this] { list.SelectAll(); }),
      copyNamesItem("Copy Names\tCtrl+C", [this] { CopySelection(false); }),
      copyHashesItem("Copy Hashes", [this] { CopySelection(true); }),
      toolsMenu("Tools"),
      reloadNamesItem("Reload Names\tF5", [this] { ReloadNames(); }),
      namesListPath_(std::move(namesListPath)),
      startArchive_(std::move(archivePath)),
      settings_(std::move(settingsPath)),
      treeWidth_(settings_.Number("TreeWidth", toolkit::Scale(200))),
      previewWidth_(settings_.Number("PreviewWidth", toolkit::Scale(300))),
      job_(Handle(), kWorkMessage)
{
    for (std::size_t i = 0; i < kMaxRecentFiles; ++i)
        recentItems.push_back(std::make_unique<toolkit::TMenuItem>(std::to_string(i + 1), [this, i] {
            if (i < recentFiles_.size())
                OpenArchive(recentFiles_[i]);
        }));
    treeSplitter.OnDrag = [this](int left) {
        treeWidth_ = left - toolkit::Scale(8);
        FormResize();
    };
    previewSplitter.OnDrag = [this](int left) {
        RECT client;
        GetClientRect(Handle(), &client);
        previewWidth_ = client.right - left - toolkit::Scale(16);
        FormResize();
    };
    treeSplitter.OnDragEnd = [this] { SaveLayout(); };
    previewSplitter.OnDragEnd = [this] { SaveLayout(); };
    OD.title = explorer_texts::kOpenTitle;
    OD.filter = explorer_texts::kArchiveFilter;
    namesDialog.title = explorer_texts::kNamesListTitle;
    namesDialog.filter = explorer_texts::kNamesListFilter;
    hashName.OnChange = [this] {
        const std::string text = hashName.Text();
        hashValue.SetText(text.empty() ? std::string() : brv::FormatHash(brv_hash(text.c_str())));
    };
    goTo.OnClick = [this] { GoToHash(); };
    tree.OnSelect = [this](LPARAM folder) { ShowFolder(static_cast<std::uint32_t>(folder)); };
    tree.OnExpanding = [this](HTREEITEM, LPARAM folder) {
        if (static_cast<std::size_t>(folder) < folderItems_.size())
            AddTreeChildren(static_cast<std::uint32_t>(folder));
    };
    search.OnChange = [this] { Refill(); };
    wholeArchive.OnClick = [this] { Refill(); };
    list.CellText = [this](std::size_t row, int column) { return Cell(row, column); };
    list.OnColumnClick = [this](int column) { SortBy(column); };
    list.OnSelectionChange = [this] {
        ShowPreview();
        ShowStatus();
    };
    play.OnClick = [this] { PlayPreviewedSound(); };
    ShowPreviewKind(PreviewKind::Text);
    BuildMenu();
    AcceptFiles();
    RunCreate();
}

ExplorerForm::~ExplorerForm()
{
    StopWork();
    // The system may still be reading a sound from sound_: stopped before it goes.
    ::PlaySoundA(nullptr, nullptr, 0);
}

void ExplorerForm::BuildMenu()
{
    for (const auto& item : recentItems)
        recentMenu.Add(*item);
    for (toolkit::TMenuItem* item :
         {&openItem, &addNamesItem, &recentMenu, &separator3, &saveItem, &saveAsItem, &compactItem, &separator1, &extractItem,
          &extractAllItem, &separator2, &exitItem})
        fileMenu.Add(*item);
    for (toolkit::TMenuItem* item : {&undoItem, &separator4, &findItem, &selectAllItem, &copyNamesItem, &copyHashesItem,
                                     &separator5, &replaceItem, &addFilesItem, &addFolderItem, &removeItem})
        editMenu.Add(*item);
    toolsMenu.Add(reloadNamesItem);
    toolsMenu.Add(findNamesItem);
    menu.Add(fileMenu);
    menu.Add(editMenu);
    menu.Add(toolsMenu);
    menu.Attach();
    ShowRecentFiles();
}

void ExplorerForm::ShowRecentFiles()
{
    recentFiles_ = settings_.RecentFiles();
    const HMENU file = GetSubMenu(menu.Handle(), 0);
    HMENU recent = nullptr;
    for (int i = 0; i < GetMenuItemCount(file) && recent == nullptr; ++i)
        recent = GetSubMenu(file, i);
    if (recent == nullptr)
        return;
    while (GetMenuItemCount(recent) > 0)
        DeleteMenu(recent, 0, MF_BYPOSITION);
    for (std::size_t i = 0; i < recentFiles_.size(); ++i) {
        // The path as it stands: an '&' in it is no mnemonic.
        std::string caption(1, '&');
        caption += std::to_string(i + 1);
        caption += ' ';
        for (const char c : recentFiles_[i])
            caption += c == '&' ? std::string("&&") : std::string(1, c);
        AppendMenuA(recent, MF_STRING, static_cast<UINT_PTR>(recentItems[i]->Command()), caption.c_str());
    }
    if (recentFiles_.empty())
        AppendMenuA(recent, MF_STRING | MF_GRAYED, 0, "(none)");
}

void ExplorerForm::PlaceAsLastTime()
{
    const int width = settings_.Number("WindowWidth", 0);
    const int height = settings_.Number("WindowHeight", 0);
    if (width < toolkit::Scale(320) || height < toolkit::Scale(240))
        return;
    // Only where it can be seen on the screens there are now.
    RECT place{settings_.Number("WindowLeft", 0), settings_.Number("WindowTop", 0), 0, 0};
    place.right = place.left + width;
    place.bottom = place.top + height;
    if (MonitorFromRect(&place, MONITOR_DEFAULTTONULL) == nullptr)
        return;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(Handle(), &placement);
    placement.rcNormalPosition = place;
    placement.showCmd = SW_HIDE;
    SetWindowPlacement(Handle(), &placement);
    KeepPlace();
}

void ExplorerForm::SaveLayout()
{
    settings_.SetNumber("TreeWidth", treeWidth_);
    settings_.SetNumber("PreviewWidth", previewWidth_);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (GetWindowPlacement(Handle(), &placement)) {
        const RECT& normal = placement.rcNormalPosition;
        settings_.SetNumber("WindowLeft", normal.left);
        settings_.SetNumber("WindowTop", normal.top);
        settings_.SetNumber("WindowWidth", normal.right - normal.left);
        settings_.SetNumber("WindowHeight", normal.bottom - normal.top);
    }
}

void ExplorerForm::CloseQuery()
{
    if (!SettleChanges())
        return;
    StopWork();
    SaveLayout();
    TForm::CloseQuery();
}

void ExplorerForm::FormCreate()
{
    SetCaption(explorer_texts::kTitle);
    PlaceAsLastTime();
    FormResize();
    ShowStatus();
    if (!startArchive_.empty())
        PostMessageA(Handle(), kOpenStartArchive, 0, 0);
    // Last: a list that fails to load is shown in a box, and the window
    // goes on without names.
    LoadNames(true, {});
}

LRESULT ExplorerForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kOpenStartArchive) {
        toolkit::Guarded([this] { OpenArchive(startArchive_); });
        return 0;
    }
    if (message == kWorkMessage) {
        if (job_.IsCurrent(wParam))
            toolkit::Guarded([this, lParam] {
                if (lParam != toolkit::kJobEnded)
                    WorkProgress(lParam);
                else if (opening_)
                    OpeningEnded();
                else
                    ExtractionEnded();
            });
        return 0;
    }
    return TForm::HandleMessage(message, wParam, lParam);
}

void ExplorerForm::FormResize()
{
    RECT client;
    GetClientRect(Handle(), &client);
    const RECT bar = statusBar.ScreenBounds();
    const int gap = toolkit::Scale(8);
    const int row = toolkit::Scale(21);
    const int top = gap + row + gap;
    const int bottom = std::max<int>(top + row, bar.top - gap);
    const int width = client.right - client.left;
    // The list keeps some room whatever the splitters say.
    const int least = toolkit::Scale(120);
    treeWidth_ = std::clamp(treeWidth_, least, std::max(least, width - 2 * least - 4 * gap));
    previewWidth_ = std::clamp(previewWidth_, least, std::max(least, width - treeWidth_ - least - 4 * gap));
    const int listLeft = gap + treeWidth_ + gap;
    const int previewLeft = std::max(listLeft + least, width - gap - previewWidth_);
    const int listTop = top + row + toolkit::Scale(6);
    tree.Place({gap, top, gap + treeWidth_, bottom});
    treeSplitter.Place({gap + treeWidth_, top, listLeft, bottom});
    search.Place({listLeft, top, previewLeft - gap - toolkit::Scale(118), top + row});
    wholeArchive.Place({previewLeft - gap - toolkit::Scale(110), top, previewLeft - gap, top + row});
    list.Place({listLeft, listTop, previewLeft - gap, bottom});
    previewSplitter.Place({previewLeft - gap, top, previewLeft, bottom});
    play.Place({previewLeft, top, previewLeft + toolkit::Scale(70), top + toolkit::Scale(23)});
    for (toolkit::TControl* preview : std::initializer_list<toolkit::TControl*>{&textPreview, &hexPreview, &imagePreview})
        preview->Place({previewLeft, listTop, width - gap, bottom});
}

void ExplorerForm::LoadNames(bool withMain, const std::string& addedPath)
{
    std::vector<std::string> paths;
    if (withMain)
        paths.push_back(namesListPath_);
    if (!addedPath.empty())
        paths.push_back(addedPath);
    // Loaded aside, then taken: the list never shows names half replaced.
    auto loaded = std::make_shared<brv::NameBase>();
    loaded->LoadNameBases(paths);
    names_ = std::move(loaded);
    mainNamesLoaded_ = withMain;
    extraNamesPath_ = addedPath;
}

void ExplorerForm::OpenClick()
{
    if (OD.initialDir.empty())
        OD.initialDir = Application.ExeFolder();
    if (OD.Execute(Handle()))
        OpenArchive(OD.fileName);
}

void ExplorerForm::OpenArchive(const std::string& path)
{
    if (SettleChanges())
        StartOpening(path);
}

void ExplorerForm::StartOpening(const std::string& path)
{
    StopWork();
    opening_ = std::make_unique<explorer::ArchiveModel>();
    openingText_ = "Opening " + FilePart(path) + "...";
    busy_ = true;
    ShowStatus();
    job_.Start([model = opening_.get(), names = names_, path](toolkit::JobProgress& progress) {
        model->Open(path, names, [&progress](unsigned thousandths) {
            progress.ThrowIfStopped();
            progress.Report(thousandths);
        });
    });
}

void ExplorerForm::WorkProgress(LPARAM thousandths)
{
    if (opening_) {
        statusBar.SetPanelText(4, openingText_ + " " + std::to_string(thousandths / 10) + "%");
    } else if (progress_) {
        progress_->bar.SetPosition(static_cast<int>(thousandths));
    }
}

void ExplorerForm::WaitForWork()
{
    while (busy_) {
        Application.ProcessMessages();
        if (busy_)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

void ExplorerForm::StopWork()
{
    if (!busy_)
        return;
    job_.Cancel();
    busy_ = false;
    opening_.reset();
    if (progress_) {
        progress_.reset();
        model_.TakeFileBack();
        list.Refresh();
    }
    ShowStatus();
}

void ExplorerForm::OpeningEnded()
{
    const std::unique_ptr<explorer::ArchiveModel> opened = std::move(opening_);
    busy_ = false;
    // The rows show the model: none while it is replaced.
    list.SetCount(0);
    try {
        job_.Finish();
    } catch (...) {
        model_.Close();
        changes_.Reset(model_);
        ShowArchive();
        throw;
    }
    model_ = std::move(*opened);
    changes_.Reset(model_);
    if (!model_.IsArchive()) {
        model_.Close();
        ShowArchive();
        Application.ShowMessageBox(Handle(), explorer_texts::kInvalidArchive, texts::kErrorCaption, MB_OK | MB_ICONERROR);
        return;
    }
    const std::string& path = model_.Path();
    OD.fileName = path;
    settings_.AddRecentFile(brv::FullPath(path));
    ShowRecentFiles();
    ShowArchive();
    if (!model_.ReadError().empty())
        Application.ShowMessageBox(Handle(), Application.FailureText(model_.ReadError()), explorer_texts::kTitle,
                                   MB_OK | MB_ICONERROR);
}

void ExplorerForm::ShowArchive()
{
    ShowCaption();
    sortColumn_ = -1;
    list.SetSortMark(-1, true);
    view_ = {};
    FillTree();
}

void ExplorerForm::FillTree()
{
    previewed_ = kNothingPreviewed;
    list.SetCount(0);
    tree.Clear();
    folderItems_.clear();
    if (!model_.IsOpen()) {
        ShowStatus();
        return;
    }
    // Items are made as their parents are opened: tens of thousands of
    // folders would cost the first paint a noticeable wait.
    folderItems_.assign(model_.Folders().size(), nullptr);
    AddTreeItem(explorer::kRootFolder, nullptr);
    const std::uint32_t keep = folder_ < model_.Folders().size() ? folder_ : explorer::kRootFolder;
    tree.Expand(folderItems_[explorer::kRootFolder]);
    tree.Select(FolderItem(keep));
    ShowFolder(keep);
}

void ExplorerForm::AddTreeItem(std::uint32_t folder, HTREEITEM parent)
{
    const explorer::Folder& made = model_.Folders()[folder];
    folderItems_[folder] = tree.Add(parent, made.name + " (" + std::to_string(made.entries) + ")",
                                    static_cast<LPARAM>(folder), !made.children.empty());
}

void ExplorerForm::AddTreeChildren(std::uint32_t folder)
{
    for (const std::uint32_t child : model_.Folders()[folder].children)
        if (folderItems_[child] == nullptr)
            AddTreeItem(child, folderItems_[folder]);
}

HTREEITEM ExplorerForm::FolderItem(std::uint32_t folder)
{
    // The folders up to the nearest one with an item (the root has one),
    // then the children of each from the top down.
    std::vector<std::uint32_t> missing;
    for (std::uint32_t at = folder; folderItems_[at] == nullptr; at = model_.Folders()[at].parent)
        missing.push_back(at);
    for (auto at = missing.rbegin(); at != missing.rend(); ++at)
        AddTreeChildren(model_.Folders()[*at].parent);
    return folderItems_[folder];
}

void ExplorerForm::ShowFolder(std::uint32_t folder)
{
    folder_ = folder;
    Refill();
}

void ExplorerForm::Refill()
{
    previewed_ = kNothingPreviewed;
    if (!model_.IsOpen()) {
        list.SetCount(0);
        return;
    }
    view_.Fill(model_, folder_, search.Text(), wholeArchive.Checked());
    list.SetCount(view_.Size());
    ShowStatus();
}

void ExplorerForm::SortBy(int column)
{
    sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
    sortColumn_ = column;
    view_.Sort(model_, static_cast<explorer::Column>(column), sortAscending_);
    list.SetSortMark(column, sortAscending_);
    list.SetCount(view_.Size());
}

std::string ExplorerForm::Cell(std::size_t row, int column)
{
    if (row >= view_.Size())
        return {};
    const std::uint32_t index = view_[row];
    const explorer::Entry& entry = model_.At(index);
    switch (column) {
    case kNameColumn:
        return model_.Name(index);
    case kHashColumn:
        return brv::FormatHash(entry.hash);
    case kSizeColumn:
        return std::to_string(entry.size);
    case kOffsetColumn:
        return brv::FormatOffset(entry.offset);
    case kTypeColumn:
        return std::string(model_.TypeOf(index).name);
    case kStateColumn:
        if (const explorer::Change* change = changes_.Find(entry.hash))
            return std::string(explorer::ChangeText(change->kind));
        return std::string(explorer::StateText(entry.state));
    default:
        return {};
    }
}

void ExplorerForm::ShowPreview()
{
    const std::size_t row = list.FocusedRow();
    if (row >= view_.Size() || list.SelectedCount() == 0) {
        // Also after a refill, which forgets what was previewed: the old
        // entry's bytes, maybe of another archive, must not stay in view.
        previewed_ = kNothingPreviewed;
        textPreview.SetContent({});
        hexPreview.SetData(0, {});
        imagePreview.Clear();
        play.SetVisible(false);
        return;
    }
    const std::uint32_t index = view_[row];
    if (index == previewed_)
        return;
    previewed_ = index;
    // The kind comes from the data, whatever the name says.
    const std::string_view type = model_.TypeOf(index).name;
    play.SetVisible(type == "wav");
    if (IsTextType(type)) {
        std::string bytes(std::min<std::size_t>(model_.At(index).size, kTextPreviewBytes), '\0');
        bytes.resize(model_.ReadData(index, 0, bytes.data(), bytes.size()));
        textPreview.SetContent(bytes);
        ShowPreviewKind(PreviewKind::Text);
        return;
    }
    if (IsPictureType(type)) {
        if (const auto picture = DecodePicture(EntryBytes(index, kPicturePreviewBytes))) {
            imagePreview.SetPixels(picture->width, picture->height, picture->pixels.data());
            ShowPreviewKind(PreviewKind::Image);
            return;
        }
    }
    hexPreview.SetData(model_.At(index).size, [this, index](std::uint64_t offset, char* buffer, std::size_t size) {
        return model_.ReadData(index, offset, buffer, size);
    });
    ShowPreviewKind(PreviewKind::Hex);
}

void ExplorerForm::ShowPreviewKind(PreviewKind kind)
{
    textPreview.SetVisible(kind == PreviewKind::Text);
    hexPreview.SetVisible(kind == PreviewKind::Hex);
    imagePreview.SetVisible(kind == PreviewKind::Image);
    if (kind != PreviewKind::Image)
        imagePreview.Clear();
}

std::string ExplorerForm::EntryBytes(std::uint32_t index, std::size_t limit)
{
    if (model_.At(index).size > limit)
        return {};
    std::string bytes(model_.At(index).size, '\0');
    bytes.resize(model_.ReadData(index, 0, bytes.data(), bytes.size()));
    return bytes;
}

void ExplorerForm::PlayPreviewedSound()
{
    if (previewed_ == kNothingPreviewed)
        return;
    // Stops a sound still playing before its bytes are replaced.
    ::PlaySoundA(nullptr, nullptr, 0);
    sound_ = EntryBytes(previewed_, kSoundBytes);
    if (sound_.empty() || !::PlaySoundA(sound_.c_str(), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT))
        Application.Beep();
}

void ExplorerForm::ShowStatus()
{
    statusBar.SetPanelText(0, std::to_string(model_.Count()) + " entries");
    statusBar.SetPanelText(1, std::to_string(model_.NamedCount()) + " named (" +
                                  Share(model_.NamedCount(), model_.Count()) + ")");
    statusBar.SetPanelText(2, std::to_string(view_.Size()) + " shown");
    std::uint64_t bytes = 0;
    const std::vector<std::size_t> rows = list.SelectedRows();
    for (const std::size_t row : rows)
        if (row < view_.Size())
            bytes += model_.At(view_[row]).size;
    statusBar.SetPanelText(3, std::to_string(rows.size()) + " selected, " + std::to_string(bytes) + " bytes");
    statusBar.SetPanelText(4, opening_ ? openingText_ : model_.ReadError());
}

std::vector<std::uint32_t> ExplorerForm::ChosenEntries() const
{
    std::vector<std::uint32_t> entries;
    if (!model_.IsOpen())
        return entries;
    if (GetFocus() == tree.Handle()) {
        for (std::size_t index = 0; index < model_.Count(); ++index)
            if (model_.IsInFolder(index, folder_))
                entries.push_back(static_cast<std::uint32_t>(index));
        return entries;
    }
    for (const std::size_t row : list.SelectedRows())
        if (row < view_.Size())
            entries.push_back(view_[row]);
    std::sort(entries.begin(), entries.end());
    return entries;
}

void ExplorerForm::ExtractClick()
{
    const std::vector<std::uint32_t> entries = ChosenEntries();
    if (busy_ || entries.empty()) {
        Application.Beep();
        return;
    }
    if (extractFolder_.empty()) {
        // The archive's own folder, without the separator at its end.
        const std::size_t length = brv::PathFolderLength(model_.Path());
        extractFolder_ = model_.Path().substr(0, length > 0 ? length - 1 : 0);
    }
    ExtractDialog dialog(Handle());
    dialog.fullPaths.SetChecked(fullPaths_);
    if (!dialog.Execute(extractFolder_))
        return;
    extractFolder_ = dialog.folder.Text();
    fullPaths_ = dialog.fullPaths.Checked();
    Extract(entries, extractFolder_, fullPaths_ ? std::string() : model_.Folders()[folder_].path);
}

void ExplorerForm::ExtractAllClick()
{
    if (busy_ || !model_.IsOpen()) {
        Application.Beep();
        return;
    }
    std::vector<std::uint32_t> entries(model_.Count());
    for (std::size_t index = 0; index < entries.size(); ++index)
        entries[index] = static_cast<std::uint32_t>(index);
    // Where the unpacker puts them: a folder named after the archive.
    Extract(entries, brv::OutputRoot(brv::FullPath(model_.Path())), {});
}

void ExplorerForm::Extract(const std::vector<std::uint32_t>& entries, const std::string& folder,
                           const std::string& dropFolder)
{
    if (busy_) {
        Application.Beep();
        return;
    }
    // The unpacking reads the table again in its order; the filter is asked
    // once per record, so its count is the record's index.
    std::vector<bool> chosen(model_.Count(), false);
    for (const std::uint32_t index : entries)
        chosen[index] = true;
    brv::UnpackOptions options;
    options.outputRoot = folder;
    options.dropFolder = dropFolder;
    options.filter = [chosen = std::move(chosen), record = std::size_t{0}](const std::string&, std::uint32_t) mutable {
        const bool take = record < chosen.size() && chosen[record];
        ++record;
        return take;
    };
    extractCount_ = entries.size();
    extractInto_ = brv::FullPath(folder);
    tally_ = {};
    busy_ = true;
    model_.ReleaseFile();
    progress_ = std::make_unique<ExtractProgress>(Handle());
    progress_->OnCancel = [this] { job_.RequestStop(); };
    progress_->Show();
    progress_->cancel.SetFocus();
    job_.Start([this, path = model_.Path(), names = model_.Names(), options = std::move(options)](
                   toolkit::JobProgress& progress) {
        ExtractEvents events(progress);
        tally_ = events.Run(path, *names, options);
    });
}

void ExplorerForm::ExtractionEnded()
{
    busy_ = false;
    progress_.reset();
    model_.TakeFileBack();
    list.Refresh();
    job_.Finish();
    std::string summary = (tally_.cancelled ? "Cancelled. " : "") + std::to_string(tally_.written) + " of " +
                          std::to_string(extractCount_) + " entries extracted (" + std::to_string(tally_.bytes) +
                          " bytes) into " + extractInto_ + ".";
    if (tally_.refused > 0)
        summary += "\r\n" + std::to_string(tally_.refused) + " names refused, written under __Unknown.";
    Application.ShowMessageBox(Handle(), summary, texts::kInformationCaption, MB_OK | MB_ICONINFORMATION);
}

void ExplorerForm::ReloadNames()
{
    if (busy_) {
        Application.Beep();
        return;
    }
    LoadNames(true, extraNamesPath_);
    if (model_.IsOpen())
        model_.Resolve(names_);
    FillTree();
}

void ExplorerForm::AddNamesClick()
{
    if (busy_) {
        Application.Beep();
        return;
    }
    if (namesDialog.Execute(Handle()))
        AddNamesList(namesDialog.fileName);
}

void ExplorerForm::AddNamesList(const std::string& path)
{
    if (busy_) {
        Application.Beep();
        return;
    }
    // A main list that failed to load stays out until Reload Names reads it.
    LoadNames(mainNamesLoaded_, path);
    if (model_.IsOpen())
        model_.Resolve(names_);
    FillTree();
}

void ExplorerForm::GoToHash()
{
    const std::string text = hashName.Text();
    const std::size_t index = text.empty() ? model_.Count() : model_.Find(brv_hash(text.c_str()));
    if (index >= model_.Count()) {
        Application.Beep();
        return;
    }
    search.SetText("");
    if (folder_ != explorer::kRootFolder && !folderItems_.empty())
        tree.Select(folderItems_[explorer::kRootFolder]);
    Refill();
    const std::size_t row = view_.RowOf(static_cast<std::uint32_t>(index));
    if (row < view_.Size()) {
        list.SelectOnly(row);
        list.SetFocus();
    }
}

void ExplorerForm::CopySelection(bool hashes)
{
    std::string text;
    for (const std::uint32_t index : ChosenEntries())
        text += (hashes ? brv::FormatHash(model_.At(index).hash) : model_.Name(index)) + "\r\n";
    if (text.empty() || !toolkit::CopyToClipboard(Handle(), text))
        Application.Beep();
}

void ExplorerForm::GoUp()
{
    if (folderItems_.empty() || folder_ == explorer::kRootFolder)
        return;
    tree.Select(FolderItem(model_.Folders()[folder_].parent));
}

bool ExplorerForm::ShortCut(const MSG& message)
{
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const HWND focus = GetFocus();
    const bool inEdit = focus == search.Handle() || focus == hashName.Handle() || focus == hashValue.Handle();
    if (message.message != WM_KEYDOWN)
        return false;
    const struct {
        bool control;
        WPARAM key;
        toolkit::TMenuItem* item;
    } keys[] = {{true, 'O', &openItem},      {true, 'E', &extractItem}, {true, 'F', &findItem},
                {false, VK_F5, &reloadNamesItem}, {true, 'S', &saveItem}};
    for (const auto& key : keys)
        if (key.control == control && key.key == message.wParam) {
            key.item->Click();
            return true;
        }
    if (!control && message.wParam == VK_ESCAPE && opening_) {
        StopWork();
        return true;
    }
    if (!control && message.wParam == VK_RETURN && focus == hashName.Handle()) {
        GoToHash();
        return true;
    }
    if (inEdit)
        return false;
    if (control && message.wParam == 'A' && focus == list.Handle()) {
        list.SelectAll();
        return true;
    }
    if (control && message.wParam == 'C' && focus == list.Handle()) {
        CopySelection(false);
        return true;
    }
    // In a text box these keys are the box's own.
    if (control && message.wParam == 'Z') {
        undoItem.Click();
        return true;
    }
    if (!control && message.wParam == VK_DELETE && (focus == list.Handle() || focus == tree.Handle())) {
        removeItem.Click();
        return true;
    }
    if (!control && message.wParam == VK_BACK) {
        GoUp();
        return true;
    }
    if (!control && message.wParam == VK_RETURN && focus == tree.Handle()) {
        list.SetFocus();
        return true;
    }
    return false;
}

void ExplorerForm::FilesDropped(const std::vector<std::string>& paths)
{
    if (!paths.empty())
        OpenArchive(paths.front());
}

void ExplorerForm::ContextPopup(HWND control, POINT place)
{
    if (control != list.Handle() && control != tree.Handle())
        return;
    if (place.x == -1 && place.y == -1) {
        const RECT bounds = list.ScreenBounds();
        place = {bounds.left + 20, bounds.top + 20};
        ClientToScreen(Handle(), &place);
    }
    toolkit::ShowPopupMenu(Handle(), {&extractItem, &copyNamesItem, &copyHashesItem, &replaceItem, &removeItem}, place);
}
