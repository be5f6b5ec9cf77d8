#pragma once

// File > Recent Files: the last archives opened, most recent first, kept in
// the settings; an archive that failed to open leaves the list.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "explorer_settings.h"
#include "toolkit/menu.h"

class RecentFiles {
public:
    RecentFiles(ExplorerSettings& settings, std::function<void(const std::string& path)> open);

    // Puts the items into the submenu, before the menu is built.
    void AddItemsTo(toolkit::TMenuItem& submenu);
    // Shows the list in the built menu: each path as it stands, numbered.
    void Show(const toolkit::TMainMenu& menu);
    void Opened(const toolkit::TMainMenu& menu, const std::string& path);
    void Failed(const toolkit::TMainMenu& menu, const std::string& path);

private:
    ExplorerSettings& settings_;
    std::function<void(const std::string&)> open_;
    std::vector<std::string> files_;
    std::vector<std::unique_ptr<toolkit::TMenuItem>> items_;
};
