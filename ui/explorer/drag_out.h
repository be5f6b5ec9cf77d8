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

#include "entry_files.h"
#include "explorer_model.h"
#include "toolkit/file_drag.h"
#include "toolkit/temp_folder.h"

class DragOut {
public:
    DragOut(explorer::ArchiveModel& model, toolkit::TempFolder& folder) : model_(model), folder_(folder) {}

    // What a drag of the entries carries; dropFolder as Extract takes it.
    std::shared_ptr<toolkit::DraggedFiles> Files(const std::vector<std::uint32_t>& entries,
                                                 const std::string& dropFolder);
    // Runs the drag; what was written for the drop, nothing for a drag that
    // dropped nothing. Throws what the writing threw.
    EntryFiles Drag(const std::vector<std::uint32_t>& entries, const std::string& dropFolder);

private:
    explorer::ArchiveModel& model_;
    toolkit::TempFolder& folder_;
};
