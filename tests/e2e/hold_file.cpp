// Plays "another program" for the fault checks: opens a file shared with
// nobody (with "read": with readers only, as a game or viewer holds its
// files), or takes this project's readers' or writers' lock on an archive
// ("lock-read", "lock-write"), as another xpac or the explorer does; says
// "held" on stdout, and keeps it until its stdin ends. Built for both
// systems; only Windows enforces the sharing, the locks both do, and a
// Windows build under Wine meets a Linux one at the same lock.
//
// usage: hold_file PATH [read | lock-read | lock-write]

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "archive/archive_lock.h"
#include "platform/file.h"

namespace {

brv::platform::File Hold(const std::string& path, const std::string& how)
{
    using brv::platform::Sharing;
    if (how == "lock-write")
        return brv::LockForWriting(path, path, true, 0);
    if (how == "lock-read") {
        brv::platform::File file = brv::platform::File::OpenForReading(path, Sharing::OthersMayReadAndWrite);
        brv::LockForReading(file, path, 0, {});
        return file;
    }
    return brv::platform::File::OpenForReading(path, how == "read" ? Sharing::OthersMayRead : Sharing::Exclusive);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string how = argc == 3 ? argv[2] : "";
    if (argc < 2 || argc > 3 || (argc == 3 && how != "read" && how != "lock-read" && how != "lock-write")) {
        std::fprintf(stderr, "usage: hold_file PATH [read | lock-read | lock-write]\n");
        return 2;
    }
    try {
        const brv::platform::File held = Hold(argv[1], how);
        std::cout << "held" << std::endl;
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "hold_file: %s\n", error.what());
        return 1;
    }
    return 0;
}
