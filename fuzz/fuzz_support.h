#pragma once

// What the fuzz targets share: a scratch folder of their own, files written
// from the fuzzer's bytes, and a check that stops the run loudly so libFuzzer
// (or the replay program) keeps the input that broke it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

// A folder for this process only, removed when the process ends. In memory
// (/dev/shm) where the system has it: every run writes files, and a disk
// would make a run a hundred times slower.
const std::filesystem::path& ScratchFolder();

void WriteBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);

// Aborts with what went wrong when ok is false.
void Check(bool ok, std::string_view what);

}  // namespace fuzz
