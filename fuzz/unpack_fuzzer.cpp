// The whole unpacking: a names list and an archive from the fuzzer's bytes,
// unpacked into a scratch folder. Whatever the bytes, the unpacking ends with
// one of its documented outcomes, gives its notifications in order, writes
// each entry's bytes exactly, and creates nothing outside its output folder.
//
// Input: two bytes (little-endian) give the names list's length, the list
// follows, the rest is the archive. Inputs are kept small (-max_len), which
// bounds the entry count and every copy by the archive's own size.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_support.h"
#include "platform/file.h"
#include "xpac/entry_name.h"
#include "xpac/name_base.h"
#include "xpac/unpack.h"
#include "xpac/xpac_error.h"

namespace {

namespace fs = std::filesystem;

// The archive sits some folders deep, so a name that climbs out of the output
// folder lands where the sweep after the run sees it.
struct Sandbox {
    fs::path top;
    fs::path archiveFolder;
    fs::path archive;
    fs::path names;
    fs::path output;
};

const Sandbox& TheSandbox()
{
    static const Sandbox sandbox = [] {
        Sandbox made;
        made.top = fuzz::ScratchFolder() / "unpack";
        made.archiveFolder = made.top / "a" / "b" / "c" / "d";
        made.archive = made.archiveFolder / "pack.xpac";
        made.names = made.top / "names.list";
        made.output = made.archiveFolder / "pack";
        fs::create_directories(made.archiveFolder);
        return made;
    }();
    return sandbox;
}

bool IsInside(const fs::path& path, const fs::path& folder)
{
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CheckedEvents : public brv::UnpackEvents {
public:
    CheckedEvents(std::string_view archive, const fs::path& root) : archive_(archive), root_(root) {}

    void EntryStarted(std::uint32_t index, std::int32_t count) override
    {
        fuzz::Check(state_ != State::Resolved && index == started_ + 1, "entries started out of order");
        fuzz::Check(count > 0 && index <= static_cast<std::uint32_t>(count), "entry started beyond the count");
        started_ = index;
        state_ = State::Started;
    }
    void EntryResolved(const std::string& name, std::uint32_t dataOffset, std::uint32_t dataSize) override
    {
        fuzz::Check(state_ == State::Started, "entry resolved before it started");
        fuzz::Check(brv::IsSafeEntryName(name), "an unsafe name reached the disk: " + name);
        path_ = root_ / brv::platform::NativeEntryPath(name);
        fuzz::Check(IsInside(path_, root_), "a name points outside the output folder: " + name);
        offset_ = dataOffset;
        size_ = dataSize;
        state_ = State::Resolved;
    }
    void EntryWritten() override
    {
        fuzz::Check(state_ == State::Resolved, "entry written before it was resolved");
        // The range lies inside the archive, or the copy would have failed.
        fuzz::Check(std::uint64_t{offset_} + size_ <= archive_.size() || size_ == 0, "a range past the end was written");
        // The disk may run ahead of the notifications, so a later entry of
        // the same name may have replaced the file by now: the file is held
        // against the last entry written under its name once the run is over.
        written_[path_] = size_ == 0 ? std::string_view() : archive_.substr(offset_, size_);
        state_ = State::Written;
    }
    void UnpackFinished() override
    {
        fuzz::Check(state_ != State::Started && state_ != State::Resolved && !finished_, "finished in the middle");
        finished_ = true;
    }

    bool Finished() const { return finished_; }
    bool FailedEntryPending() const { return state_ == State::Resolved; }

    // Every file written holds exactly the range of the last entry written
    // under its name; the failing entry's own file, if any, holds what its
    // failed copy left.
    void CheckWrittenFiles() const
    {
        for (const auto& [path, expected] : written_) {
            if (FailedEntryPending() && path == path_)
                continue;
            fuzz::Check(ReadWhole(path) == expected, "an entry's file differs from its range");
        }
    }

private:
    enum class State { None, Started, Resolved, Written };
    std::string_view archive_;
    fs::path root_;
    fs::path path_;
    State state_ = State::None;
    std::uint32_t started_ = 0;
    std::uint32_t offset_ = 0;
    std::uint32_t size_ = 0;
    bool finished_ = false;
    std::map<fs::path, std::string_view> written_;
};

bool IsDocumentedFailure(const std::string& message)
{
    // A write error cannot happen in memory-backed scratch space. An archive
    // that starts with the mark of a change in place under way is refused.
    return message == brv::kStreamReadError || message.starts_with("Cannot create file \"") ||
           message.ends_with(": a run that did not finish left this archive half-written; the next update of it "
                             "rolls it back");
}

// Nothing in the sandbox but the list, the archive, its folders and what
// lies under the output folder.
void CheckNothingOutside(const Sandbox& sandbox)
{
    for (const auto& item : fs::recursive_directory_iterator(sandbox.top)) {
        const fs::path& path = item.path();
        if (path == sandbox.names || path == sandbox.archive || IsInside(path, sandbox.output) ||
            path == sandbox.output || IsInside(sandbox.archiveFolder, path) || path == sandbox.archiveFolder)
            continue;
        fuzz::Check(false, "created outside the output folder: " + path.string());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t namesSize = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    const std::uint8_t* const names = data + 2;
    const std::uint8_t* const archive = names + namesSize;
    const std::size_t archiveSize = size - 2 - namesSize;

    const Sandbox& sandbox = TheSandbox();
    fuzz::WriteBytes(sandbox.names, names, namesSize);
    fuzz::WriteBytes(sandbox.archive, archive, archiveSize);
    brv::NameBase base;
    base.LoadNameBase(sandbox.names.string(), [] {});

    const std::string_view archiveBytes(reinterpret_cast<const char*>(archive), archiveSize);
    CheckedEvents events(archiveBytes, sandbox.output);
    try {
        const brv::UnpackResult result = brv::UnpackArchive(sandbox.archive.string(), base, events);
        fuzz::Check(events.Finished() == (result == brv::UnpackResult::Unpacked), "finish notice and result differ");
        if (result == brv::UnpackResult::InvalidSignature)
            fuzz::Check(!fs::exists(sandbox.output), "a file that is no archive made a folder");
    } catch (const brv::XpacError& error) {
        fuzz::Check(IsDocumentedFailure(error.what()), std::string("undocumented failure: ") + error.what());
        fuzz::Check(!events.Finished(), "finished, then failed");
    }
    events.CheckWrittenFiles();
    // The archive is closed on every way out: it can be replaced at once.
    fs::remove(sandbox.archive);
    CheckNothingOutside(sandbox);
    std::error_code ignored;
    fs::remove_all(sandbox.output, ignored);
    return 0;
}
