#pragma once

// A private folder of the user's temporary folder for files a window writes
// for other programs (entries dragged out, entries opened in their own
// programs): made when first asked for, named so no other run meets it, and
// removed with everything in it when the object goes.

#include <string>
#include <utility>

namespace toolkit {

class TempFolder {
public:
    // prefix: the start of the folder's name.
    explicit TempFolder(std::string prefix) : prefix_(std::move(prefix)) {}
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, ending in '\', made now if it is not yet. Throws "Cannot
    // create file ..." when it cannot be made.
    const std::string& Path();
    // A new empty folder in it, ending in '\'.
    std::string NewFolder();
    bool Made() const { return !path_.empty(); }

private:
    std::string prefix_;
    std::string path_;
    unsigned folders_ = 0;
};

// Removes a folder and everything below it; what cannot be removed (a file
// another program holds open) stays.
void RemoveFolderTree(const std::string& folder);

}  // namespace toolkit
