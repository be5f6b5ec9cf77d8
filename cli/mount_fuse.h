#pragma once

// Serving a mount's tree as a folder, through the system's file systems in
// user space: FUSE on Linux (mount_fuse_posix.cpp); Windows has none of its
// own, and its build says so (mount_fuse_win32.cpp).

#include <string>
#include <vector>

#include "xpac/mount_tree.h"

namespace xpac {

// Throws XpacError when this system cannot mount at all: no FUSE device, no
// fusermount3 for a user who is not root, or Windows.
void CheckCanMount();

struct ServeOptions {
    std::string mountPoint;  // an existing folder
    bool foreground = false; // otherwise the server goes into the background once mounted
    // The line standard error gets once the tree is mounted; none when empty.
    std::string summary;
};

// Mounts tree read-only on the mount point and serves it until it is
// unmounted (umount, fusermount3 -u) or the server is stopped (Ctrl+C,
// SIGTERM, SIGHUP); a file's bytes come from sources[its layer]. Throws
// XpacError when the mount fails. In the background the calling process ends
// here (exit 0) once the mount stands, and a server process goes on.
void ServeMount(const brv::MountTree& tree, const std::vector<brv::MountSource*>& sources,
                const ServeOptions& options);

}  // namespace xpac
