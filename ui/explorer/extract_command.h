#pragma once

// Extract Selected and Extract All: where to (a folder typed or browsed for,
// with the paths below the folder chosen in the tree or full paths; all of
// them where the unpacker puts them), the unpacking on the work's thread
// under a progress window with Cancel, and a box that tells how it went.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "explorer_model.h"
#include "explorer_work.h"
#include "extract_events.h"

class ExtractCommand {
public:
    ExtractCommand(HWND owner, explorer::ArchiveModel& model, ExplorerWork& work);

    // Asks where to, then extracts the entries; treeFolder: the path of the
    // folder chosen in the tree, which the names lose unless full paths are
    // asked for.
    void Selected(const std::vector<std::uint32_t>& entries, const std::string& treeFolder);
    void All();
    // Writes the entries into folder, each name without dropFolder where it
    // starts with it.
    void Extract(const std::vector<std::uint32_t>& entries, const std::string& folder, const std::string& dropFolder);

    // Told once the archive is the window's to read again.
    std::function<void()> OnEnded;

private:
    void Ended(const JobEnd& end, const ExtractTally& tally, std::size_t count, const std::string& folder);

    HWND owner_;
    explorer::ArchiveModel& model_;
    ExplorerWork& work_;
    std::string folder_;  // offered by the dialog: the one chosen last
    bool fullPaths_ = false;
};
