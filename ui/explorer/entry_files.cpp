/*
 * Marks the wanted records in a table of flags, lends the archive's file to the unpacking, and has
 * a filter pick out the marked records as it runs. What the unpacking reports on the way is
 * tallied into the result. The walk below a folder is separate: it lists whatever files stand
 * there, so a caller that unpacked one entry can learn the path it was given.
 */
#include "entry_files.h"

#include <windows.h>

#include "xpac/unpack.h"

namespace {

// Counts what the unpacking wrote; a name refused is told before its entry.
class Tally : public brv::UnpackEvents {
public:
    EntryFiles files;

    // A refusal belongs to one entry: set by NameRefused, read when that entry is written, and
    // cleared when the next one starts.
    void EntryStarted(std::uint32_t, std::int32_t) override { refused_ = false; }
    void EntryResolved(const std::string&, std::uint32_t, std::uint32_t) override {}
    void EntryWritten() override
    {
        ++files.written;
        if (refused_)
            ++files.refused;
    }
    void UnpackFinished() override {}
    void NameRefused(const std::string&, std::uint32_t) override { refused_ = true; }

private:
    bool refused_ = false;
};

// The model reads its archive again once the unpacking has it no more.
class FileLent {
public:
    // Releasing here and taking back in the destructor gives the model its file again even when
    // the unpacking throws.
    explicit FileLent(explorer::ArchiveModel& model) : model_(model) { model_.ReleaseFile(); }
    ~FileLent() { model_.TakeFileBack(); }
    FileLent(const FileLent&) = delete;
    FileLent& operator=(const FileLent&) = delete;

private:
    explorer::ArchiveModel& model_;
};

}  // namespace

EntryFiles WriteEntryFiles(explorer::ArchiveModel& model, const std::vector<std::uint32_t>& entries,
                           const std::string& folder, const std::string& dropFolder)
{
    // The unpacking reads the table in its order and asks the filter once
    // per record, so its count is the record's index.
    std::vector<bool> chosen(model.Count(), false);
    for (const std::uint32_t index : entries)
        if (index < chosen.size() && !model.IsPending(index))
            chosen[index] = true;
    brv::UnpackOptions options;
    options.outputRoot = folder;
    options.dropFolder = dropFolder;
    // The count lives inside the lambda, hence mutable, and moves on for skipped records too: with
    // 0 and 2 marked of three, the answers are true, false, true.
    options.filter = [&chosen, record = std::size_t{0}](const std::string&, std::uint32_t) mutable {
        const bool take = record < chosen.size() && chosen[record];
        ++record;
        return take;
    };
    Tally tally;
    const FileLent lent(model);
    brv::UnpackArchive(model.Path(), *model.Names(), tally, options);
    return tally.files;
}

std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    if (folder.empty())
        return files;
    // Each folder on the stack ends in a backslash, so a name or the * pattern can simply be
    // appended.
    std::vector<std::string> folders{folder.back() == '\\' ? folder : folder + "\\"};
    while (!folders.empty()) {
        const std::string at = folders.back();
        folders.pop_back();
        WIN32_FIND_DATAA found{};
        const HANDLE search = FindFirstFileA((at + "*").c_str(), &found);
        // A folder that cannot be listed is passed over, and the walk goes on with the others.
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                folders.push_back(at + name + "\\");
            else
                files.push_back(at + name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return files;
}
