#pragma once

// What a run writing an archive leaves beside it when it is killed: the
// temporary file of a replace, or the rollback journal of a change in place.
// The next writer, once it holds the archive's lock, removes the one and
// rolls the archive back with the other, and tells its caller of each.

#include <functional>
#include <string>

namespace brv {

struct LeftOverFile {
    std::string path;  // full path
    bool removed;      // false when it could not be deleted (another program holds it)
    // A rollback journal whose old bytes were put back into the archive
    // (false for one whose run had written nothing yet, or had ended).
    bool rolledBack = false;
    // Not removed but set aside under this name: a journal that fits no
    // state of the archive beside it (another file's, one cut short or
    // damaged, of an older format), or something else at the journal's name.
    std::string keptAs;
};

// Told of each left-over file as it is dealt with.
using LeftOverReport = std::function<void(const LeftOverFile&)>;

}  // namespace brv
