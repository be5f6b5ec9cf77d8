// Entries taken out of the explorer and named where they stand: a drag's
// data object and drop source called as a drop target and OLE call them,
// an entry opened in its own program and written there as that program
// would, and names typed for unknown entries.

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "explorer_window.h"
#include "test_support.h"
#include "toolkit/file_drag.h"
#include "xpac/archive_reader.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/system_files.h"

using namespace explorer_test;

namespace {

namespace fs = std::filesystem;

// Every file below folder by its path there, with its bytes.
std::map<std::string, std::string> FilesIn(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            files[fs::relative(item.path(), folder).generic_string()] = test::ReadFile(item.path());
    return files;
}

// The paths a drop target gets from the data object, sorted.
std::vector<std::string> DroppedPaths(IDataObject& data)
{
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    EXPECT_EQ(data.GetData(&format, &medium), S_OK);
    std::vector<std::string> paths;
    const auto drop = static_cast<HDROP>(medium.hGlobal);
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char path[MAX_PATH * 2] = {};
        DragQueryFileA(drop, i, path, sizeof path);
        paths.emplace_back(path);
    }
    ReleaseStgMedium(&medium);
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<CLIPFORMAT> OfferedFormats(IDataObject& data)
{
    IEnumFORMATETC* raw = nullptr;
    EXPECT_EQ(data.EnumFormatEtc(DATADIR_GET, &raw), S_OK);
    const toolkit::ComRef<IEnumFORMATETC> formats(raw);
    std::vector<CLIPFORMAT> offered;
    FORMATETC format{};
    while (formats->Next(1, &format, nullptr) == S_OK) {
        EXPECT_EQ(format.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
        offered.push_back(format.cfFormat);
    }
    return offered;
}

// The drop as OLE plays it: the pointer over a target that takes a move,
// then the button let go.
HRESULT DropOn(IDropSource& source)
{
    source.GiveFeedback(DROPEFFECT_MOVE);
    EXPECT_EQ(source.QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    return source.QueryContinueDrag(FALSE, 0);
}

std::string Parent(const std::string& path) { return fs::path(path).parent_path().string(); }

std::string Native(const std::string& path) { return fs::path(path).make_preferred().string(); }

class DragEdit : public ExplorerWindow {
protected:
    void SetUp() override
    {
        ExplorerWindow::SetUp();
        test::WriteFile(dir / "a.xpac", test::ArchiveBuilder()
                                            .Add("sfx\\boom.wav", "boom")
                                            .Add("sfx\\deep\\far.wav", "far away")
                                            .Add("top.txt", "top")
                                            .Add("bad\\..\\x.txt", "unsafe")
                                            .Add("sfx\\secret.wav", "secret")
                                            .Add("mods\\b.dds", "dds")
                                            .Bytes());
        Application.SetShellOpenHook([this](const std::string& target) { opened.push_back(target); });
    }
    void TearDown() override
    {
        Application.SetShellOpenHook({});
        ExplorerWindow::TearDown();
    }
    // The list names all but the last two; one of its names is unsafe.
    std::string Names() { return List("sfx\\boom.wav\nsfx\\deep\\far.wav\ntop.txt\nbad\\..\\x.txt\n"); }

    std::size_t Row(ExplorerForm& form, const std::string& name)
    {
        for (std::size_t row = 0; row < form.list.Count(); ++row)
            if (form.list.CellText(row, kNameColumn) == name)
                return row;
        ADD_FAILURE() << name << " is not in the list";
        return 0;
    }

    std::vector<std::string> opened;
};

TEST_F(DragEdit, ADragGivesFilesWrittenOnlyAtTheDropAsExtractSelectedNamesThem)
{
    ExplorerForm form(Names(), {}, Settings());
    Open(form, dir / "a.xpac");
    const std::string unsafe = brv::FallbackName(brv_hash("bad\\..\\x.txt"));
    ASSERT_EQ(form.Model().Name(form.Model().Find(brv_hash("bad\\..\\x.txt"))), unsafe);

    // Every row from the root: the whole names.
    form.list.SelectAll();
    Pump();
    toolkit::FileDragObjects drag = toolkit::MakeFileDrag(form.RowsDrag());
    const std::vector<CLIPFORMAT> formats = OfferedFormats(*drag.data.get());
    EXPECT_EQ(formats, (std::vector<CLIPFORMAT>{CF_HDROP, static_cast<CLIPFORMAT>(toolkit::PreferredDropEffectFormat())}));
    FORMATETC preferred{static_cast<CLIPFORMAT>(toolkit::PreferredDropEffectFormat()), nullptr, DVASPECT_CONTENT, -1,
                        TYMED_HGLOBAL};
    STGMEDIUM medium{};
    ASSERT_EQ(drag.data->GetData(&preferred, &medium), S_OK);
    EXPECT_EQ(*static_cast<const DWORD*>(GlobalLock(medium.hGlobal)), static_cast<DWORD>(DROPEFFECT_MOVE));
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    FORMATETC stream{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    EXPECT_EQ(drag.data->QueryGetData(&stream), DV_E_TYMED);

    // Asked before the drop (a target under the pointer looks), the paths
    // are those the files will have; nothing is written yet.
    const std::vector<std::string> before = DroppedPaths(*drag.data.get());
    ASSERT_EQ(before.size(), 3u);
    const std::string folder = Parent(before.front());
    EXPECT_EQ(before, (std::vector<std::string>{folder + "\\__Unknown", folder + "\\sfx", folder + "\\top.txt"}));
    EXPECT_TRUE(FilesIn(folder).empty());
    // Let go over nothing that takes files, or Esc: still nothing.
    drag.source->GiveFeedback(DROPEFFECT_NONE);
    EXPECT_EQ(drag.source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL);
    EXPECT_EQ(drag.source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_TRUE(FilesIn(folder).empty());

    EXPECT_EQ(DropOn(*drag.source.get()), DRAGDROP_S_DROP);
    EXPECT_EQ(DroppedPaths(*drag.data.get()), before);
    // What Extract Selected writes of the same rows, byte for byte, the
    // unsafe name under its fallback name.
    Extract(form, AllEntries(static_cast<std::uint32_t>(form.Model().Count())), dir / "extracted");
    const std::map<std::string, std::string> written = FilesIn(folder);
    EXPECT_EQ(written, FilesIn(dir.Path() / "extracted"));
    EXPECT_EQ(written.at("__Unknown/" + unsafe.substr(10)), "unsafe");
    EXPECT_EQ(written.at("sfx/deep/far.wav"), "far away");
    EXPECT_EQ(written.size(), 6u);
}

TEST_F(DragEdit, RowsGoBelowTheFolderShownAndAFolderOfTheTreeGoesWithItsName)
{
    ExplorerForm form(Names(), {}, Settings());
    Open(form, dir / "a.xpac");
    const std::uint32_t sfx = form.Model().FindFolder("sfx\\");

    toolkit::FileDragObjects folderDrag = toolkit::MakeFileDrag(form.FolderDrag(sfx));
    const std::vector<std::string> before = DroppedPaths(*folderDrag.data.get());
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(fs::path(before.front()).filename(), "sfx");
    EXPECT_EQ(DropOn(*folderDrag.source.get()), DRAGDROP_S_DROP);
    EXPECT_EQ(FilesIn(Parent(before.front())),
              (std::map<std::string, std::string>{{"sfx/boom.wav", "boom"}, {"sfx/deep/far.wav", "far away"}}));

    // The rows of sfx\ shown and selected: named below it, as Extract
    // Selected names them without full paths.
    form.hashName.SetText("sfx/boom.wav");
    form.GoToHash();
    form.list.SelectAll();
    Pump();
    toolkit::FileDragObjects rowsDrag = toolkit::MakeFileDrag(form.RowsDrag());
    const std::vector<std::string> rows = DroppedPaths(*rowsDrag.data.get());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(fs::path(rows[0]).filename(), "boom.wav");
    EXPECT_EQ(fs::path(rows[1]).filename(), "deep");
    EXPECT_EQ(DropOn(*rowsDrag.source.get()), DRAGDROP_S_DROP);
    EXPECT_EQ(FilesIn(Parent(rows.front())),
              (std::map<std::string, std::string>{{"boom.wav", "boom"}, {"deep/far.wav", "far away"}}));
    // Written once: a second let-go does not write again.
    fs::remove(rows.front());
    EXPECT_EQ(rowsDrag.source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    EXPECT_FALSE(fs::exists(rows.front()));
}

// A window of this process that takes dropped files, as another program's
// would: it takes a move and keeps the paths it is given.
class FileTarget : public IDropTarget {
public:
    std::vector<std::string> dropped;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDropTarget)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        return S_OK;
    }
    // Lives on the test's stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    int entered = 0;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override
    {
        ++entered;
        *effect &= DROPEFFECT_MOVE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override
    {
        *effect &= DROPEFFECT_MOVE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override
    {
        dropped = DroppedPaths(*data);
        // Read at once, as a file manager does.
        for (const std::string& path : dropped)
            if (!fs::exists(path))
                dropped.push_back("missing: " + path);
        *effect = DROPEFFECT_MOVE;
        return S_OK;
    }
};

void MouseAt(POINT place, DWORD buttons)
{
    SetCursorPos(place.x, place.y);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = buttons;
    SendInput(1, &input, sizeof input);
}

TEST_F(DragEdit, ARealDragThroughOleDropsTheFilesOnAWindowThatTakesThem)
{
    ExplorerForm form(Names(), {}, Settings());
    Open(form, dir / "a.xpac");
    form.hashName.SetText("sfx/boom.wav");
    form.GoToHash();
    Pump();
    Host host;
    host.Show();
    Pump();
    FileTarget target;
    ASSERT_EQ(RegisterDragDrop(host.Handle(), &target), S_OK);
    RECT bounds;
    GetWindowRect(host.Handle(), &bounds);
    const POINT over{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    // The button pressed over the target, then, while OLE runs the drag,
    // the pointer moved on it and the button let go; Esc at last, so a drag
    // that missed ends all the same.
    MouseAt(over, MOUSEEVENTF_LEFTDOWN);
    Pump();
    ASSERT_NE(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
    std::atomic<bool> ended{false};
    std::thread user([over, &ended] {
        for (int step = 0; step < 6; ++step) {
            Sleep(100);
            MouseAt({over.x + step, over.y}, MOUSEEVENTF_MOVE);
        }
        MouseAt(over, MOUSEEVENTF_LEFTUP);
        for (int wait = 0; wait < 200 && !ended; ++wait)
            Sleep(10);
        if (ended)
            return;
        INPUT escape{};
        escape.type = INPUT_KEYBOARD;
        escape.ki.wVk = VK_ESCAPE;
        SendInput(1, &escape, sizeof escape);
        escape.ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(1, &escape, sizeof escape);
    });
    const DWORD effect = toolkit::DragFiles(form.RowsDrag());
    ended = true;
    user.join();
    RevokeDragDrop(host.Handle());
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE)) << "the target was entered " << target.entered << " times";
    ASSERT_EQ(target.dropped.size(), 1u) << (target.dropped.empty() ? "" : target.dropped.back());
    EXPECT_EQ(fs::path(target.dropped.front()).filename(), "boom.wav");
    EXPECT_EQ(test::ReadFile(target.dropped.front()), "boom");
}

TEST_F(DragEdit, AnEntryOpenedInItsProgramAndSavedThereBecomesAPendingReplace)
{
    std::string file;
    {
        ExplorerForm form(Names(), {}, Settings());
        Open(form, dir / "a.xpac");
        const std::string archive = test::ReadFile(dir / "a.xpac");
        const auto entry = static_cast<std::uint32_t>(form.Model().Find(brv_hash("sfx\\boom.wav")));
        form.OpenWithDefaultProgram(entry);
        ASSERT_EQ(opened.size(), 1u);
        file = opened.front();
        EXPECT_EQ(fs::path(file).filename(), "boom.wav");
        EXPECT_EQ(test::ReadFile(file), "boom");
        EXPECT_NE(Native(file).rfind(Native(dir.Path().string()), 0), 0u) << "in the window's own folder";
        EXPECT_TRUE(form.Changes().Empty());

        // The program writes it: the watch tells the window, which makes
        // the entry a pending Replace with the file; the archive stays.
        Sleep(20);
        test::WriteFile(file, "BOOM, edited");
        for (int i = 0; i < 500 && form.Changes().Empty(); ++i) {
            Application.ProcessMessages();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        const explorer::Change* change = form.Changes().Find(brv_hash("sfx\\boom.wav"));
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->kind, explorer::ChangeKind::Replaced);
        EXPECT_EQ(change->sourcePath, file);
        EXPECT_EQ(test::ReadFile(dir / "a.xpac"), archive);
        form.search.SetText("boom");
        Pump();
        EXPECT_EQ(form.list.CellText(Row(form, "sfx\\boom.wav"), kStateColumn), "replaced");

        // Opened again: the same file, edits and all. Written again after
        // the watch told it: one more step, taken before Save too.
        form.OpenWithDefaultProgram(entry);
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened.back(), file);
        EXPECT_EQ(test::ReadFile(file), "BOOM, edited");
        Sleep(20);
        test::WriteFile(file, "BOOM, edited twice");
        ASSERT_TRUE(form.SaveChanges());
        Settle(form);
        const auto table = brv::ArchiveReader(dir / "a.xpac").ReadTable();
        const std::string bytes = test::ReadFile(dir / "a.xpac");
        std::string saved;
        for (const brv::XpacEntry& record : table->entries)
            if (record.nameHash == brv_hash("sfx\\boom.wav"))
                saved = bytes.substr(record.dataOffset, record.dataSize);
        EXPECT_EQ(saved, "BOOM, edited twice");
        EXPECT_TRUE(form.Changes().Empty());

        // A pending addition has no entry to open yet.
        test::WriteFile(Native(dir / "new.txt"), "new");
        form.AddFiles({{Native(dir / "new.txt"), "new.txt"}});
        const int beepsBefore = beeps;
        form.OpenWithDefaultProgram(static_cast<std::uint32_t>(form.Model().Count() - 1));
        EXPECT_EQ(beeps, beepsBefore + 1);
        EXPECT_EQ(opened.size(), 2u);
    }
    // The window gone, its files are gone.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(Parent(Parent(file))));
}

TEST_F(DragEdit, AnUnknownEntryTakesATypedNameOfItsHashOnlyAndTheRowShowsItAtOnce)
{
    const std::string list = Names();
    ExplorerForm form(list, {}, Settings());
    Open(form, dir / "a.xpac");
    const std::uint32_t secretHash = brv_hash("sfx\\secret.wav");
    const auto secret = static_cast<std::uint32_t>(form.Model().Find(secretHash));
    ASSERT_EQ(form.Model().Name(secret), brv::FallbackName(secretHash));
    const std::string listBefore = test::ReadFile(list);

    // Refused: another hash (the typed name's is shown), the fallback form
    // (whose line would name another hash), a name of the hash unsafe as a
    // path; nothing goes into the list.
    const std::string fallback = brv::FallbackName(secretHash);
    const auto refusedEntry = static_cast<std::uint32_t>(form.Model().Find(brv_hash("bad\\..\\x.txt")));
    const struct {
        std::uint32_t entry;
        std::string typed;
        std::string refusal;
    } refused[] = {
        {secret, "sfx/wrong.wav",
         "\"sfx/wrong.wav\" hashes to " + brv::FormatHash(brv_hash("sfx\\wrong.wav")) + ", not to the entry's " +
             brv::FormatHash(secretHash)},
        {secret, fallback,
         "\"" + fallback + "\" hashes to " + brv::FormatHash(brv_hash(fallback.c_str())) + ", not to the entry's " +
             brv::FormatHash(secretHash)},
        {refusedEntry, "bad/../x.txt", "\"bad/../x.txt\" cannot be used as a path, so it names no entry"},
    };
    for (const auto& typed : refused)
        EXPECT_EQ(form.GiveName(typed.entry, typed.typed), typed.refusal) << typed.typed;
    EXPECT_EQ(test::ReadFile(list), listBefore);

    // The right name, typed with '/': into the list once, shown at once in
    // its folder, and still so once the lists are read again.
    EXPECT_EQ(form.GiveName(secret, "sfx/secret.wav"), "");
    EXPECT_EQ(form.Model().Name(secret), "sfx\\secret.wav");
    EXPECT_EQ(form.Model().At(secret).state, explorer::EntryState::Known);
    ASSERT_EQ(form.list.SelectedRows().size(), 1u);
    EXPECT_EQ(form.list.CellText(form.list.SelectedRows().front(), kNameColumn), "sfx\\secret.wav");
    EXPECT_EQ(form.Model().Folders()[form.Model().At(secret).folder].path, "sfx\\");
    EXPECT_EQ(test::ReadFile(list), listBefore + "sfx\\secret.wav\n");
    Settle(form);
    EXPECT_EQ(form.Model().Name(form.Model().Find(secretHash)), "sfx\\secret.wav");
    EXPECT_EQ(form.Model().NamedCount(), 4u);
    // A name a person gave is confirmed, by the archive it was given in.
    EXPECT_NE(test::ReadFile(list + ".evidence").find("\taccepted\t"), std::string::npos);
    EXPECT_NE(test::ReadFile(list + ".evidence").find(brv::FullPath(dir / "a.xpac")), std::string::npos);
    ASSERT_EQ(form.list.SelectedRows().size(), 1u);
    EXPECT_EQ(form.list.CellText(form.list.SelectedRows().front(), kGradeColumn), "confirmed");

    // The hash box: eight digits go to the unknown entry and offer nothing;
    // a name of its hash offers to name it.
    const std::uint32_t ddsHash = brv_hash("mods\\b.dds");
    std::vector<std::string> asked;
    Application.SetMessageBoxHook([&asked](const toolkit::MessageBoxRequest& box) {
        asked.push_back(box.text);
        return (box.style & MB_YESNO) == MB_YESNO ? IDYES : IDOK;
    });
    form.hashName.SetText(brv::FormatHash(ddsHash));
    form.GoToHash();
    ASSERT_EQ(form.list.SelectedRows().size(), 1u);
    EXPECT_EQ(form.list.CellText(form.list.SelectedRows().front(), kNameColumn), brv::FallbackName(ddsHash));
    EXPECT_TRUE(asked.empty());
    form.hashName.SetText("mods\\b.dds");
    form.GoToHash();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked.front().find(brv::FallbackName(ddsHash)), std::string::npos) << asked.front();
    EXPECT_EQ(form.Model().Name(form.Model().Find(ddsHash)), "mods\\b.dds");
    Settle(form);
    // Named now: Go To of it again asks nothing, and the list holds it once.
    form.GoToHash();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(test::ReadFile(list), listBefore + "sfx\\secret.wav\nmods\\b.dds\n");
}

}  // namespace
