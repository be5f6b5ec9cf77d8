// Plays "another program" for the fault checks: opens a file shared with
// nobody (with "read": with readers only, as a game or viewer holds its
// files), says "held" on stdout, and keeps it open until its stdin ends.
// Built for both systems; only Windows enforces the sharing.
//
// usage: hold_file PATH [read]

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "platform/file.h"

int main(int argc, char** argv)
{
    const bool othersMayRead = argc == 3 && std::string(argv[2]) == "read";
    if (argc != 2 && !othersMayRead) {
        std::fprintf(stderr, "usage: hold_file PATH [read]\n");
        return 2;
    }
    using brv::platform::Sharing;
    try {
        const brv::platform::File held =
            brv::platform::File::OpenForReading(argv[1], othersMayRead ? Sharing::OthersMayRead : Sharing::Exclusive);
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
