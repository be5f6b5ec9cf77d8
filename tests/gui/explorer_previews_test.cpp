// The explorer's preview pane in the real window under Wine: pictures with
// their facts and zoom, sounds played and stopped off the window's thread,
// text in its encoding with Find, hex with Go To and Find bytes; damaged
// entries told, never a crash.

#include <string>

#include "archive_builder.h"
#include "explorer_window.h"
#include "tone_ogg.h"

namespace {

using namespace explorer_test;

std::string Le32(std::uint32_t value) { return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)}; }

// A DXT1 texture of size x size with levels mip levels, all its blocks red;
// or with a DXGI format of the DX10 header.
std::string Dds(std::uint32_t size, std::uint32_t levels, std::string fourCc = "DXT1", std::uint32_t dxgi = 0)
{
    std::string file = "DDS " + Le32(124) + Le32(0x21007) + Le32(size) + Le32(size) + Le32(0) + Le32(0) + Le32(levels) +
                       std::string(44, '\0') + Le32(32) + Le32(4) + fourCc + std::string(20, '\0') + Le32(0x401008) +
                       std::string(16, '\0');
    if (fourCc == "DX10")
        file += Le32(dxgi) + Le32(3) + Le32(0) + Le32(1) + Le32(0);
    std::size_t blocks = 0;
    for (std::uint32_t level = 0, side = size; level < levels; ++level, side = std::max<std::uint32_t>(1, side / 2))
        blocks += std::size_t{(side + 3) / 4} * ((side + 3) / 4);
    for (std::size_t i = 0; i < blocks; ++i)
        file += std::string("\x00\xF8\x00\xF8\x00\x00\x00\x00", 8);
    return file;
}

std::size_t Choose(ExplorerForm& form, const std::string& name)
{
    for (std::size_t row = 0; row < form.list.Count(); ++row)
        if (form.list.CellText(row, 0) == name) {
            form.list.SelectOnly(row);
            form.list.SetFocus();
            Pump();
            return row;
        }
    ADD_FAILURE() << name << " is not in the list";
    return 0;
}

void Key(HWND window, WPARAM key) { SendMessageA(window, WM_KEYDOWN, key, 0); }

class Previews : public ExplorerWindow {
protected:
    // The window on an archive of these entries, each named in the list.
    // The archive's last cutBytes are left out.
    ExplorerForm& Window(test::ArchiveBuilder& archive, const std::string& names, std::size_t cutBytes = 0)
    {
        const std::string bytes = archive.Bytes();
        test::WriteFile(dir / "p.xpac", bytes.substr(0, bytes.size() - cutBytes));
        form_ = std::make_unique<ExplorerForm>(List(names), std::string(), Settings());
        form_->Show();
        SetForegroundWindow(form_->Handle());
        Open(*form_, dir / "p.xpac");
        return *form_;
    }
    std::unique_ptr<ExplorerForm> form_;
};

