#pragma once

// Edit > Open With Default Program (Enter, a double click on a row): the
// entry written into the window's private temporary folder and opened by
// the program the system gives its kind. A change to that file, seen by a
// watch on the folder, on the window's activation and before a Save, makes
// the entry a pending Replace with it, one step for each change; nothing
// reaches the archive before Save. Opened again, the entry's file is opened
// as it stands, edits and all. The files go with the temporary folder.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "change_editor.h"
#include "explorer_model.h"
#include "toolkit/folder_watch.h"
#include "toolkit/temp_folder.h"
#include "xpac/file_stamp.h"

class EditInPlace {
public:
    // message: posted to window when the folder changed; the window then calls Check.
    EditInPlace(HWND window, UINT message, explorer::ArchiveModel& model, ChangeEditor& editor,
                toolkit::TempFolder& folder);

    // False, and nothing done, for a row whose data is no entry of the
    // archive yet (a pending addition, an entry replaced by a picked file).
    // Throws what writing the file throws.
    bool Open(std::uint32_t entry);
    // Takes every opened file of the archive shown that changed since it
    // was last looked at; does nothing while changes cannot be made
    // (editable false), so the change is taken the next time.
    void Check(bool editable);
    // The file the entry of this hash of the archive shown was opened as,
    // empty for none.
    std::string FileOf(std::uint32_t hash) const;

private:
    struct Opened {
        std::string archive;  // full path
        std::uint32_t hash;
        std::string path;
        brv::FileStamp stamp;  // as last taken
    };
    // The opened file of this hash of the archive shown; npos for none.
    std::size_t Find(std::uint32_t hash) const;
    std::string Write(std::uint32_t entry);

    HWND window_;
    UINT message_;
    explorer::ArchiveModel& model_;
    ChangeEditor& editor_;
    toolkit::TempFolder& folder_;
    std::vector<Opened> opened_;
    std::unique_ptr<toolkit::FolderWatch> watch_;
};
