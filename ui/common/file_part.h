#pragma once

// Path helpers both programs' windows use.

#include <string>

#include "xpac/system_files.h"

// The file part of a path: what follows its last '\' or ':'.
inline std::string FilePart(const std::string& path) { return path.substr(brv::PathFolderLength(path)); }
