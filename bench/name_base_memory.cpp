// Peak memory that loading a 1,000,000-name list adds to a process, against
// the goal of the file size plus 24 bytes a line.

#include <cstdio>
#include <malloc.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "names_fixture.h"
#include "xpac/name_base.h"

namespace {

long ResidentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The high-water mark of the resident set, which clear_refs resets.
long PeakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmHWM:" && status >> value)
            return value;
    }
    return 0;
}

}  // namespace

int main()
{
    constexpr std::size_t kNames = 1000000;
    std::uintmax_t fileSize = 0;
    std::string path;
    {
        // The generator's own memory is given back before the measure starts.
        const auto names = bench::MakeNames(kNames);
        static bench::NamesFile file(names);
        path = file.Path();
        fileSize = std::filesystem::file_size(path);
    }
    // Freed heap pages would otherwise stay resident and hide the load's own use.
    ::malloc_trim(0);
    std::FILE* trimmed = std::fopen("/proc/self/clear_refs", "w");
    if (trimmed != nullptr) {
        std::fputs("5", trimmed);  // resets the peak to the current size
        std::fclose(trimmed);
    }
    const long before = ResidentKilobytes();
    brv::NameBase base;
    base.LoadNameBase(path);
    const long peak = PeakKilobytes();
    const double addedBytes = static_cast<double>(peak - before) * 1024.0;
    const double goal = static_cast<double>(fileSize) + 24.0 * kNames;
    std::printf("file %.1f MB, %zu lines; peak added by the load %.1f MB; goal %.1f MB; %.1f bytes a line above the file\n",
                static_cast<double>(fileSize) / 1e6, kNames, addedBytes / 1e6, goal / 1e6,
                (addedBytes - static_cast<double>(fileSize)) / kNames);
    return 0;
}
