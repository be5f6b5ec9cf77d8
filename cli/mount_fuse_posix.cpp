#define FUSE_USE_VERSION 312

#include "mount_fuse.h"

#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "xpac/xpac_error.h"

namespace xpac {

namespace {

using brv::MountTree;

// The tree never changes while it is mounted, so the kernel may keep every
// name and attribute it has been told (a changed archive fails its reads, it
// does not change the tree).
constexpr double kKeptSeconds = 24 * 60 * 60;
constexpr const char* kFuseDevice = "/dev/fuse";
constexpr const char* kFusermount = "fusermount3";

// One line on standard error in one write, whichever thread tells it.
void Tell(const std::string& text)
{
    const std::string line = "xpac: " + text + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

// What the operations share: the tree, where each layer's bytes are, and
// what the server has already told, so a failing archive gets one line and
// not one per read.
class Server {
public:
    Server(const MountTree& tree, const std::vector<brv::MountSource*>& sources)
        : tree_(tree),
          sources_(sources),
          told_(std::make_unique<std::atomic<bool>[]>(sources.size())),
          served_(std::make_unique<std::atomic<std::uint64_t>[]>(tree.NodeCount() / 64 + 1))
    {
        for (MountTree::Node node = 0; node < tree.NodeCount(); ++node)
            if (!tree.IsFolder(node))
                blocks_ += (std::uint64_t{tree.File(node).size} + kBlock - 1) / kBlock;
        for (std::size_t layer = 0; layer < sources.size(); ++layer) {
            struct stat info {};
            if (::stat(sources[layer]->Path().c_str(), &info) == 0)
                times_.push_back(info.st_mtim);
            else
                times_.push_back(timespec{});
            if (times_.back().tv_sec > folderTime_.tv_sec ||
                (times_.back().tv_sec == folderTime_.tv_sec && times_.back().tv_nsec > folderTime_.tv_nsec))
                folderTime_ = times_.back();
        }
    }

    static constexpr std::uint64_t kBlock = 4096;

    const MountTree& Tree() const { return tree_; }
    // The blocks of kBlock bytes the files fill, for statfs (df).
    std::uint64_t Blocks() const { return blocks_; }
    brv::MountSource& Source(std::size_t layer) const { return *sources_[layer]; }
    std::size_t SourceCount() const { return sources_.size(); }

    // The node of an inode number; nothing for one the kernel cannot have been given.
    bool NodeOf(fuse_ino_t inode, MountTree::Node& node) const
    {
        if (inode < FUSE_ROOT_ID || inode - FUSE_ROOT_ID >= tree_.NodeCount())
            return false;
        node = static_cast<MountTree::Node>(inode - FUSE_ROOT_ID);
        return true;
    }
    static fuse_ino_t InodeOf(MountTree::Node node) { return fuse_ino_t{node} + FUSE_ROOT_ID; }

    // What stat tells of a node: read-only for everyone, owned by whoever
    // mounted it, a file with its archive's time, a folder with the newest.
    struct stat AttributesOf(MountTree::Node node) const
    {
        struct stat attributes {};
        attributes.st_ino = InodeOf(node);
        attributes.st_uid = uid_;
        attributes.st_gid = gid_;
        attributes.st_blksize = 4096;
        if (tree_.IsFolder(node)) {
            attributes.st_mode = S_IFDIR | 0555;
            attributes.st_nlink = 2 + tree_.SubfolderCount(node);
            attributes.st_mtim = attributes.st_atim = attributes.st_ctim = folderTime_;
            return attributes;
        }
        const brv::MountFile file = tree_.File(node);
        attributes.st_mode = S_IFREG | 0444;
        attributes.st_nlink = 1;
        attributes.st_size = file.size;
        attributes.st_blocks = (file.size + 511) / 512;
        attributes.st_mtim = attributes.st_atim = attributes.st_ctim = times_[file.layer];
        return attributes;
    }

    // Tells why a layer's source failed, once a layer; from then on the layer
    // has failed.
    void TellOfSource(std::size_t layer, const brv::XpacError& error)
    {
        if (!told_[layer].exchange(true))
            Tell(error.what());
    }
    bool HasFailed(std::size_t layer) const { return told_[layer]; }

    // Files the kernel may keep pages of: every file it read once.
    void MarkServed(MountTree::Node node) { served_[node / 64].fetch_or(std::uint64_t{1} << (node % 64)); }
    bool WasServed(MountTree::Node node) const { return (served_[node / 64] >> (node % 64) & 1) != 0; }

    // Whether the kernel opens files and folders without asking: then a
    // warm read of a whole tree costs no trip here at all.
    std::atomic<bool> kernelOpensFiles{false};
    std::atomic<bool> kernelOpensFolders{false};

    // Tells once of a file whose data runs past the end of its archive.
    void TellOfShortData(MountTree::Node node)
    {
        {
            const std::lock_guard<std::mutex> lock(toldMutex_);
            if (!toldShort_.insert(node).second)
                return;
        }
        MountTree::NameBuffer buffer;
        Tell(sources_[tree_.File(node).layer]->Path() + ": \"" + std::string(tree_.Name(node, buffer)) +
             "\": its data runs past the end of the archive (" + brv::kStreamReadError + ")");
    }

private:
    const MountTree& tree_;
    const std::vector<brv::MountSource*>& sources_;
    std::uint64_t blocks_ = 0;
    std::vector<timespec> times_;
    timespec folderTime_{};
    const uid_t uid_ = ::getuid();
    const gid_t gid_ = ::getgid();
    std::unique_ptr<std::atomic<bool>[]> told_;
    std::mutex toldMutex_;
    std::unordered_set<MountTree::Node> toldShort_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> served_;
};

Server& ServerOf(fuse_req_t request) { return *static_cast<Server*>(fuse_req_userdata(request)); }

void Init(void* userdata, fuse_conn_info* connection)
{
    Server& server = *static_cast<Server*>(userdata);
    connection->time_gran = 1;
    server.kernelOpensFiles = (connection->capable & FUSE_CAP_NO_OPEN_SUPPORT) != 0;
    server.kernelOpensFolders = (connection->capable & FUSE_CAP_NO_OPENDIR_SUPPORT) != 0;
}

void Lookup(fuse_req_t request, fuse_ino_t parent, const char* name)
{
    const Server& server = ServerOf(request);
    MountTree::Node folder = 0;
    if (!server.NodeOf(parent, folder)) {
        fuse_reply_err(request, ENOENT);
        return;
    }
    fuse_entry_param entry{};
    entry.entry_timeout = kKeptSeconds;  // inode 0: the kernel keeps the name's absence too
    if (const auto node = server.Tree().Lookup(folder, name)) {
        entry.ino = Server::InodeOf(*node);
        entry.attr = server.AttributesOf(*node);
        entry.attr_timeout = kKeptSeconds;
    }
    fuse_reply_entry(request, &entry);
}

void GetAttributes(fuse_req_t request, fuse_ino_t inode, fuse_file_info* /*file*/)
{
    const Server& server = ServerOf(request);
    MountTree::Node node = 0;
    if (!server.NodeOf(inode, node)) {
        fuse_reply_err(request, ENOENT);
        return;
    }
    const struct stat attributes = server.AttributesOf(node);
    fuse_reply_attr(request, &attributes, kKeptSeconds);
}

void OpenFolder(fuse_req_t request, fuse_ino_t inode, fuse_file_info* file)
{
    const Server& server = ServerOf(request);
    MountTree::Node node = 0;
    if (!server.NodeOf(inode, node) || !server.Tree().IsFolder(node)) {
        fuse_reply_err(request, ENOTDIR);
        return;
    }
    // ENOSYS, where the kernel takes it so, is a success that asks for no
    // more openings of folders, and keeps their listings as below.
    if (server.kernelOpensFolders) {
        fuse_reply_err(request, ENOSYS);
        return;
    }
    // The listing never changes: the kernel may answer later listings itself.
    file->cache_readdir = 1;
    file->keep_cache = 1;
    fuse_reply_open(request, file);
}

// Entry k of a folder's listing: ".", "..", then the children in order; the
// offset of the next entry is k + 1.
template <bool kPlus>
void ReadFolder(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t offset, fuse_file_info* /*file*/)
{
    const Server& server = ServerOf(request);
    const MountTree& tree = server.Tree();
    MountTree::Node folder = 0;
    if (!server.NodeOf(inode, folder) || !tree.IsFolder(folder)) {
        fuse_reply_err(request, ENOTDIR);
        return;
    }
    std::vector<char> buffer(size);
    std::size_t used = 0;
    const std::uint64_t entries = std::uint64_t{2} + tree.ChildCount(folder);
    char name[NAME_MAX + 1];
    for (auto k = static_cast<std::uint64_t>(std::max<off_t>(offset, 0)); k < entries; ++k) {
        // ".." may give the folder's own number: the kernel answers ".." itself.
        const MountTree::Node node = k < 2 ? folder : tree.ChildBegin(folder) + static_cast<MountTree::Node>(k - 2);
        MountTree::NameBuffer digits;
        const std::string_view own = k == 0 ? "." : k == 1 ? ".." : tree.Name(node, digits);
        own.copy(name, NAME_MAX);
        name[std::min<std::size_t>(own.size(), NAME_MAX)] = '\0';
        std::size_t needed = 0;
        const auto next = static_cast<off_t>(k + 1);
        if constexpr (kPlus) {
            fuse_entry_param entry{};
            entry.ino = Server::InodeOf(node);
            entry.attr = server.AttributesOf(node);
            entry.attr_timeout = entry.entry_timeout = kKeptSeconds;
            needed = fuse_add_direntry_plus(request, buffer.data() + used, size - used, name, &entry, next);
        } else {
            struct stat attributes {};
            attributes.st_ino = Server::InodeOf(node);
            attributes.st_mode = tree.IsFolder(node) ? S_IFDIR : S_IFREG;
            needed = fuse_add_direntry(request, buffer.data() + used, size - used, name, &attributes, next);
        }
        if (needed > size - used)
            break;
        used += needed;
    }
    fuse_reply_buf(request, buffer.data(), used);
}

void Open(fuse_req_t request, fuse_ino_t inode, fuse_file_info* file)
{
    Server& server = ServerOf(request);
    MountTree::Node node = 0;
    if (!server.NodeOf(inode, node)) {
        fuse_reply_err(request, ENOENT);
        return;
    }
    if (server.Tree().IsFolder(node)) {
        fuse_reply_err(request, EISDIR);
        return;
    }
    if ((file->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(request, EROFS);
        return;
    }
    // As for folders: the kernel opens files itself from now on and keeps
    // their pages; the watcher drops those pages once an archive changes.
    if (server.kernelOpensFiles) {
        fuse_reply_err(request, ENOSYS);
        return;
    }
    const std::size_t layer = server.Tree().File(node).layer;
    try {
        server.Source(layer).CheckUnchanged();
    } catch (const brv::XpacError& error) {
        server.TellOfSource(layer, error);
        fuse_reply_err(request, EIO);
        return;
    }
    // Pages read once stay with the kernel, as an unpacked file's would;
    // nothing is ever written, so a close has nothing to flush.
    file->keep_cache = 1;
    file->noflush = 1;
    fuse_reply_open(request, file);
}

void Read(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t offset, fuse_file_info* /*file*/)
{
    Server& server = ServerOf(request);
    MountTree::Node node = 0;
    if (!server.NodeOf(inode, node) || server.Tree().IsFolder(node)) {
        fuse_reply_err(request, EISDIR);
        return;
    }
    const brv::MountFile file = server.Tree().File(node);
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= file.size) {
        fuse_reply_buf(request, nullptr, 0);
        return;
    }
    // Once an archive is known to have changed, none of its bytes are
    // served, not even those of a file it kept whole.
    if (server.HasFailed(file.layer)) {
        fuse_reply_err(request, EIO);
        return;
    }
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, file.size - offset));
    // One buffer for the one thread that serves, kept from read to read.
    static std::vector<char> buffer;
    if (buffer.size() < wanted)
        buffer.resize(wanted);
    std::size_t got = 0;
    try {
        got = server.Source(file.layer).ReadEntry(file.location, static_cast<std::uint64_t>(offset), buffer.data(),
                                                  wanted);
    } catch (const brv::XpacError& error) {
        server.TellOfSource(file.layer, error);
        fuse_reply_err(request, EIO);
        return;
    }
    if (got < wanted) {
        server.TellOfShortData(node);
        fuse_reply_err(request, EIO);
        return;
    }
    server.MarkServed(node);
    fuse_reply_buf(request, buffer.data(), got);
}

void FileSystemStatus(fuse_req_t request, fuse_ino_t /*inode*/)
{
    const Server& server = ServerOf(request);
    struct statvfs status {};
    status.f_bsize = status.f_frsize = Server::kBlock;
    status.f_blocks = server.Blocks();
    status.f_files = server.Tree().NodeCount();
    status.f_namemax = NAME_MAX;
    fuse_reply_statfs(request, &status);
}

fuse_lowlevel_ops Operations()
{
    fuse_lowlevel_ops operations{};
    operations.init = Init;
    operations.lookup = Lookup;
    operations.getattr = GetAttributes;
    operations.opendir = OpenFolder;
    operations.readdir = ReadFolder<false>;
    operations.readdirplus = ReadFolder<true>;
    operations.open = Open;
    operations.read = Read;
    operations.statfs = FileSystemStatus;
    // No flush, release or forget: nothing is written, and every node
    // lives as long as the mount.
    return operations;
}

// Looks at every archive a few times a second. Once one has changed it says
// so on standard error and drops the pages the kernel keeps of its files, so
// that every later read comes here and fails, rather than a file read whole
// before the change going on as if nothing had happened.
class ChangeWatcher {
public:
    ChangeWatcher(Server& server, fuse_session* session)
        : server_(server), session_(session), dropped_(server.SourceCount(), false), thread_([this] { Watch(); })
    {
    }
    ChangeWatcher(const ChangeWatcher&) = delete;
    ChangeWatcher& operator=(const ChangeWatcher&) = delete;
    ~ChangeWatcher()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

private:
    static constexpr std::chrono::milliseconds kPeriod{250};

