#pragma once

// The small window an extraction runs under: its progress and a Cancel
// button. The unpacking pumps the program's messages through it, so the
// explorer repaints and Cancel answers while the entries are written.

#include <cstdint>
#include <string>

#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/views.h"
#include "uMain.h"
#include "xpac/unpack.h"

struct ExtractTally {
    std::size_t written = 0;
    std::uint64_t bytes = 0;
    std::size_t refused = 0;
    bool cancelled = false;
};

class ExtractProgress : public toolkit::TForm, public brv::UnpackEvents {
public:
    explicit ExtractProgress(HWND owner);

    toolkit::TProgressBar bar;
    toolkit::TButton cancel;

    // Unpacks what options.filter takes, with every other window of the
    // program disabled; a Cancel stops it after the entry being written.
    // Throws what the unpacking throws.
    ExtractTally Run(const std::string& archivePath, const brv::NameBase& names, const brv::UnpackOptions& options);

    void EntryStarted(std::uint32_t index, std::int32_t count) override;
    void EntryResolved(const std::string& name, std::uint32_t dataOffset, std::uint32_t dataSize) override;
    void EntryWritten() override;
    void UnpackFinished() override;
    void NameRefused(const std::string& name, std::uint32_t hash) override;

protected:
    void CloseQuery() override;

private:
    void ShowPosition();

    ExtractTally tally_;
    int position_ = 0;
    std::uint32_t resolvedSize_ = 0;
    bool refusedPending_ = false;
    MessagePump pump_;
};
