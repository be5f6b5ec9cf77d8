/*
 * Keeps a fixed set of menu items whose commands stay the same while the paths behind them change.
 * A click looks up files_ by the item's index, and Show fills files_ from the settings and
 * rebuilds the submenu to match. AddItemsTo must come before the menu is built, since Show finds
 * the submenu in the built menu.
 */
#include "recent_files.h"

#include <windows.h>

#include "xpac/system_files.h"

RecentFiles::RecentFiles(ExplorerSettings& settings, std::function<void(const std::string& path)> open)
    : settings_(settings), open_(std::move(open))
{
    for (std::size_t i = 0; i < kMaxRecentFiles; ++i)
        items_.push_back(std::make_unique<toolkit::TMenuItem>(std::to_string(i + 1), [this, i] {
            // There are kMaxRecentFiles items however short the list is.
            if (i < files_.size())
                open_(files_[i]);
        }));
}

void RecentFiles::AddItemsTo(toolkit::TMenuItem& submenu)
{
    for (const auto& item : items_)
        submenu.Add(*item);
}

void RecentFiles::Show(const toolkit::TMainMenu& menu)
{
    files_ = settings_.RecentFiles();
    // The submenu that holds the first item.
    const HMENU file = GetSubMenu(menu.Handle(), 0);
    HMENU recent = nullptr;
    for (int i = 0; i < GetMenuItemCount(file) && recent == nullptr; ++i)
        recent = GetSubMenu(file, i);
    if (recent == nullptr)
        return;
    // Position 0 each time, because the remaining items move up after a deletion.
    while (GetMenuItemCount(recent) > 0)
        DeleteMenu(recent, 0, MF_BYPOSITION);
    for (std::size_t i = 0; i < files_.size(); ++i) {
        // The path as it stands: an '&' in it is no mnemonic.
        std::string caption(1, '&');
        // The second path, C:\a&b, becomes "&2 C:\a&&b", so its digit is the mnemonic.
        caption += std::to_string(i + 1);
        caption += ' ';
        for (const char c : files_[i])
            caption += c == '&' ? std::string("&&") : std::string(1, c);
        // Reuses the command of the item made for this index, so files_ must not be longer than
        // items_.
        AppendMenuA(recent, MF_STRING, static_cast<UINT_PTR>(items_[i]->Command()), caption.c_str());
    }
    if (files_.empty())
        AppendMenuA(recent, MF_STRING | MF_GRAYED, 0, "(none)");
}

void RecentFiles::Opened(const toolkit::TMainMenu& menu, const std::string& path)
{
    // Made full here and in Failed, so both name an archive alike in the settings.
    settings_.AddRecentFile(brv::FullPath(path));
    Show(menu);
}

void RecentFiles::Failed(const toolkit::TMainMenu& menu, const std::string& path)
{
    settings_.RemoveRecentFile(brv::FullPath(path));
    Show(menu);
}