    void Watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, kPeriod, [this] { return stop_; }))
            for (std::size_t layer = 0; layer < dropped_.size(); ++layer)
                if (!dropped_[layer] && HasChanged(layer))
                    DropPagesOf(layer);
    }

    // A read or an open may have found the change first and told of it.
    bool HasChanged(std::size_t layer)
    {
        try {
            server_.Source(layer).CheckUnchanged();
        } catch (const brv::XpacError& error) {
            server_.TellOfSource(layer, error);
        }
        return server_.HasFailed(layer);
    }

    void DropPagesOf(std::size_t layer)
    {
        dropped_[layer] = true;
        const MountTree& tree = server_.Tree();
        for (MountTree::Node node = 0; node < tree.NodeCount(); ++node)
            if (server_.WasServed(node) && tree.File(node).layer == layer)
                fuse_lowlevel_notify_inval_inode(session_, Server::InodeOf(node), 0, 0);
    }

    Server& server_;
    fuse_session* const session_;
    std::vector<bool> dropped_;  // the watcher's own
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;  // last: it starts once everything above is made
};

// A ',' or '\' in an option's value would start another option.
std::string OptionValue(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == ',' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

bool FusermountIsThere()
{
    if (::access((std::string("/usr/bin/") + kFusermount).c_str(), X_OK) == 0)
        return true;
    const char* const path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && ::access((folder + "/" + kFusermount).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

struct SessionDeleter {
    void operator()(fuse_session* session) const { fuse_session_destroy(session); }
};
using Session = std::unique_ptr<fuse_session, SessionDeleter>;

// Unmounts on every way out, and takes the signal handlers away again.
class MountedSession {
public:
    MountedSession(fuse_session* session, const std::string& mountPoint) : session_(session)
    {
        if (fuse_session_mount(session, mountPoint.c_str()) != 0)
            throw brv::XpacError(mountPoint + ": cannot mount on it (see the line above)");
        if (fuse_set_signal_handlers(session) != 0) {
            fuse_session_unmount(session);
            throw brv::XpacError(mountPoint + ": cannot take the signals that end the mount");
        }
    }
    MountedSession(const MountedSession&) = delete;
    MountedSession& operator=(const MountedSession&) = delete;
    ~MountedSession()
    {
        fuse_remove_signal_handlers(session_);
        fuse_session_unmount(session_);
    }

private:
    fuse_session* session_;
};

// Standard error stays the server's where its lines can be read later and
// nobody waits for its end: a terminal or a file. A pipe would keep whoever
// reads it (a $(...), a script's capture) waiting for as long as the mount lasts.
bool KeepsStandardError()
{
    struct stat info {};
    return ::fstat(STDERR_FILENO, &info) == 0 && (S_ISREG(info.st_mode) || ::isatty(STDERR_FILENO) == 1);
}

// Forks: the calling process waits until the server tells it is running,
// then ends with 0; the server goes on in a session of its own, away from
// the terminal.
void GoIntoTheBackground()
{
    int ready[2];
    if (::pipe(ready) != 0)
        throw brv::XpacError(std::string("cannot go into the background: ") + std::strerror(errno));
    std::cout.flush();
    std::cerr.flush();
    const pid_t child = ::fork();
    if (child < 0)
        throw brv::XpacError(std::string("cannot go into the background: ") + std::strerror(errno));
    if (child > 0) {
        ::close(ready[1]);
        char byte = 0;
        const ssize_t got = ::read(ready[0], &byte, 1);
        ::_exit(got == 1 ? 0 : 1);
    }
    ::close(ready[0]);
    ::setsid();
    [[maybe_unused]] const int root = ::chdir("/");
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        if (!KeepsStandardError())
            ::dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO)
            ::close(null);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t put = ::write(ready[1], &byte, 1);
    ::close(ready[1]);
}

}  // namespace

void CheckCanMount()
{
    struct stat device {};
    if (::stat(kFuseDevice, &device) != 0)
        throw brv::XpacError(std::string("cannot mount: ") + kFuseDevice +
                             " is missing (the fuse kernel module is not loaded, or this container was started "
                             "without the device)");
    // root mounts by itself; anyone else through the set-user-id helper.
    if (::geteuid() != 0 && !FusermountIsThere())
        throw brv::XpacError(std::string("cannot mount: ") + kFusermount +
                             " is missing (Debian package fuse3)");
}

void ServeMount(const MountTree& tree, const std::vector<brv::MountSource*>& sources, const ServeOptions& options)
{
    char* const resolved = ::realpath(options.mountPoint.c_str(), nullptr);
    if (resolved == nullptr)
        throw brv::XpacError(options.mountPoint + ": no such folder to mount on");
    // Absolute, so the unmount finds it from the background server's "/".
    const std::string mountPoint = resolved;
    std::free(resolved);

    Server server(tree, sources);
    const std::string mountOptions =
        "ro,default_permissions,subtype=xpac,fsname=" +
        OptionValue(sources.empty() ? std::string("xpac") : sources.front()->Path());
    std::vector<std::string> words = {"xpac", "-o", mountOptions};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    fuse_args arguments = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    const fuse_lowlevel_ops operations = Operations();
    const Session session(fuse_session_new(&arguments, &operations, sizeof operations, &server));
    fuse_opt_free_args(&arguments);
    if (!session)
        throw brv::XpacError(options.mountPoint + ": cannot start the mount");
    const MountedSession mounted(session.get(), mountPoint);
    if (!options.summary.empty())
        Tell(options.summary);
    if (!options.foreground)
        GoIntoTheBackground();
    // Started here: a fork takes no thread along.
    const ChangeWatcher watcher(server, session.get());
    // A signal's number when one ended it; below 0 only when the device failed.
    const int ended = fuse_session_loop(session.get());
    if (ended < 0)
        throw brv::XpacError(options.mountPoint + ": the mount failed: " + std::strerror(-ended));
}

}  // namespace xpac
