#pragma once

// Helpers shared by the two platform files; not part of the platform contract.

#include <string>

#include "platform/file.h"
#include "xpac/xpac_error.h"

namespace brv::platform::detail {

// Cuts the trailing blanks, line ends and full stops that system texts end with.
inline std::string TrimSystemText(std::string text)
{
    while (!text.empty()) {
        const char last = text.back();
        if (last != ' ' && last != '\t' && last != '\r' && last != '\n' && last != '.')
            break;
        text.pop_back();
    }
    return text;
}

// what is "Cannot open file" or "Cannot create file".
// The failure ThrowFileError throws, for a caller that throws it later.
inline XpacError FileError(const char* what, const std::string& path, int code)
{
    const std::string message = std::string(what) + " \"" + FullPath(path) + "\". " + SystemErrorText(code);
    return XpacError(IsSharingViolation(code) ? ErrorKind::HeldOpen : ErrorKind::Other, message);
}

[[noreturn]] inline void ThrowFileError(const char* what, const std::string& path, int code)
{
    throw FileError(what, path, code);
}

// "Stream write error", with the system's text for code unless it is 0.
inline XpacError WriteFailure(int code)
{
    return XpacError(kStreamWriteError, code != 0 ? SystemErrorText(code) : std::string());
}

}  // namespace brv::platform::detail
