#pragma once

// The writing side of the unpacking, inside the engine. Small files cost a
// few system calls each, and one core cannot make them fast enough: the
// calling thread makes each entry's folders and, when it is new, its file, as
// it reads the table ahead; a thread of its own then copies the data and
// closes the files, strictly in table order, a bounded number of entries
// behind. The caller sees each entry finished in turn, so a failure at one
// entry leaves exactly the entries before it written.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/file.h"

namespace brv {

// True when the folder exists or was made with all its missing parents, from
// the top down, each folder it makes added to made (when given). Drive roots
// are never tested or made.
bool EnsureDirectoryPath(const std::string& path, std::vector<std::string>* made);

// Copies size bytes of archive from offset into output. A range inside the
// archive is copied by the fastest means the system has; one that runs past
// the end leaves the whole 61440-byte pieces before the end and throws
// "Stream read error". An output that takes fewer bytes throws "Stream write
// error". Where the archive's position stands afterwards is not defined.
void CopyEntryData(platform::File& output, platform::File& archive, std::uint32_t offset, std::uint32_t size);

class EntryWriter {
public:
    // root: the folder every entry goes below. A symbolic link at or above it
    // is the user's choice and is followed; below it, none is (see Add).
    EntryWriter(platform::File& archive, const std::string& root);
    // Stops the thread after the entry it is on. What was made for entries
    // after the last one waited for is taken back: the files made new and
    // the folders made for them are removed (an existing file replaced by
    // then stays replaced).
    ~EntryWriter();
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    // True when another entry may be added: at most kAhead entries are
    // queued past the last one waited for.
    bool HasRoom() const { return added_ - settled_ < kAhead; }
    // Entries added and not yet finished.
    std::uint32_t Backlog() const { return added_ - finished_.load(); }
    // Makes the entry's folders and, when nothing stands at path yet, its
    // file, then queues it. Needs room. Returns the entry's ticket; nothing,
    // with nothing made or queued, when a symbolic link stands below the root
    // on the way to path or at path itself, since it could lead anywhere.
    std::optional<std::uint32_t> Add(const std::string& folder, const std::string& path, std::uint32_t offset,
                                     std::uint32_t size);
    // Queues an entry that fails with failure in its turn, as one whose file
    // cannot be created does: nothing from it on is written. Needs room.
    std::uint32_t AddFailure(std::exception_ptr failure);
    bool IsFinished(std::uint32_t ticket) const { return finished_.load() >= ticket; }
    // True once an entry has failed: the thread writes nothing more.
    bool HasFailed() const { return failed_.load() != 0; }
    // Waits until the entry's file is written and closed, and throws its
    // failure. Tickets are waited for in order.
    void Wait(std::uint32_t ticket);

private:
    // Entries queued at most: each may hold an open file.
    static constexpr std::uint32_t kAhead = 128;
    // A sleeping side is woken for this many entries at once: every wake-up
    // is a system call, as dear as an entry's own.
    static constexpr std::uint32_t kBatch = 16;
    static constexpr std::uint32_t kStopped = UINT32_MAX;

    struct Job {
        std::string folder;
        std::string path;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        platform::File::NewFileResult made = platform::File::NewFileResult::Failed;
        platform::File output;  // open when made new
        std::vector<std::string> madeFolders;
        std::exception_ptr failure;  // thrown in its turn instead of writing
    };

    Job& Slot(std::uint32_t ticket) { return jobs_[(ticket - 1) % kAhead]; }
    // False when a link stands on the way.
    bool MakeNew(Job& job);
    bool EnsureFolder(Job& job);
    bool LeadsThroughLink(const std::string& folder);
    static void RemoveWhatWasMade(Job& job);
    std::uint32_t Publish();
    void WakeWriter();
    // Wakes a side sleeping on ready, whose wait is taken under mutex_.
    void Wake(std::condition_variable& ready);
    void Run();
    void Write(Job& job);
    void TakeBack();

    platform::File& archive_;
    // The root's length without its separator: shorter paths are the root
    // and the folders above it.
    const std::size_t rootLength_;
    std::vector<Job> jobs_;
    // Folders made or found by this unpacking: an entry in one costs no look
    // at the disk.
    std::unordered_set<std::string> knownFolders_;
    // Folders below the root seen to be real folders, no links (or made
    // here), without their separator: each is looked at once.
    std::unordered_set<std::string> realFolders_;
    std::uint32_t added_ = 0;    // calling thread only, as are the folder sets
    std::uint32_t settled_ = 0;  // the last ticket waited for; calling thread only

    // Tickets count from 1; 0 in a "waits" field means nobody waits. A side
    // that would sleep says what for, then sleeps under mutex_; the other
    // side takes mutex_ only to wake it.
    //
    // What the two threads rely on, all through the atomics below with their
    // default sequentially consistent order:
    // - A job's fields (and the file made for it) are written by the calling
    //   thread before published_ names its ticket, and read by the writer
    //   only after it loaded that value: the store releases them, the load
    //   acquires them.
    // - The writer closes an entry's file, or sets failure_, before finished_
    //   (and failed_) name its ticket; the caller looks at the file, the
    //   failure or the slot only after loading that value. A slot is reused
    //   kAhead tickets later, and only after Wait saw its entry finished, so
    //   the writer is done with it.
    // - Sleeping: each side stores what it waits for and then reads the
    //   other's counter (inside the wait's predicate), while the other stores
    //   its counter and then reads the "waits" field. Sequential consistency
    //   forbids both reads missing both stores, so one of them sees the other;
    //   the waker's empty lock of mutex_ then keeps its notify from falling
    //   between the sleeper's last look at the predicate and its sleep.
    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable workDone_;
    std::atomic<std::uint32_t> published_{0};  // added_, as the thread sees it
    std::atomic<std::uint32_t> finished_{0};   // the failed entry counts as finished
    std::atomic<std::uint32_t> failed_{0};
    std::atomic<std::uint32_t> writerWaitsFor_{0};
    std::atomic<std::uint32_t> callerWaitsFor_{0};
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;  // set before failed_
    std::thread thread_;
};

}  // namespace brv
