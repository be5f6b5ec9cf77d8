/*
 * One thread waits on the stop event, the wake-up event and a change handle for each folder, and
 * posts the message when a folder's handle fires. Add stores the new handle under the lock before
 * it sets the wake-up, so the copy Run then takes of the list holds it.
 */
#include "folder_watch.h"

namespace toolkit {

namespace {

constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
                           FILE_NOTIFY_CHANGE_LAST_WRITE;
// The stop and the wake-up take two of the handles one wait takes.
constexpr std::size_t kMostFolders = MAXIMUM_WAIT_OBJECTS - 2;

}  // namespace

FolderWatch::FolderWatch(HWND window, UINT message)
    : window_(window),
      message_(message),
      stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      added_(CreateEventA(nullptr, FALSE, FALSE, nullptr))
{
    thread_ = std::thread([this] { Run(); });
}

FolderWatch::~FolderWatch()
{
    // The thread may be waiting on these handles, so it has to end before they are closed.
    SetEvent(stop_);
    thread_.join();
    for (const HANDLE change : changes_)
        FindCloseChangeNotification(change);
    CloseHandle(added_);
    CloseHandle(stop_);
}

bool FolderWatch::Add(const std::string& folder)
{
    {
        const std::lock_guard<std::mutex> held(lock_);
        if (changes_.size() >= kMostFolders)
            return false;
    }
    const HANDLE change = FindFirstChangeNotificationA(folder.c_str(), FALSE, kChanges);
    if (change == INVALID_HANDLE_VALUE)
        return false;
    {
        const std::lock_guard<std::mutex> held(lock_);
        changes_.push_back(change);
    }
    SetEvent(added_);
    return true;
}

void FolderWatch::Run() const
{
    for (;;) {
        std::vector<HANDLE> waits{stop_, added_};
        {
            const std::lock_guard<std::mutex> held(lock_);
            waits.insert(waits.end(), changes_.begin(), changes_.end());
        }
        const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED)
            return;
        if (woken == WAIT_OBJECT_0 + 1)
            continue;
        PostMessageA(window_, message_, 0, 0);
        // Arms the handle for the next change; left signalled, it would end every following wait
        // at once.
        FindNextChangeNotification(waits[woken - WAIT_OBJECT_0]);
    }
}

}  // namespace toolkit
