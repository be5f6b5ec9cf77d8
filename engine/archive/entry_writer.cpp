#include "archive/entry_writer.h"

#include <algorithm>

#include "xpac/xpac_error.h"

namespace brv {

namespace {

// Data that runs past the end of the archive is copied in pieces of this size,
// and only whole pieces reach the file: users' tools know the partial file
// such an archive leaves, so it must stay exactly that.
constexpr std::uint32_t kCopyPieceSize = 61440;

// Up to this size an entry is one positioned read and one write.
constexpr std::uint32_t kSmallEntry = 64 * 1024;

// The whole pieces of a range that could be read before the end of the file.
std::uint64_t WholePiecesBefore(std::uint64_t fileSize, std::uint64_t offset, std::uint64_t size)
{
    const std::uint64_t available = fileSize > offset ? fileSize - offset : 0;
    return std::min(size, available / kCopyPieceSize * kCopyPieceSize);
}

// A small entry costs no look at the archive's size: a read that comes short
// says the range ran past the end.
void CopySmallEntry(platform::File& output, platform::File& archive, std::uint32_t offset, std::uint32_t size)
{
    unsigned char buffer[kSmallEntry];
    const std::size_t got = archive.ReadAt(offset, buffer, size);
    const std::size_t keep = got == size ? size : got / kCopyPieceSize * kCopyPieceSize;
    if (keep != 0 && output.Write(buffer, keep) != keep)
        throw output.WriteFailure();
    if (keep != size)
        throw XpacError(kStreamReadError);
}

}  // namespace

void CopyEntryData(platform::File& output, platform::File& archive, std::uint32_t offset, std::uint32_t size)
{
    if (size == 0)
        return;
    if (size <= kSmallEntry) {
        CopySmallEntry(output, archive, offset, size);
        return;
    }
    const std::uint64_t archiveSize = archive.Size();
    const std::uint64_t end = std::uint64_t{offset} + size;
    const std::uint64_t toCopy = end <= archiveSize ? size : WholePiecesBefore(archiveSize, offset, size);
    if (toCopy != 0 && archive.CopyRangeTo(output, offset, toCopy) != toCopy) {
        // A short copy is the output's fault, unless the archive itself shrank
        // under the copy (another program cut it).
        if (archive.Size() < offset + toCopy)
            throw XpacError(kStreamReadError);
        throw output.WriteFailure();
    }
    if (toCopy != size)
        throw XpacError(kStreamReadError);
}

namespace {

std::string WithoutTrailingSeparator(std::string path)
{
    if (!path.empty() && path.back() == platform::kPathSeparator)
        path.pop_back();
    return path;
}

}  // namespace

EntryWriter::EntryWriter(platform::File& archive, const std::string& root)
    : archive_(archive), rootLength_(WithoutTrailingSeparator(root).size()), jobs_(kAhead)
{
}

EntryWriter::~EntryWriter()
{
    if (thread_.joinable()) {
        stop_.store(true);
        published_.store(kStopped);
        Wake(workReady_);
        thread_.join();
    }
    TakeBack();
}

std::optional<std::uint32_t> EntryWriter::Add(const std::string& folder, const std::string& path,
                                              std::uint32_t offset, std::uint32_t size)
{
    Job& job = Slot(added_ + 1);
    job.folder = folder;
    job.path = path;
    job.offset = offset;
    job.size = size;
    job.made = platform::File::NewFileResult::Failed;
    job.madeFolders.clear();
    job.failure = nullptr;
    if (!MakeNew(job)) {
        RemoveWhatWasMade(job);
        return std::nullopt;
    }
    return Publish();
}

std::uint32_t EntryWriter::AddFailure(std::exception_ptr failure)
{
    Job& job = Slot(added_ + 1);
    job.folder.clear();
    job.path.clear();
    job.made = platform::File::NewFileResult::Failed;
    job.madeFolders.clear();
    job.failure = std::move(failure);
    return Publish();
}

std::uint32_t EntryWriter::Publish()
{
    const std::uint32_t ticket = ++added_;
    if (!thread_.joinable())
        thread_ = std::thread([this] { Run(); });
    published_.store(ticket);
    const std::uint32_t waiting = writerWaitsFor_.load();
    if (waiting != 0 && ticket - waiting + 1 >= kBatch)
        Wake(workReady_);
    return ticket;
}

// A known folder is trusted until the file cannot be made in it; then the
// folders are made as for a first entry and the file tried once more, so a
// folder removed meanwhile comes back. Anything in the way of a new file is
// left to the thread, which replaces it or fails, in turn; but a link there
// is never written through.
bool EntryWriter::MakeNew(Job& job)
{
    const bool known = knownFolders_.contains(job.folder);
    if (!known && !EnsureFolder(job))
        return false;
    job.made = platform::File::TryCreateNew(job.path, job.output);
    if (job.made == platform::File::NewFileResult::Failed && known) {
        knownFolders_.erase(job.folder);
        if (!EnsureFolder(job))
            return false;
        job.made = platform::File::TryCreateNew(job.path, job.output);
    }
    // A file made new is no link; only what was there already needs a look.
    return job.made != platform::File::NewFileResult::AlreadyThere ||
           platform::KindAt(job.path) != platform::PathKind::Link;
}

bool EntryWriter::EnsureFolder(Job& job)
{
    if (LeadsThroughLink(job.folder))
        return false;
    // Not looked at: a folder that cannot be made shows as a file that cannot be created.
    if (EnsureDirectoryPath(job.folder, &job.madeFolders))
        knownFolders_.insert(job.folder);
    realFolders_.insert(job.madeFolders.begin(), job.madeFolders.end());
    return true;
}

// Every level below the root up to the first one known to be real, each
// looked at as it stands: a level missing or a file may still lie below a
// link, which the level above it shows.
bool EntryWriter::LeadsThroughLink(const std::string& folder)
{
    std::vector<std::string> real;
    for (std::string level = WithoutTrailingSeparator(folder);
         level.size() > rootLength_ && !realFolders_.contains(level);
         level = WithoutTrailingSeparator(level.substr(0, platform::FolderPartLength(level)))) {
        const platform::PathKind kind = platform::KindAt(level);
        if (kind == platform::PathKind::Link)
            return true;
        if (kind == platform::PathKind::Directory)
            real.push_back(level);
    }
    realFolders_.insert(real.begin(), real.end());
    return false;
}

void EntryWriter::Wait(std::uint32_t ticket)
{
    settled_ = ticket;
    if (!IsFinished(ticket)) {
        WakeWriter();
        // Woken a batch later, when there is one: the entries in between are
        // then told without a wait each.
        callerWaitsFor_.store(std::min(ticket + kBatch - 1, added_));
        {
            std::unique_lock lock(mutex_);
            workDone_.wait(lock, [&] { return IsFinished(ticket); });
        }
        callerWaitsFor_.store(0);
    }
    if (failed_.load() == ticket)
        std::rethrow_exception(failure_);
}

// Before the caller sleeps: a writer waiting for a whole batch must not wait for it.
void EntryWriter::WakeWriter()
{
    if (writerWaitsFor_.load() != 0)
        Wake(workReady_);
}

void EntryWriter::Wake(std::condition_variable& ready)
{
    // Taking the lock waits until a side that decided to sleep is asleep.
    { const std::lock_guard lock(mutex_); }
    ready.notify_one();
}

void EntryWriter::Run()
{
    for (std::uint32_t ticket = 1;; ++ticket) {
        if (published_.load() < ticket) {
            writerWaitsFor_.store(ticket);
            {
                std::unique_lock lock(mutex_);
                workReady_.wait(lock, [&] { return published_.load() >= ticket; });
            }
            writerWaitsFor_.store(0);
        }
        if (stop_.load())
            return;
        try {
            Write(Slot(ticket));
        } catch (...) {
            failure_ = std::current_exception();
            failed_.store(ticket);
            finished_.store(ticket);
            Wake(workDone_);
            return;
        }
        finished_.store(ticket);
        const std::uint32_t waiting = callerWaitsFor_.load();
        if (waiting != 0 && ticket >= waiting)
            Wake(workDone_);
    }
}

void EntryWriter::Write(Job& job)
{
    if (job.failure)
        std::rethrow_exception(job.failure);
    // Closed before the entry counts as finished, or failed.
    platform::File output = std::move(job.output);
    if (job.made == platform::File::NewFileResult::Failed)
        EnsureDirectoryPath(job.folder, nullptr);
    // An entry named like the archive, unpacked into the archive's own
    // folder, must not empty the archive it is read from; a new file cannot be it.
    if (job.made != platform::File::NewFileResult::Created)
        output = platform::File::Create(job.path, &archive_);
    CopyEntryData(output, archive_, job.offset, job.size);
}

// Newest first, so each folder is empty by the time its turn comes.
void EntryWriter::TakeBack()
{
    for (std::uint32_t ticket = added_; ticket > settled_; --ticket)
        RemoveWhatWasMade(Slot(ticket));
}

void EntryWriter::RemoveWhatWasMade(Job& job)
{
    job.output.Close();
    if (job.made == platform::File::NewFileResult::Created)
        platform::RemoveFile(job.path);
    for (auto folder = job.madeFolders.rbegin(); folder != job.madeFolders.rend(); ++folder)
        platform::RemoveEmptyFolder(*folder);
}

}  // namespace brv
