/*
 * Makes a uniquely named folder under the user's temporary folder on first use, hands out numbered
 * subfolders in it, and deletes the whole tree on destruction. The stored path is filled only once
 * the folder has been created, so it doubles as the sign that there is something to delete.
 */
#include "temp_folder.h"

#include <windows.h>

#include "xpac/xpac_error.h"

namespace toolkit {

namespace {

std::string WithoutSeparator(const std::string& folder)
{
    return !folder.empty() && folder.back() == '\\' ? folder.substr(0, folder.size() - 1) : folder;
}

[[noreturn]] void ThrowCannotCreate(const std::string& path, DWORD error)
{
    // The system allocates the message, and text stays null when there is none for the code. The
    // closing full stop and line break are cut: "Access is denied.\r\n" ends as "Access is
    // denied".
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = text != nullptr ? text : "";
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ' || reason.back() == '\r' ||
                               reason.back() == '\n'))
        reason.pop_back();
    throw brv::XpacError("Cannot create file \"" + path + "\". " + reason);
}

}  // namespace

TempFolder::~TempFolder()
{
    if (Made())
        RemoveFolderTree(path_);
}

const std::string& TempFolder::Path()
{
    if (Made())
        return path_;
    char temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(MAX_PATH + 1, temp);
    const std::string base = std::string(temp, length) + prefix_ + "-" + std::to_string(GetCurrentProcessId()) + "-";
    // A name another run left behind, or took first, is passed over.
    for (DWORD tick = GetTickCount();; ++tick) {
        // With prefix "view", process 1234 and tick 5000 the first try is "view-1234-5000", the
        // next "view-1234-5001". Creating the folder is itself the test for a free name, so two
        // runs cannot both take one.
        const std::string candidate = base + std::to_string(tick);
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate + "\\";
            return path_;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            ThrowCannotCreate(candidate, GetLastError());
    }
}

std::string TempFolder::NewFolder()
{
    const std::string& parent = Path();
    for (;;) {
        // Numbers start at 1, and one already present is skipped.
        const std::string folder = parent + std::to_string(++folders_);
        if (CreateDirectoryA(folder.c_str(), nullptr))
            return folder + "\\";
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            ThrowCannotCreate(folder, GetLastError());
    }
}

void RemoveFolderTree(const std::string& folder)
{
    const std::string path = WithoutSeparator(folder);
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // These name the folder itself and its parent; following them would recurse without
            // end or delete outside the tree.
            if (name == "." || name == "..")
                continue;
            const std::string item = path + "\\" + name;
            // A link to a folder goes as a link: what it leads to is not ours.
            const bool folderItself = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                      (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
            if (folderItself) {
                RemoveFolderTree(item);
                continue;
            }
            // DeleteFileA refuses a read-only file.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
                SetFileAttributesA(item.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                RemoveDirectoryA(item.c_str());
            else
                DeleteFileA(item.c_str());
        } while (FindNextFileA(search, &found));
        // Closed before the removal below, since an open search keeps the folder in use.
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

}  // namespace toolkit
