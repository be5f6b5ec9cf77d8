#pragma once

// Find in the preview, in a box along the pane's top: typed text in the
// text shown (either case of ASCII letters), typed bytes in the hex view
// (hexadecimal pairs, or text after a double quote), and Go To a typed
// offset there. Enter or F3 finds the next, from just past the last found,
// round to the start; Esc closes the box.

#include <windows.h>

#include <cstdint>

#include "preview_find.h"
#include "toolkit/controls.h"
#include "toolkit/views.h"

class PreviewSearch {
public:
    enum class Mode { Text, Bytes, Offset };
    PreviewSearch(toolkit::TEdit& box, toolkit::TTextView& text, toolkit::THexView& hex);

    // The entry's bytes, for a search in the hex view.
    void SetData(std::uint64_t size, explorer::DataReader reader);
    // Shows the box for mode, the focus in it, its text chosen.
    void Open(Mode mode);
    // Hides the box; the focus goes back to the view searched.
    void Close();
    bool IsOpen() const { return box_.Visible(); }
    Mode Current() const { return mode_; }
    // Finds the next, or goes to the offset typed; a beep when there is
    // nothing to find or go to. Opens the box when nothing is typed yet.
    void Next(Mode mode);

private:
    void FindText();
    void FindBytes();
    void GoToOffset();

    toolkit::TEdit& box_;
    toolkit::TTextView& text_;
    toolkit::THexView& hex_;
    Mode mode_ = Mode::Text;
    std::uint64_t size_ = 0;
    explorer::DataReader reader_;
    // Where the next search for bytes starts: past the last found, or at
    // the offset gone to.
    std::uint64_t nextFrom_ = 0;
};
