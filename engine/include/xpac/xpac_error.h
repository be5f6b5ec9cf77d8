#pragma once

// How the engine fails and how its long work stops: every call of the public
// headers throws XpacError for what went wrong, and Stopped when the caller
// asked it to stop (through the std::stop_token in its options).

#include <stdexcept>
#include <string>
#include <utility>

namespace brv {

// What a window or a script may need to tell apart without reading the text.
enum class ErrorKind {
    Other,
    // Another program holds the file open in a way that keeps us out (a
    // sharing violation on Windows).
    HeldOpen,
    // Another writer of this project holds the archive's lock.
    AnotherWriter,
    // Another program of this project is reading the archive, so a writer
    // that waited for its lock gave up.
    AnotherReader,
    // The file is no XPAC archive.
    NotAnArchive,
};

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
    XpacError(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

    // Empty when the message says it all or the system gave no reason.
    const std::string& Reason() const noexcept { return reason_; }
    ErrorKind Kind() const noexcept { return kind_; }

private:
    std::string reason_;
    ErrorKind kind_ = ErrorKind::Other;
};

// Thrown by long work of the engine once its stop token asks it to stop:
// nothing it was writing is left half-done.
struct Stopped {};

inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kStreamWriteError = "Stream write error";

}  // namespace brv
