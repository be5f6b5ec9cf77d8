#include "xpac/unpack.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/entry_writer.h"
#include "archive/archive_lock.h"
#include "archive/file_source.h"
#include "platform/file.h"
#include "xpac/archive_reader.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/xpac_error.h"
#include "xpac/xpac_format.h"

namespace brv {

namespace {

constexpr std::string_view kNoDotSuffix = "_unpacked";

// Windows drops blanks and dots from the end of a folder's name: a folder made
// as "my mod " is "my mod", and every path below the first spelling misses it.
std::string_view WithoutTrailingBlanksAndDots(std::string_view name)
{
    const std::size_t last = name.find_last_not_of(" .");
    return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

std::string WithTrailingSeparator(std::string path)
{
    if (path.empty() || path.back() != platform::kPathSeparator)
        path += platform::kPathSeparator;
    return path;
}

// Where an entry named name goes below root: its folder and its file.
struct OutputPaths {
    std::string folder;
    std::string file;
};

OutputPaths OutputPathsOf(std::string_view name, const std::string& root, const std::string& dropFolder)
{
    // What is left of a safe name past a whole folder part is safe too.
    if (!dropFolder.empty() && name.size() > dropFolder.size() && name.substr(0, dropFolder.size()) == dropFolder)
        name.remove_prefix(dropFolder.size());
    return {root + platform::NativeEntryPath(name.substr(0, EntryFolderLength(name))),
            root + platform::NativeEntryPath(name)};
}

std::string RootOf(const std::string& archivePath, const UnpackOptions& options)
{
    // Full paths, so a short relative path is never taken for a drive root.
    return options.outputRoot.empty() ? OutputRoot(platform::FullPath(archivePath))
                                      : WithTrailingSeparator(platform::FullPath(options.outputRoot));
}

// An entry read and resolved ahead of its notifications.
struct ResolvedEntry {
    XpacEntry entry{};
    std::string name;         // written under
    std::string refusedName;  // the base's name, when it was refused as unsafe
    bool named = false;       // resolved against the base (again, after it changed)
    bool refused = false;
    bool taken = false;       // by the caller's filter
    std::uint32_t ticket = 0;
    std::exception_ptr readFailure;
};

// Reads the table, resolves the names and hands the entries to the writer,
// as far ahead of the notifications as the writer has room; the
// notifications then follow in table order as each entry is finished.
class EntryPipeline {
public:
    EntryPipeline(platform::File& archive, XpacSource& source, const XpacHeader& header, const NameBase& base,
                  const std::string& root, const UnpackOptions& options)
        : archive_(archive),
          table_(source, header),
          last_(header.entryCount > 0 ? static_cast<std::uint32_t>(header.entryCount) : 0),
          base_(base),
          root_(root),
          options_(options),
          writer_(std::make_unique<EntryWriter>(archive, root))
    {
    }

    // The next entry in table order (there must be one), resolved by the
    // base as it stands now.
    ResolvedEntry Next()
    {
        if (ahead_.empty() || (!ahead_.front().readFailure && !ahead_.front().named))
            ReadAhead();
        ResolvedEntry next = std::move(ahead_.front());
        ahead_.pop_front();
        if (next.readFailure || ResolvedAlike(next))
            return next;
        // The base was loaded again between two entries (the window's Reload
        // Base runs nested in a notification): what was made for this entry
        // and the ones after it is taken back, and they are resolved anew.
        ahead_.push_front(std::move(next));
        for (ResolvedEntry& again : ahead_)
            if (!again.readFailure)
                again.named = false;
        writer_.reset();
        writer_ = std::make_unique<EntryWriter>(archive_, root_);
        ResolvePending();
        next = std::move(ahead_.front());
        ahead_.pop_front();
        return next;
    }

    // Waits for the entry's file, reading further ahead meanwhile, and at
    // any rate until the writer has enough to do while the caller is told.
    void Finish(const ResolvedEntry& resolved)
    {
        while (!writer_->HasFailed() && (!writer_->IsFinished(resolved.ticket) || writer_->Backlog() < kKeepQueued) &&
               ReadAhead()) {
        }
        writer_->Wait(resolved.ticket);
    }

private:
    // Entries read ahead at most, whether written or left out.
    static constexpr std::size_t kAhead = 256;
    static constexpr std::uint32_t kKeepQueued = 32;

    // One more entry read, resolved and handed over; false when there is no
    // room or nothing more to read.
    bool ReadAhead()
    {
        if (ResolvePending())
            return true;
        if (read_ == last_ || tableEnded_ || ahead_.size() >= kAhead || !writer_->HasRoom())
            return false;
        ResolvedEntry resolved;
        try {
            resolved.entry = *table_.Next();
        } catch (...) {
            // Told when the entry's turn comes, after the entries before it.
            resolved.readFailure = std::current_exception();
            tableEnded_ = true;
            ahead_.push_back(std::move(resolved));
            return true;
        }
        ++read_;
        Resolve(resolved);
        ahead_.push_back(std::move(resolved));
        return true;
    }

    // Resolves the first entry read but not resolved (after the base
    // changed), if the writer has room; false when it did nothing.
    bool ResolvePending()
    {
        for (ResolvedEntry& pending : ahead_) {
            if (pending.readFailure || pending.named)
                continue;
            if (!writer_->HasRoom())
                return false;
            Resolve(pending);
            return true;
        }
        return false;
    }

    // True when the base still gives the name the entry was resolved with.
    bool ResolvedAlike(const ResolvedEntry& resolved) const
    {
        return NameOf(resolved.entry.nameHash) == (resolved.refused ? resolved.refusedName : resolved.name);
    }

    std::string NameOf(std::uint32_t hash) const { return base_.ResolveName(hash); }

    void Resolve(ResolvedEntry& resolved)
    {
        const XpacEntry& entry = resolved.entry;
        resolved.named = true;
        resolved.ticket = 0;
        resolved.name = NameOf(entry.nameHash);
        resolved.refused = false;
        resolved.refusedName.clear();
        if (!IsWritableName(resolved.name, entry.nameHash))
            Refuse(resolved);
        resolved.taken = !options_.filter || options_.filter(resolved.name, entry.nameHash);
        if (!resolved.taken)
            return;
        // A safe name the output folder cannot take as it stands goes under
        // its fallback name too; taken by its name, the entry stays taken.
        if (Place(resolved, resolved.refused))
            return;
        Refuse(resolved);
        Place(resolved, true);
    }

    static void Refuse(ResolvedEntry& resolved)
    {
        resolved.refused = true;
        resolved.refusedName = std::exchange(resolved.name, FallbackName(resolved.entry.nameHash));
    }

    // Hands the entry to the writer under its name. False when the output
    // folder cannot take that name: its path is longer than the system takes,
    // or a symbolic link stands on the way, which could lead out of the
    // folder. As the last resort (the fallback name), a path too long is left
    // for the system to refuse, and a link fails the entry in its turn, as a
    // file that cannot be created does: nothing after it is written.
    bool Place(ResolvedEntry& resolved, bool lastResort)
    {
        const auto [folder, path] = OutputPathsOf(resolved.name, root_, options_.dropFolder);
        if (!lastResort && !platform::FitsInPath(path, folder.size()))
            return false;
        if (const auto ticket = writer_->Add(folder, path, resolved.entry.dataOffset, resolved.entry.dataSize)) {
            resolved.ticket = *ticket;
            return true;
        }
        if (!lastResort)
            return false;
        resolved.ticket = writer_->AddFailure(std::make_exception_ptr(platform::LinkInTheWay(path)));
        return true;
    }

    platform::File& archive_;
    XpacTableReader table_;
    const std::uint32_t last_;
    const NameBase& base_;
    const std::string& root_;
    const UnpackOptions& options_;
    std::unique_ptr<EntryWriter> writer_;
    std::deque<ResolvedEntry> ahead_;
    std::uint32_t read_ = 0;
    bool tableEnded_ = false;
};

}  // namespace

std::string OutputRoot(const std::string& archivePath)
{
    const std::size_t folderLength = platform::FolderPartLength(archivePath);
    const std::string_view fileName = std::string_view(archivePath).substr(folderLength);
    // A dot in a folder name never cuts: the archive's own folder may hold other files.
    const std::size_t dot = fileName.find('.');
    const std::string_view cutName = WithoutTrailingBlanksAndDots(fileName.substr(0, dot));
    std::string root = archivePath.substr(0, folderLength);
    // The same folder name on every system, so an archive unpacks alike everywhere.
    if (dot == std::string_view::npos || cutName.empty())
        root.append(WithoutTrailingBlanksAndDots(fileName)).append(kNoDotSuffix);
    else
        root.append(cutName);
    return root + platform::kPathSeparator;
}


bool EnsureDirectoryPath(const std::string& path, std::vector<std::string>* made)
{
    // Up to the first folder that exists, then the missing ones from the top
    // down, as a recursion over the parents would go; but in one string cut
    // shorter level by level, so a name of a hundred thousand folders costs
    // neither a stack frame nor a copy of itself per level.
    std::string folder = path;
    std::vector<std::size_t> missing;
    for (;;) {
        if (!folder.empty() && folder.back() == platform::kPathSeparator)
            folder.pop_back();
        if (platform::IsRootPath(folder) || platform::IsExistingDirectory(folder))
            break;
        const std::size_t parentLength = platform::FolderPartLength(folder);
        if (parentLength == folder.size())
            break;
        missing.push_back(folder.size());
        folder.resize(parentLength);
    }
    // Every level is a prefix of path, each missing one longer than the last.
    for (auto length = missing.rbegin(); length != missing.rend(); ++length) {
        folder.append(path, folder.size(), *length - folder.size());
        if (!platform::MakeDirectory(folder))
            return false;
        if (made != nullptr)
            made->push_back(folder);
    }
    return true;
}

UnpackResult UnpackArchive(const std::string& archivePath, const NameBase& base, UnpackEvents& events,
                           const UnpackOptions& options)
{
    // Shared with nobody, as the unpacking always opened its archive.
    platform::File archive =
        OpenForReading(archivePath, platform::Sharing::Exclusive, kDefaultReaderWaitSeconds, options.stop);
    LockForReading(archive, archivePath, kDefaultReaderWaitSeconds, options.stop);
    FileSource source(archive);
    const auto header = ReadXpacHeader(source);
    if (!header)
        return UnpackResult::InvalidSignature;

    const std::string root = RootOf(archivePath, options);
    const std::int32_t count = header->entryCount;
    // Unsigned, so the step after an entry count of INT32_MAX cannot overflow.
    const std::uint32_t last = count > 0 ? static_cast<std::uint32_t>(count) : 0;
    EntryPipeline pipeline(archive, source, *header, base, root, options);
    for (std::uint32_t index = 1; index <= last; ++index) {
        events.EntryStarted(index, count);
        const ResolvedEntry resolved = pipeline.Next();
        if (resolved.readFailure)
            std::rethrow_exception(resolved.readFailure);
        if (resolved.refused)
            events.NameRefused(resolved.refusedName, resolved.entry.nameHash);
        if (!resolved.taken)
            continue;
        events.EntryResolved(resolved.name, resolved.entry.dataOffset, resolved.entry.dataSize);
        pipeline.Finish(resolved);
        events.EntryWritten();
    }
    events.UnpackFinished();
    return UnpackResult::Unpacked;
}

namespace {

// True when the file at path holds other bytes than the entry's data.
bool DiffersFrom(const std::string& path, ArchiveReader& archive, const XpacEntry& entry)
{
    try {
        platform::File file = platform::File::OpenForReading(path, platform::Sharing::OthersMayRead);
        if (file.Size() != entry.dataSize)
            return true;
        std::vector<char> ours(std::min<std::size_t>(entry.dataSize, 1 << 16));
        std::vector<char> theirs(ours.size());
        for (std::uint64_t done = 0; done < entry.dataSize;) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(entry.dataSize - done, ours.size()));
            if (archive.ReadAt(entry.dataOffset + done, ours.data(), piece) != piece ||
                file.ReadAt(done, theirs.data(), piece) != piece ||
                !std::equal(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(piece), theirs.begin()))
                return true;
            done += piece;
        }
        return false;
    } catch (const XpacError&) {
        return true;
    }
}

}  // namespace

