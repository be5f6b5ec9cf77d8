#pragma once

// Entries dragged out of the window: the selected rows, or a folder of the
// tree with everything below it, to any drop target that takes files. At
// the drop they are written into a new folder of the window's private
// temporary folder, named as Extract Selected names them (a row's name
// below the folder shown, a dragged folder's entries below its parent, so
// the folder itself arrives), and the target moves them from there.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive_view.h"
#include "entry_files.h"
#include "explorer_model.h"
#include "explorer_work.h"
#include "toolkit/file_drag.h"
#include "toolkit/temp_folder.h"

// What one drag carries.
class DraggedEntries : public toolkit::DraggedFiles {
public:
    DraggedEntries(explorer::ArchiveModel& model, toolkit::TempFolder& folder, std::vector<std::uint32_t> entries,
                   std::string dropFolder);

    bool Empty() const { return entries_.empty(); }
    std::vector<std::string> Paths() override;
    void Write() override;
    // What the drop wrote.
    const EntryFiles& Written() const { return written_; }

private:
    const std::string& Folder();
    std::vector<std::string> WrittenPaths() const;

    explorer::ArchiveModel& model_;
    toolkit::TempFolder& folder_;
    std::vector<std::uint32_t> entries_;
    std::string dropFolder_;
    std::string own_;   // this drag's folder, made when first asked for
    std::string into_;  // the same, once written
    EntryFiles written_;
};

class DragOut {
public:
    // view: told what a drop wrote; work: none may run while a drag writes.
    DragOut(explorer::ArchiveModel& model, toolkit::TempFolder& folder, ArchiveView& view, const ExplorerWork& work)
        : model_(model), folder_(folder), view_(view), work_(work)
    {
    }

    // The rows' entries, named below the folder shown (its path).
    std::shared_ptr<DraggedEntries> Rows(const std::vector<std::uint32_t>& entries, const std::string& shownFolder);
    // A folder of the tree with everything below it, under its own name.
    std::shared_ptr<DraggedEntries> Folder(std::uint32_t folder);
    // Runs the drag; what was written for the drop, nothing for a drag that
    // dropped nothing. Throws what the writing threw.
    static EntryFiles Drag(const std::shared_ptr<DraggedEntries>& files);
    // Runs the drag of the list or the tree: a beep while a job has the
    // archive or for nothing to drag, what the drop wrote in the status bar.
    void Start(const std::shared_ptr<DraggedEntries>& dragged);
    // Paths of this window's own drag, let go over the window itself.
    bool Own(const std::vector<std::string>& paths);

private:
    explorer::ArchiveModel& model_;
    toolkit::TempFolder& folder_;
    ArchiveView& view_;
    const ExplorerWork& work_;
};
