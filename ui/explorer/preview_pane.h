#pragma once

// The preview of the entry chosen in the list: text as text (the first MiB,
// read in its encoding), pictures as pictures (fit to the pane, or zoomed),
// sounds (WAV, Ogg Vorbis) played on Play and stopped on Stop, anything else
// as hex read as it scrolls. A line above the view tells what is shown: the
// text's encoding, the picture's size, format and mip levels, the sound's
// channels and length, or why it cannot be shown. The kind comes from the
// entry's data, whatever its name says. Ctrl+F finds in the text or the hex,
// F3 finds the next, Ctrl+G goes to an offset in the hex.

#include <cstdint>
#include <optional>
#include <string>

#include "explorer_model.h"
#include "preview_search.h"
#include "sound_player.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/views.h"

class PreviewPane {
public:
    PreviewPane(toolkit::TForm& form, toolkit::TButton& play, toolkit::TTextView& text, toolkit::THexView& hex,
                toolkit::TImageView& image, explorer::ArchiveModel& model);
    PreviewPane(const PreviewPane&) = delete;
    PreviewPane& operator=(const PreviewPane&) = delete;

    // Shows the entry, unless it is shown already.
    void Show(std::uint32_t entry);
    // Shows nothing: the entry's bytes, maybe of another archive or of a
    // file no longer chosen, must not stay in view.
    void Clear();
    // The entry shown, if any.
    std::optional<std::uint32_t> Shown() const { return shown_; }
    // Plays the entry shown; a beep when it is no sound that plays.
    void Play();
    void Stop();
    // The row above the view (button gives its height and where it starts)
    // and the view's area.
    void Place(const RECT& button, const RECT& area);
    // The pane's keys (Ctrl+F, F3, Ctrl+G, Enter and Esc in the search
    // box) while the focus is in the pane; true when it took the key.
    bool ShortCut(WPARAM key, bool control);

    // What the line above the view says.
    std::string Facts() const { return facts_.Text(); }
    bool HasFocus() const;
    // A sound is being made ready to play.
    bool SoundPending() const { return player_.Pending(); }

    // The pane's own controls, for the window's tests.
    StopButton stop;
    toolkit::TButton fit;
    toolkit::TButton actualSize;
    toolkit::TButton find;
    toolkit::TButton goToOffset;
    toolkit::TEdit searchBox;

private:
    enum class Kind { Text, Hex, Image };
    void ShowKind(Kind kind);
    // Text by its byte-order mark, whatever type its first bytes gave it.
    bool StartsAsText(std::uint32_t entry);
    void ShowText(std::uint32_t entry, std::string_view type);
    // False, with why in failure, when the picture cannot be shown.
    bool ShowPicture(std::uint32_t entry, const std::string& format, std::string& failure);
    void ShowHex(std::uint32_t entry, const std::string& facts);
    void ShowSound(std::uint32_t entry);
    void ShowZoom();
    // The entry's bytes for a whole-data preview; empty when it is larger than limit.
    std::string EntryBytes(std::uint32_t entry, std::size_t limit);
    void PlaceRow();
    PreviewSearch::Mode SearchMode() const { return kind_ == Kind::Text ? PreviewSearch::Mode::Text : PreviewSearch::Mode::Bytes; }

    toolkit::TButton& play_;
    toolkit::TTextView& text_;
    toolkit::THexView& hex_;
    toolkit::TImageView& image_;
    toolkit::TEdit facts_;
    explorer::ArchiveModel& model_;
    Kind kind_ = Kind::Text;
    bool sound_ = false;
    std::string pictureFacts_;  // of the picture shown
    RECT row_{};
    std::optional<std::uint32_t> shown_;
    PreviewSearch search_;
    SoundPlayer player_;
};
