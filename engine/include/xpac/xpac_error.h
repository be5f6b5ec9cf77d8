#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace brv {

// The one failure type of the engine. Its text is exactly what the user sees:
// the window's default handler and xpac print it as it stands.
class XpacError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // reason: the system's text for a failure whose message stands exactly
    // as the window shows it ("Stream write error"); xpac adds it after the
    // message, so a full disk says why.
    XpacError(const std::string& message, std::string reason)
        : std::runtime_error(message), reason_(std::move(reason)) {}

    // Empty when the message says it all or the system gave no reason.
    const std::string& Reason() const noexcept { return reason_; }

private:
    std::string reason_;
};

inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kStreamWriteError = "Stream write error";

}  // namespace brv
