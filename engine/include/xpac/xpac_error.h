#pragma once

#include <stdexcept>
#include <string>

namespace brv {

// The one failure type of the engine. Its text is exactly what the user sees:
// the window's default handler and xpac print it as it stands.
class XpacError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kStreamWriteError = "Stream write error";

}  // namespace brv
