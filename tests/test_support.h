#pragma once

// Real files in a fresh temporary folder per test, and what the engine's
// tests share: a recorder of an unpacking's notifications, a folder to unpack
// in, and the message of a failure.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/file.h"
#include "xpac/hash_text.h"
#include "xpac/name_base.h"
#include "xpac/unpack.h"
#include "xpac/xpac_error.h"

namespace test {

class TempDir {
public:
    TempDir()
    {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("xpac-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // A path inside the folder as the engine takes it.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The message of the XpacError action throws; "no error" when it throws none.
inline std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const brv::XpacError& error) {
        return error.what();
    }
    return "no error";
}

// Every notification of an unpacking: as one line each in log, in the order
// given, and in the fields below it.
class Recorder : public brv::UnpackEvents {
public:
    void EntryStarted(std::uint32_t index, std::int32_t count) override
    {
        started = index;
        log.push_back("started " + std::to_string(index) + "/" + std::to_string(count));
        if (onStarted)
            onStarted();
    }
    void EntryResolved(const std::string& name, std::uint32_t dataOffset, std::uint32_t dataSize) override
    {
        resolved.push_back(name);
        log.push_back("resolved " + name + " " + brv::FormatOffset(dataOffset) + " " + std::to_string(dataSize));
        if (onResolved)
            onResolved();
    }
    void EntryWritten() override
    {
        ++written;
        log.push_back("written");
        if (onWritten)
            onWritten();
    }
    void UnpackFinished() override
    {
        finished = true;
        log.push_back("finished");
    }
    void NameRefused(const std::string& name, std::uint32_t hash) override
    {
        refused.push_back(name);
        log.push_back("refused " + name + " " + brv::FormatHash(hash));
    }

    std::vector<std::string> log;
    std::uint32_t started = 0;
    std::vector<std::string> resolved;
    std::vector<std::string> refused;
    std::size_t written = 0;
    bool finished = false;
    std::function<void()> onStarted;
    std::function<void()> onResolved;
    std::function<void()> onWritten;
};

// A temporary folder with a names list, names.list, and an archive,
// <stem>.xpac, in archiveFolder (relative to it, empty for itself); the
// unpacking writes into the folder <stem> beside the archive.
class UnpackWorkspace {
public:
    UnpackWorkspace(const std::string& names, const std::filesystem::path& archiveFolder, const std::string& stem)
        : archiveFolder_(dir.Path() / archiveFolder), stem_(stem)
    {
        std::filesystem::create_directories(archiveFolder_);
        WriteFile(NamesPath(), names);
        base.LoadNameBase(NamesPath().string());
    }

    const std::filesystem::path& ArchiveFolder() const { return archiveFolder_; }
    std::filesystem::path NamesPath() const { return dir.Path() / "names.list"; }
    std::string Archive() const { return (archiveFolder_ / (stem_ + ".xpac")).string(); }
    std::string Root() const
    {
        return brv::platform::FullPath((archiveFolder_ / stem_).string()) + brv::platform::kPathSeparator;
    }
    // Where an entry of this archive-side name lands.
    std::string Out(const std::string& name) const { return Root() + brv::platform::NativeEntryPath(name); }

    // True when the archive can be opened again, by anyone, right now.
    bool ArchiveIsClosed() const
    {
        try {
            brv::platform::File::OpenForReading(Archive(), brv::platform::Sharing::Exclusive);
            return true;
        } catch (const brv::XpacError&) {
            return false;
        }
    }

    TempDir dir;
    brv::NameBase base;
    Recorder events;

private:
    const std::filesystem::path archiveFolder_;
    const std::string stem_;
};

}  // namespace test
