#include <windows.h>

#include <memory>
#include <type_traits>

#include "command_line.h"

namespace xpac {

namespace {

struct LocalFreer {
    void operator()(LPWSTR* block) const { ::LocalFree(block); }
};

struct LibraryFreer {
    void operator()(HMODULE library) const { ::FreeLibrary(library); }
};

using SplitCommandLine = LPWSTR*(WINAPI*)(LPCWSTR, int*);

// The command line split as the C runtime splits it for main. Shell32 is
// loaded only here: linked, it would slow every start of xpac.exe (most
// under Wine) for a line that almost always needs no splitting.
std::unique_ptr<LPWSTR, LocalFreer> SplitArguments(const wchar_t* line, int& count)
{
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer> shell(::LoadLibraryW(L"shell32.dll"));
    const FARPROC split = shell ? ::GetProcAddress(shell.get(), "CommandLineToArgvW") : nullptr;
    if (split == nullptr)
        return nullptr;
    // Through a function pointer of no type, which any may be cast to.
    const auto splitLine = reinterpret_cast<SplitCommandLine>(reinterpret_cast<void (*)()>(split));
    return std::unique_ptr<LPWSTR, LocalFreer>(splitLine(line, &count));
}

// True when text converts to the ANSI code page character for character,
// with no look-alike and no default character.
bool CodePageHolds(const wchar_t* text)
{
    BOOL usedDefault = FALSE;
    return ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, &usedDefault) > 0 &&
           !usedDefault;
}

// The argument in the ANSI code page, '?' for what it lacks.
std::string Shown(const wchar_t* text)
{
    const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, "?", nullptr);
    std::string shown(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, shown.data(), size, "?", nullptr);
    shown.resize(shown.size() - 1);
    return shown;
}

}  // namespace

std::optional<UnheldArgument> ArgumentTheCodePageCannotHold()
{
    // UTF-8 holds every character, and takes no default character to tell.
    if (::GetACP() == CP_UTF8)
        return std::nullopt;
    const wchar_t* const line = ::GetCommandLineW();
    // The whole line at once first: the common case needs no splitting.
    if (CodePageHolds(line))
        return std::nullopt;
    int count = 0;
    const auto arguments = SplitArguments(line, count);
    if (!arguments)
        return std::nullopt;
    // The program's own name is no argument the user gave.
    for (int i = 1; i < count; ++i)
        if (!CodePageHolds(arguments.get()[i]))
            return UnheldArgument{Shown(arguments.get()[i]), ::GetACP()};
    return std::nullopt;
}

}  // namespace xpac
