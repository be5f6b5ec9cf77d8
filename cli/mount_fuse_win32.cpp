/*
 * Refuses to mount on Windows: ServeMount goes straight to CheckCanMount, which throws an
 * XpacError, so neither the tree nor the sources are ever looked at.
 */
#include "mount_fuse.h"

#include "xpac/xpac_error.h"

namespace xpac {

void CheckCanMount()
{
    throw brv::XpacError(
        "mount works on Linux only: Windows has no built-in way for a program to serve a folder (it takes a "
        "file-system driver of another maker); extract the archive, or browse it in BRVXPACExplorer");
}

void ServeMount(const brv::MountTree& /*tree*/, const std::vector<brv::MountSource*>& /*sources*/,
                const ServeOptions& /*options*/)
{
    CheckCanMount();
}

}  // namespace xpac
