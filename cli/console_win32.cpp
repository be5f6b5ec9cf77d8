#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <array>
#include <iostream>
#include <optional>
#include <streambuf>
#include <vector>

#include "console.h"

namespace xpac {

namespace {

// Gathers what a stream writes and hands it to the console as UTF-16,
// converted from the ANSI code page the text is in.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

protected:
    int_type overflow(int_type c) override
    {
        if (!WriteOut(false))
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return WriteOut(true) ? 0 : -1; }

private:
    // Writes what was gathered. Unless all of it must go, a lead byte at the
    // end waits for the byte that completes its character.
    bool WriteOut(bool all)
    {
        const int gathered = static_cast<int>(pptr() - pbase());
        const int ready = all ? gathered : CompleteLength(gathered);
        const bool written = WriteText(ready);
        const int kept = gathered - ready;
        std::copy(pbase() + ready, pptr(), buffer_.data());
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        pbump(kept);
        return written;
    }

    int CompleteLength(int length) const
    {
        int i = 0;
        while (i < length)
            i += ::IsDBCSLeadByteEx(CP_ACP, static_cast<unsigned char>(buffer_[i])) ? 2 : 1;
        return i > length ? length - 1 : length;
    }

    bool WriteText(int length)
    {
        if (length == 0)
            return true;
        const int wideLength = ::MultiByteToWideChar(CP_ACP, 0, buffer_.data(), length, nullptr, 0);
        wide_.resize(static_cast<std::size_t>(wideLength));
        if (wideLength == 0 || ::MultiByteToWideChar(CP_ACP, 0, buffer_.data(), length, wide_.data(), wideLength) == 0)
            return false;
        for (DWORD done = 0; done < wide_.size();) {
            DWORD put = 0;
            if (!::WriteConsoleW(console_, wide_.data() + done, static_cast<DWORD>(wide_.size() - done), &put, nullptr) ||
                put == 0)
                return done == 0 && WriteBytes(length);
            done += put;
        }
        return true;
    }

    // A handle that took the console test but refuses console text still
    // gets the bytes, as a pipe or a file would: no message is ever lost.
    bool WriteBytes(int length)
    {
        for (int done = 0; done < length;) {
            DWORD put = 0;
            if (!::WriteFile(console_, buffer_.data() + done, static_cast<DWORD>(length - done), &put, nullptr) ||
                put == 0)
                return false;
            done += static_cast<int>(put);
        }
        return true;
    }

    HANDLE console_;
    std::array<char, 16384> buffer_{};
    std::vector<wchar_t> wide_;
};

// Puts a console buffer under a stream for as long as it lives, and the
// stream's own buffer back at its end, so the last flush at exit finds one.
class ConsoleStream {
public:
    ConsoleStream(std::ostream& stream, HANDLE console)
        : stream_(stream), buffer_(console), original_(stream.rdbuf(&buffer_))
    {
    }
    ConsoleStream(const ConsoleStream&) = delete;
    ConsoleStream& operator=(const ConsoleStream&) = delete;
    ~ConsoleStream()
    {
        stream_.flush();
        stream_.rdbuf(original_);
    }

private:
    std::ostream& stream_;
    ConsoleBuffer buffer_;
    std::streambuf* original_;
};

// The console that a standard handle writes to; null for a pipe, a file or
// a device such as NUL.
HANDLE ConsoleOf(DWORD standardHandle)
{
    const HANDLE handle = ::GetStdHandle(standardHandle);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

}  // namespace

void UseBinaryStandardStreams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void ShowAnsiTextInConsoles()
{
    // Statics made in main end before the standard streams make their last flush.
    static std::optional<ConsoleStream> output;
    static std::optional<ConsoleStream> error;
    if (const HANDLE console = ConsoleOf(STD_OUTPUT_HANDLE))
        output.emplace(std::cout, console);
    if (const HANDLE console = ConsoleOf(STD_ERROR_HANDLE))
        error.emplace(std::cerr, console);
}

// Windows has no such limit or signal.
void ReportFileSizeLimitAsWriteError() {}

// The C runtime calls every character device a terminal, NUL too: only the
// console knows it is one.
bool StandardErrorIsTerminal() { return ConsoleOf(STD_ERROR_HANDLE) != nullptr; }

bool StandardOutputIsTerminal() { return ConsoleOf(STD_OUTPUT_HANDLE) != nullptr; }

int TerminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info))
        return 80;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace xpac
