/*
 * Asks the user for files or a folder and puts text on the clipboard. Each Execute takes its
 * answer from the hook when one is set, otherwise from the system dialog, and stores it in the
 * dialog object, where it seeds the next showing. A cancelled dialog leaves the earlier choice
 * untouched. Several files travel as one string with a path on each line, whichever side answered,
 * and TOpenDialog::Execute splits it.
 */
#include "dialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "application.h"

namespace toolkit {

namespace {

OpenDialogHook& Hook()
{
    // Made on first use and shared by all open and save dialogs. It starts empty, which tests as
    // false and means the system dialog.
    static OpenDialogHook hook;
    return hook;
}

FolderDialogHook& FolderHook()
{
    static FolderDialogHook hook;
    return hook;
}

int CALLBACK PreselectFolder(HWND dialog, UINT message, LPARAM /*lParam*/, LPARAM folder)
{
    // The selection can be set only once the dialog reports itself ready. TRUE says that folder
    // points to a path and not to an item list.
    if (message == BFFM_INITIALIZED && folder != 0)
        SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, folder);
    return 0;
}

struct ItemListDeleter {
    // The shell allocates the list with the COM task allocator, so it must be freed there.
    void operator()(ITEMIDLIST* list) const { CoTaskMemFree(list); }
};

// "Description|pattern|..." as the system wants it: zero-separated, ending in
// two zero bytes.
std::string SystemFilter(const std::string& filter)
{
    std::string result = filter;
    for (char& character : result)
        if (character == '|')
            character = '\0';
    // "Text|*.txt" becomes Text, 0, *.txt, 0, 0. Both zeros are added whether or not the filter
    // ends in a bar.
    result += '\0';
    result += '\0';
    return result;
}

}  // namespace

void TOpenDialog::SetHook(OpenDialogHook hook) { Hook() = std::move(hook); }

bool TOpenDialog::Execute(HWND owner)
{
    Application.CountNestedLoop();
    const std::optional<std::string> chosen = Hook() ? Hook()(*this) : ShowSystemDialog(owner);
    if (!chosen)
        return false;
    fileNames.clear();
    for (std::size_t start = 0; start <= chosen->size();) {
        // A missing line end counts as the end of the text, so a single path without one works
        // too. Empty lines are skipped: "a", "b" and a final line end give two names.
        const std::size_t end = std::min(chosen->find('\n', start), chosen->size());
        if (end > start)
            fileNames.push_back(chosen->substr(start, end - start));
        start = end + 1;
    }
    fileName = fileNames.empty() ? std::string() : fileNames.front();
    return !fileNames.empty();
}

namespace {

// A multiple choice comes back as the folder, then each file name, each
// ending in a zero byte; a single one as its full path.
std::string ChosenLines(const std::vector<char>& buffer)
{
    const std::string first(buffer.data());
    std::vector<std::string> names;
    // The folder C:\docs followed by a.txt and b.txt gives the lines C:\docs\a.txt and
    // C:\docs\b.txt. After a single full path comes a zero byte at once, so names stays empty.
    for (const char* name = buffer.data() + first.size() + 1; *name != '\0'; name += std::strlen(name) + 1)
        names.push_back(name);
    if (names.empty())
        return first;
    std::string lines;
    // The root of a drive, such as C:\, already ends in its separator.
    const char* separator = first.empty() || first.back() == '\\' ? "" : "\\";
    for (const std::string& name : names)
        lines += first + separator + name + '\n';
    return lines;
}

}  // namespace

std::optional<std::string> TOpenDialog::ShowSystemDialog(HWND owner) const
{
    // Room for long paths; the name chosen last is offered again.
    std::vector<char> name(32768, '\0');
    lstrcpynA(name.data(), fileName.c_str(), static_cast<int>(name.size()));
    const std::string systemFilter = SystemFilter(filter);
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = systemFilter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
    dialog.lpstrTitle = title.c_str();
    // In a multiple choice, OFN_EXPLORER gives the zero-separated names that ChosenLines reads;
    // the old style separates them by spaces.
    dialog.Flags = options | OFN_EXPLORER;
    // Zero means cancelled or failed, for instance by a choice too long for the buffer; both count
    // as no choice.
    if (!(forSaving ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog)))
        return std::nullopt;
    if ((options & OFN_ALLOWMULTISELECT) != 0)
        return ChosenLines(name);
    return std::string(name.data());
}

void TFolderDialog::SetHook(FolderDialogHook hook) { FolderHook() = std::move(hook); }

bool TFolderDialog::Execute(HWND owner)
{
    Application.CountNestedLoop();
    const std::optional<std::string> chosen = FolderHook() ? FolderHook()(*this) : ShowSystemDialog(owner);
    if (!chosen)
        return false;
    folder = *chosen;
    return true;
}

std::optional<std::string> TFolderDialog::ShowSystemDialog(HWND owner) const
{
    std::vector<char> display(MAX_PATH, '\0');
    BROWSEINFOA browse{};
    browse.hwndOwner = owner;
    browse.pszDisplayName = display.data();
    browse.lpszTitle = title.c_str();
    // The new dialog style needs COM initialized on the calling thread.
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    browse.lpfn = &PreselectFolder;
    browse.lParam = folder.empty() ? 0 : reinterpret_cast<LPARAM>(folder.c_str());
    const std::unique_ptr<ITEMIDLIST, ItemListDeleter> chosen(SHBrowseForFolderA(&browse));
    if (!chosen)
        return std::nullopt;
    std::vector<char> path(MAX_PATH, '\0');
    // Fails for an item with no place in the file system, which then counts as cancelled.
    if (!SHGetPathFromIDListA(chosen.get(), path.data()))
        return std::nullopt;
    return std::string(path.data());
}

bool CopyToClipboard(HWND owner, const std::string& text)
{
    if (!OpenClipboard(owner))
        return false;
    // Emptying also makes owner the clipboard's owner, which placing data requires.
    EmptyClipboard();
    bool copied = false;
    // The clipboard takes only movable memory, and CF_TEXT has to end in a zero byte, hence the
    // extra one.
    if (const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        if (void* const bytes = GlobalLock(memory)) {
            std::memcpy(bytes, text.c_str(), text.size() + 1);
            GlobalUnlock(memory);
            // The clipboard owns the memory once it takes it.
            copied = SetClipboardData(CF_TEXT, memory) != nullptr;
        }
        // Reached when the lock failed or the clipboard refused the memory; in both cases it is
        // still ours to free.
        if (!copied)
            GlobalFree(memory);
    }
    CloseClipboard();
    return copied;
}

}  // namespace toolkit
