#pragma once

// An open archive file as the format's readers take it.

#include "platform/file.h"
#include "xpac/xpac_format.h"

namespace brv {

class FileSource final : public XpacSource {
public:
    explicit FileSource(platform::File& file) : file_(file) {}

    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override
    {
        return file_.ReadAt(offset, buffer, size);
    }
    std::uint64_t Size() override { return file_.Size(); }

private:
    platform::File& file_;
};

}  // namespace brv
