#pragma once

// Tells a window that something changed in one of the folders it was given
// (a file written, renamed over, made or removed there), by a message posted
// to it from a thread of its own that waits on the system's change
// notifications. Each folder is watched by itself, not what is below it:
// Wine tells nothing of changes in subfolders of a watched tree. The window
// looks for itself at what changed: one message may stand for many changes.

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace toolkit {

class FolderWatch {
public:
    FolderWatch(HWND window, UINT message);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches folder from now on; false when the system cannot watch it, or
    // already watches as many folders as one thread can wait on (63).
    bool Add(const std::string& folder);

private:
    void Run() const;

    HWND window_;
    UINT message_;
    // Set to end the thread, or to have it take the folders added.
    HANDLE stop_;
    HANDLE added_;
    mutable std::mutex lock_;
    std::vector<HANDLE> changes_;  // under lock_
    std::thread thread_;
};

}  // namespace toolkit
