/*
 * Gives the process one scratch folder, made on the first call of ScratchFolder and shared by
 * later ones, and ends the process at the first failed check. WriteBytes replaces a file's old
 * content, so runs can reuse the same file names.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>

namespace fuzz {

namespace {

std::filesystem::path ScratchParent()
{
    if (const char* chosen = std::getenv("XPAC_FUZZ_TMP"))
        return chosen;
    // With an error code, a system without /dev/shm gives false here instead of an exception.
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error))
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

class Scratch {
public:
    Scratch()
    {
        std::random_device random;
        // Two random numbers keep processes running side by side apart, since create_directories
        // also accepts a folder that exists.
        path_ = ScratchParent() / ("xpac-fuzz-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~Scratch()
    {
        // A destructor must not throw, so a failed removal is dropped.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& ScratchFolder()
{
    static const Scratch scratch;
    return scratch.Path();
}

void WriteBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(out.good(), "cannot write the input file " + path.string());
}

void Check(bool ok, std::string_view what)
{
    if (ok)
        return;
    // A string_view need not end in a zero byte, so the precision bounds what is printed.
    std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

}  // namespace fuzz
