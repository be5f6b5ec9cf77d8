/*
 * Runs three kinds of search from one edit box, with mode_ telling how the typed text is read.
 * Next either opens the box or passes the text to the finder for the mode. A text search takes its
 * start from the text view's selection, while bytes and offsets share nextFrom_, which SetData
 * puts back to 0 for new data.
 */
#include "preview_search.h"

#include <commctrl.h>

#include <string>

#include "toolkit/application.h"

namespace {

// What the box asks for, shown in it while it is empty.
const wchar_t* Cue(PreviewSearch::Mode mode)
{
    switch (mode) {
    case PreviewSearch::Mode::Text:
        return L"Find text (Enter, F3: next)";
    case PreviewSearch::Mode::Bytes:
        return L"Find bytes: DE AD BE EF, or \"text";
    default:
        return L"Go to offset (hexadecimal)";
    }
}

// The typed text as the text view holds its text: converted as the A
// functions convert it.
std::u16string Wide(const std::string& text)
{
    // One UTF-16 unit for each byte is room enough for the conversion; the string is then cut to
    // the count really converted.
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                                             wide.data(), static_cast<int>(wide.size()))));
    return {wide.begin(), wide.end()};
}

std::u16string WindowTextOf(HWND window)
{
    // The extra unit is for the terminating null, which GetWindowTextW writes but does not count
    // in its result.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return {text.begin(), text.end()};
}

}  // namespace

PreviewSearch::PreviewSearch(toolkit::TEdit& box, toolkit::TTextView& text, toolkit::THexView& hex)
    : box_(box), text_(text), hex_(hex)
{
    box_.SetVisible(false);
}

void PreviewSearch::SetData(std::uint64_t size, explorer::DataReader reader)
{
    size_ = size;
    reader_ = std::move(reader);
    nextFrom_ = 0;
}

void PreviewSearch::Open(Mode mode)
{
    // Compared with the old mode_, so this precedes the assignment. Going between Text and Bytes
    // keeps what was typed.
    if (mode != mode_ && (mode == Mode::Offset || mode_ == Mode::Offset))
        box_.SetText({});  // an offset is no search, nor a search an offset
    mode_ = mode;
    // TRUE keeps the cue visible while the box has the focus, which it gets just below.
    SendMessageW(box_.Handle(), EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(Cue(mode)));
    box_.SetVisible(true);
    box_.SetFocus();
    SendMessageA(box_.Handle(), EM_SETSEL, 0, -1);
}

void PreviewSearch::Close()
{
    if (!IsOpen())
        return;
    // Asked before the box is hidden, as hiding can move the focus. A focus elsewhere is left
    // where it is.
    const bool hadFocus = GetFocus() == box_.Handle();
    box_.SetVisible(false);
    if (hadFocus)
        (mode_ == Mode::Text ? static_cast<toolkit::TControl&>(text_) : hex_).SetFocus();
}

void PreviewSearch::Next(Mode mode)
{
    // With "1F0" typed as an offset, asking for Bytes opens an emptied box rather than searching
    // for 1F0.
    if (box_.Text().empty() || (mode != mode_ && (mode == Mode::Offset || mode_ == Mode::Offset))) {
        Open(mode);
        return;
    }
    mode_ = mode;
    switch (mode) {
    case Mode::Text:
        FindText();
        break;
    case Mode::Bytes:
        FindBytes();
        break;
    case Mode::Offset:
        GoToOffset();
        break;
    }
}

void PreviewSearch::FindText()
{
    const std::u16string shown = WindowTextOf(text_.Handle());
    const std::u16string what = Wide(box_.Text());
    DWORD start = 0, end = 0;
    SendMessageW(text_.Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Past the start of what was found last, so the next is found, not it.
    const std::size_t from = start != end ? start + 1 : end;
    // Starting one past the last match also finds overlapping ones: "aa" in "aaa" is found at 0,
    // then at 1. With only a caret the search starts right at it.
    const auto found = explorer::FindInText(shown, what, from);
    if (!found) {
        toolkit::Application.Beep();
        return;
    }
    SendMessageW(text_.Handle(), EM_SETSEL, *found, *found + what.size());
    SendMessageW(text_.Handle(), EM_SCROLLCARET, 0, 0);
}

void PreviewSearch::FindBytes()
{
    const auto what = explorer::TypedBytes(box_.Text());
    // Input that is no byte pattern, or data never set, counts as not found and beeps.
    const auto found = what && reader_ ? explorer::FindInData(reader_, size_, *what, nextFrom_) : std::nullopt;
    if (!found) {
        toolkit::Application.Beep();
        return;
    }
    nextFrom_ = *found + 1;
    hex_.Mark(*found, what->size());
}

void PreviewSearch::GoToOffset()
{
    const auto offset = explorer::TypedOffset(box_.Text());
    // The last offset allowed is size_ - 1: with 100 bytes, 63 is taken and 64 beeps. An empty
    // entry takes none.
    if (!offset || *offset >= size_) {
        toolkit::Application.Beep();
        return;
    }
    // Not one past it, as after a match: a search from here may match at the offset itself.
    nextFrom_ = *offset;
    hex_.Mark(*offset, 1);
}
