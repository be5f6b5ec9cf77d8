#pragma once

// The preview of the entry chosen in the list: text as text (the first MiB,
// Unicode decoded), pictures as pictures, anything else as hex read as it
// scrolls, and a WAV played on Play. The kind comes from the entry's data,
// whatever its name says.

#include <cstdint>
#include <optional>
#include <string>

#include "explorer_model.h"
#include "toolkit/controls.h"
#include "toolkit/views.h"

class PreviewPane {
public:
    PreviewPane(toolkit::TButton& play, toolkit::TTextView& text, toolkit::THexView& hex, toolkit::TImageView& image,
                explorer::ArchiveModel& model);
    // The system may still read a sound from this object: it is stopped first.
    ~PreviewPane();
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
    void Place(const RECT& button, const RECT& area);

private:
    enum class Kind { Text, Hex, Image };
    void ShowKind(Kind kind);
    void ShowText(std::uint32_t entry, std::string_view type);
    bool ShowPicture(std::uint32_t entry);
    void ShowHex(std::uint32_t entry);
    // The entry's bytes for a whole-data preview; empty when it is larger than limit.
    std::string EntryBytes(std::uint32_t entry, std::size_t limit);

    toolkit::TButton& play_;
    toolkit::TTextView& text_;
    toolkit::THexView& hex_;
    toolkit::TImageView& image_;
    explorer::ArchiveModel& model_;
    std::optional<std::uint32_t> shown_;
    std::string sound_;  // the WAV being played: the system reads it from here
};
