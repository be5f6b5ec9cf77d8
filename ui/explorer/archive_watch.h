#pragma once

// Whether the archive shown is still the file on disk: another program (an
// xpac update, a mod manager) may write it or rename another over it while
// the window shows it, and the window must not go on showing, extracting or
// saving on the table it read before. Looked at now and then on the window's
// thread, a look being one query of the file's size and time.

#include <windows.h>

#include <optional>

#include "explorer_model.h"
#include "xpac/file_stamp.h"

class ArchiveWatch {
public:
    // Looks every intervalMs while the window lives, by WM_TIMER messages
    // with timerId to window, which IsTimer tells from its other messages.
    ArchiveWatch(HWND window, UINT_PTR timerId, UINT intervalMs);
    ~ArchiveWatch();
    ArchiveWatch(const ArchiveWatch&) = delete;
    ArchiveWatch& operator=(const ArchiveWatch&) = delete;

    bool IsTimer(UINT message, WPARAM wParam) const { return message == WM_TIMER && wParam == timerId_; }

    enum class Step {
        Nothing,    // as read, or as the user chose to keep it
        ReadAgain,  // changed, nothing pending: read it again at once
        Ask,        // changed with changes pending: ask before reading it again
    };
    Step Look(const explorer::ArchiveModel& model, bool changesPending) const;
    // The user keeps the archive shown as it was read: not asked again until
    // the file changes once more.
    void Kept(const explorer::ArchiveModel& model);

private:
    HWND window_;
    UINT_PTR timerId_;
    std::optional<brv::FileStamp> kept_;
};
