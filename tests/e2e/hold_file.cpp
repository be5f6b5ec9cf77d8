// Plays "another program" for the fault checks: opens a file shared with
// nobody, says "held" on stdout, and keeps it open until its stdin ends.
// Built for both systems; only Windows enforces the sharing.
//
// usage: hold_file PATH

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "platform/file.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hold_file PATH\n");
        return 2;
    }
    try {
        const brv::platform::File held = brv::platform::File::OpenForReading(argv[1], brv::platform::Sharing::Exclusive);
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