std::vector<ChangedOutput> FindChangedOutputs(const std::string& archivePath, const NameBase& base,
                                              const UnpackOptions& options)
{
    ReadOptions read;
    read.stop = options.stop;
    ArchiveReader archive(archivePath, read);
    std::vector<ChangedOutput> changed;
    if (!archive.IsArchive())
        return changed;
    const std::string root = RootOf(archivePath, options);
    // A file is looked for only in a folder that is there: an extraction
    // into a new folder costs a look per folder, not one per entry.
    std::unordered_map<std::string, bool> folderThere;
    for (std::uint32_t record = 0;; ++record) {
        std::optional<XpacEntry> entry;
        try {
            entry = archive.Next();
        } catch (const XpacError&) {
            // A table cut short: the unpacking stops there in its turn and says so.
        }
        if (!entry)
            break;
        std::string name = base.ResolveName(entry->nameHash);
        if (!IsWritableName(name, entry->nameHash))
            name = FallbackName(entry->nameHash);
        if (options.filter && !options.filter(name, entry->nameHash))
            continue;
        OutputPaths paths = OutputPathsOf(name, root, options.dropFolder);
        if (!platform::FitsInPath(paths.file, paths.folder.size()))
            paths = OutputPathsOf(FallbackName(entry->nameHash), root, options.dropFolder);
        const auto [folder, first] = folderThere.try_emplace(paths.folder, false);
        if (first)
            folder->second = platform::IsExistingDirectory(paths.folder);
        if (folder->second && platform::KindAt(paths.file) == platform::PathKind::File &&
            DiffersFrom(paths.file, archive, *entry))
            changed.push_back({record, std::move(paths.file)});
    }
    return changed;
}

}  // namespace brv
