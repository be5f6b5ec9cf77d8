/*
 * Forwards to the platform layer, whose header callers may not include.
 */
#include "native_path.h"

#include "platform/file.h"

namespace brv {

std::size_t PathFolderLength(std::string_view path) { return platform::FolderPartLength(path); }

}  // namespace brv