TEST_F(Previews, PicturesFitOrZoomWithTheirSizeFormatAndMipLevels)
{
    test::ArchiveBuilder archive;
    archive.Add("small.dds", Dds(8, 4)).Add("large.dds", Dds(1024, 11));
    ExplorerForm& form = Window(archive, "small.dds\nlarge.dds\n");
    PreviewPane& pane = form.Preview();
    Choose(form, "small.dds");
    ASSERT_TRUE(form.imagePreview.Visible());
    EXPECT_TRUE(form.imagePreview.HasPicture());
    // A small one is never enlarged to fit.
    EXPECT_EQ(pane.Facts(), "8 x 8, DXT1, 4 mip levels - fit, 100%");
    EXPECT_TRUE(pane.fit.Visible());
    EXPECT_FALSE(form.play.Visible());

    Choose(form, "large.dds");
    EXPECT_EQ(pane.Facts().substr(0, 36), "1024 x 1024, DXT1, 11 mip levels - f");
    EXPECT_LT(form.imagePreview.ShownScale(), 1.0);
    pane.actualSize.Click();
    EXPECT_EQ(pane.Facts(), "1024 x 1024, DXT1, 11 mip levels - 100%");
    // Keys and the wheel, with the focus in the picture.
    form.imagePreview.SetFocus();
    Key(form.imagePreview.Handle(), VK_ADD);
    EXPECT_EQ(pane.Facts(), "1024 x 1024, DXT1, 11 mip levels - 150%");
    SendMessageA(form.imagePreview.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    SendMessageA(form.imagePreview.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(pane.Facts(), "1024 x 1024, DXT1, 11 mip levels - 67%");
    Key(form.imagePreview.Handle(), '1');
    EXPECT_EQ(pane.Facts(), "1024 x 1024, DXT1, 11 mip levels - 100%");
    // Moved about at 100%, then drawn: no part of it lies outside the picture.
    for (const WPARAM key : {VK_RIGHT, VK_DOWN, VK_RIGHT, VK_LEFT, VK_UP, VK_UP})
        Key(form.imagePreview.Handle(), key);
    UpdateWindow(form.imagePreview.Handle());
    // The zoom chosen stays for the next picture; 0 fits again.
    Choose(form, "small.dds");
    EXPECT_EQ(pane.Facts(), "8 x 8, DXT1, 4 mip levels - 100%");
    form.imagePreview.SetFocus();
    Key(form.imagePreview.Handle(), '0');
    EXPECT_EQ(pane.Facts(), "8 x 8, DXT1, 4 mip levels - fit, 100%");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(Previews, APictureThatCannotBeShownIsToldAndShownAsHex)
{
    const std::string whole = Dds(64, 1);
    test::ArchiveBuilder archive;
    archive.Add("cut.dds", whole.substr(0, whole.size() - 10))
        .Add("mips.dds", Dds(4, 9))
        .Add("header.dds", whole.substr(0, 90))
        .Add("bc6.dds", Dds(8, 1, "DX10", 95))
        .Add("noise.png", "\x89PNG\r\n\x1a\n" + std::string(300, '\x7f'));
    ExplorerForm& form = Window(archive, "cut.dds\nmips.dds\nheader.dds\nbc6.dds\nnoise.png\n");
    const struct {
        const char* name;
        const char* facts;
    } cases[] = {
        {"cut.dds", "64 x 64, DXT1, 1 mip level. Cannot show this picture: the file is cut short"},
        {"mips.dds", "4 x 4, DXT1, 9 mip levels. Cannot show this picture: its header tells an impossible size or mip count"},
        {"header.dds", "Cannot show this picture: its header is damaged or cut short"},
        {"bc6.dds", "8 x 8, BC6H, 1 mip level. Cannot show this picture: BC6H is not decoded here"},
        {"noise.png", "Cannot show this picture: it is damaged, too large, or of a kind not decoded here"},
    };
    for (const auto& c : cases) {
        Choose(form, c.name);
        EXPECT_TRUE(form.hexPreview.Visible()) << c.name;
        EXPECT_FALSE(form.imagePreview.Visible()) << c.name;
        EXPECT_EQ(form.Preview().Facts(), c.facts) << c.name;
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(Previews, SoundsPlayAndStopWithoutHoldingTheWindow)
{
    std::string mangled = test::kToneOgg;
    for (std::size_t at = 100; at < mangled.size(); at += 5)
        mangled[at] = static_cast<char>(~mangled[at]);
    test::ArchiveBuilder archive;
    archive.Add("tone.ogg", test::kToneOgg).Add("bad.ogg", mangled).Add("a.txt", "text");
    ExplorerForm& form = Window(archive, "tone.ogg\nbad.ogg\na.txt\n");
    PreviewPane& pane = form.Preview();
    Choose(form, "tone.ogg");
    EXPECT_EQ(pane.Facts(), "OGG Vorbis, 1 channel, 8000 Hz, 0.1 s");
    ASSERT_TRUE(form.play.Visible());
    ASSERT_TRUE(pane.stop.Visible());
    EXPECT_TRUE(form.hexPreview.Visible());
    // Played twice, the second while the first may still decode; then
    // stopped. Without a sound device Play beeps and nothing else happens.
    form.play.Click();
    form.play.Click();
    for (int i = 0; i < 500 && pane.SoundPending(); ++i)
        Pump();
    EXPECT_FALSE(pane.SoundPending());
    EXPECT_LE(beeps, 1);
    pane.stop.Click();
    // Stopped while it decodes, and another entry shown while it may.
    form.play.Click();
    pane.stop.Click();
    EXPECT_FALSE(pane.SoundPending());
    form.play.Click();
    Choose(form, "bad.ogg");
    EXPECT_EQ(pane.Facts().substr(0, 24), "Cannot play this sound: ");
    beeps = 0;
    form.play.Click();
    for (int i = 0; i < 500 && pane.SoundPending(); ++i)
        Pump();
    EXPECT_EQ(beeps, 1);
    Choose(form, "a.txt");
    EXPECT_FALSE(form.play.Visible());
    EXPECT_FALSE(pane.stop.Visible());
    // Closed while a sound may still play.
    Choose(form, "tone.ogg");
    form.play.Click();
    form_.reset();
    Pump();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// The text view's selection, as positions in its text.
std::pair<DWORD, DWORD> Selection(HWND edit)
{
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

TEST_F(Previews, TextIsReadInItsEncodingAndFoundWithCtrlFAndF3)
{
    std::string be = "\xFE\xFF";
    for (const char c : std::string("one Two\r\nTWO"))
        be += std::string{'\0', c};
    test::ArchiveBuilder archive;
    archive.Add("be.txt", be).Add("ansi.txt", "caf\xE9 ok two").Add("u8.txt", "\xEF\xBB\xBFtwo");
    ExplorerForm& form = Window(archive, "be.txt\nansi.txt\nu8.txt\n");
    PreviewPane& pane = form.Preview();
    const struct {
        const char* name;
        const char* facts;
    } encodings[] = {{"ansi.txt", "ANSI, 11 bytes"}, {"u8.txt", "UTF-8 with BOM, 6 bytes"}, {"be.txt", "UTF-16 BE, 26 bytes"}};
    for (const auto& c : encodings) {
        Choose(form, c.name);
        EXPECT_EQ(pane.Facts(), c.facts) << c.name;
    }
    // Ctrl+F in the list is the list's search; in the text, the pane's.
    EXPECT_FALSE(pane.ShortCut('F', true));
    form.textPreview.SetFocus();
    ASSERT_TRUE(pane.ShortCut('F', true));
    ASSERT_TRUE(pane.searchBox.Visible());
    EXPECT_EQ(GetFocus(), pane.searchBox.Handle());
    pane.searchBox.SetText("two");
    EXPECT_TRUE(pane.ShortCut(VK_RETURN, false));
    EXPECT_EQ(Selection(form.textPreview.Handle()), (std::pair<DWORD, DWORD>{4, 7}));
    EXPECT_TRUE(pane.ShortCut(VK_F3, false));
    EXPECT_EQ(Selection(form.textPreview.Handle()), (std::pair<DWORD, DWORD>{9, 12}));
    EXPECT_TRUE(pane.ShortCut(VK_F3, false));  // round to the start
    EXPECT_EQ(Selection(form.textPreview.Handle()), (std::pair<DWORD, DWORD>{4, 7}));
    pane.searchBox.SetText("three");
    beeps = 0;
    pane.ShortCut(VK_RETURN, false);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(pane.ShortCut(VK_ESCAPE, false));
    EXPECT_FALSE(pane.searchBox.Visible());
    EXPECT_EQ(GetFocus(), form.textPreview.Handle());
}

TEST_F(Previews, HexGoesToAnOffsetAndFindsBytes)
{
    std::string data(70000, '\x11');
    data.replace(0x1234, 6, "NEEDLE");
    data.replace(0x10000, 4, "\xDE\xAD\xBE\xEF");
    test::ArchiveBuilder archive;
    archive.Add("d.bin", data).Add("cut.bin", std::string(4096, '\x01'));
    ExplorerForm& form = Window(archive, "d.bin\ncut.bin\n", 1001);
    PreviewPane& pane = form.Preview();
    Choose(form, "d.bin");
    ASSERT_TRUE(form.hexPreview.Visible());
    EXPECT_EQ(pane.Facts(), "DATA, 70000 bytes");
    form.hexPreview.SetFocus();
    ASSERT_TRUE(pane.ShortCut('G', true));
    pane.searchBox.SetText("0x1230");
    pane.ShortCut(VK_RETURN, false);
    EXPECT_EQ(form.hexPreview.MarkOffset(), 0x1230u);
    const std::uint64_t perLine = form.hexPreview.BytesPerLine();
    // In view: at or below the top line, within the lines the pane shows.
    EXPECT_LE(form.hexPreview.TopLine(), 0x1230u / perLine);
    EXPECT_LT(0x1230u / perLine - form.hexPreview.TopLine(), 40u);

    const struct {
        const char* typed;
        std::uint64_t offset;
        std::uint64_t length;
    } finds[] = {{"\"NEEDLE", 0x1234, 6}, {"de ad BE EF", 0x10000, 4}, {"4E 45", 0x1234, 2}};
    for (const auto& c : finds) {
        form.hexPreview.SetFocus();
        ASSERT_TRUE(pane.ShortCut('F', true));
        pane.searchBox.SetText(c.typed);
        pane.ShortCut(VK_RETURN, false);
        EXPECT_EQ(form.hexPreview.MarkOffset(), c.offset) << c.typed;
        EXPECT_EQ(form.hexPreview.MarkLength(), c.length) << c.typed;
        EXPECT_LE(form.hexPreview.TopLine(), c.offset / perLine) << c.typed;
    }
    beeps = 0;
    for (const char* typed : {"\"absent", "XYZ", "1"}) {
        pane.searchBox.SetText(typed);
        pane.ShortCut(VK_RETURN, false);
    }
    EXPECT_EQ(beeps, 3);
    // Go To past the end beeps; the mark stays.
    ASSERT_TRUE(pane.ShortCut('G', true));
    pane.searchBox.SetText("11170");
    pane.ShortCut(VK_RETURN, false);
    EXPECT_EQ(beeps, 4);
    EXPECT_EQ(form.hexPreview.MarkOffset(), 0x1234u);
    // A search starts where Go To went.
    pane.searchBox.SetText("1235");
    pane.ShortCut(VK_RETURN, false);
    ASSERT_TRUE(pane.ShortCut('F', true));
    pane.searchBox.SetText("11 11");
    pane.ShortCut(VK_RETURN, false);
    EXPECT_EQ(form.hexPreview.MarkOffset(), 0x123Au);

    // An entry whose data the archive's end cuts short (3095 of its 4096
    // bytes there): marked where its size says there are bytes the reader
    // cannot give, in the last line it draws, and drawn.
    Choose(form, "cut.bin");
    form.hexPreview.SetFocus();
    ASSERT_TRUE(pane.ShortCut('G', true));
    pane.searchBox.SetText("C17");
    pane.ShortCut(VK_RETURN, false);
    EXPECT_EQ(form.hexPreview.MarkOffset(), 0xC17u);
    UpdateWindow(form.hexPreview.Handle());
    pane.searchBox.SetText("\"absent");
    ASSERT_TRUE(pane.ShortCut('F', true));
    pane.ShortCut(VK_RETURN, false);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

}  // namespace
