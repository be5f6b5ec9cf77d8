#pragma once

// Extract Selected and Extract All: where to (a folder typed or browsed for;
// Selected with the paths below the folder chosen in the tree or full paths,
// All with full paths into the unpacker's folder unless another is chosen),
// a look on the work's thread for files there that the extraction would
// change, asked about before any is written over, then the unpacking on the
// work's thread under a progress window with Cancel, and a box that tells
// how it went.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive_view.h"
#include "explorer_menu.h"
#include "explorer_model.h"
#include "explorer_work.h"
#include "extract_events.h"
#include "xpac/unpack.h"

class ExtractCommand {
public:
    ExtractCommand(HWND owner, explorer::ArchiveModel& model, ExplorerWork& work);

    // File > Extract Selected, on the entries the view has chosen, and
    // Extract All: a beep while a job runs or with nothing to extract.
    void Wire(ExplorerMenu& menu, const ArchiveView& view);

    // Asks where to, then extracts the entries; treeFolder: the path of the
    // folder chosen in the tree, which the names lose unless full paths are
    // asked for, or some entry lies outside it.
    void Selected(const std::vector<std::uint32_t>& entries, const std::string& treeFolder);
    void All();
    // Writes the entries into folder, each name without dropFolder when
    // every one starts with it (else every name whole: one rule for them
    // all). Files there that the extraction would change are asked about
    // first: written over, kept (those entries left out), or nothing done.
    void Extract(const std::vector<std::uint32_t>& entries, const std::string& folder, const std::string& dropFolder);

    // Told once the archive is the window's to read again.
    std::function<void()> OnEnded;

private:
    // The entries the options take, each by its place in the table.
    using Chosen = std::shared_ptr<std::vector<bool>>;
    bool AllBelow(const std::vector<std::uint32_t>& entries, const std::string& folder) const;
    brv::UnpackOptions Options(const Chosen& chosen, const std::string& folder, const std::string& dropFolder) const;
    void Checked(const JobEnd& end, const std::vector<brv::ChangedOutput>& changed, const Chosen& chosen,
                 std::size_t count, const std::string& folder, const std::string& dropFolder);
    // False when nothing is to be done.
    bool AskAbout(const std::vector<brv::ChangedOutput>& changed, std::vector<bool>& chosen, std::size_t& count) const;
    // kept: the entries left out to keep their files.
    void Write(const Chosen& chosen, std::size_t count, std::size_t kept, const std::string& folder,
               const std::string& dropFolder);
    void Ended(const JobEnd& end, const ExtractTally& tally, std::size_t count, std::size_t kept,
               const std::string& folder);
    void Release();

    HWND owner_;
    explorer::ArchiveModel& model_;
    ExplorerWork& work_;
    std::string folder_;  // offered by the dialog: the one chosen last
    bool fullPaths_ = false;
};
