#include "dialogs.h"

#include <commdlg.h>

#include <vector>

namespace toolkit {

namespace {

OpenDialogHook& Hook()
{
    static OpenDialogHook hook;
    return hook;
}

// "Description|pattern|..." as the system wants it: zero-separated, ending in
// two zero bytes.
std::string SystemFilter(const std::string& filter)
{
    std::string result = filter;
    for (char& character : result)
        if (character == '|')
            character = '\0';
    result += '\0';
    result += '\0';
    return result;
}

}  // namespace

void TOpenDialog::SetHook(OpenDialogHook hook) { Hook() = std::move(hook); }

bool TOpenDialog::Execute(HWND owner)
{
    const std::optional<std::string> chosen = Hook() ? Hook()(*this) : ShowSystemDialog(owner);
    if (!chosen)
        return false;
    fileName = *chosen;
    return true;
}

std::optional<std::string> TOpenDialog::ShowSystemDialog(HWND owner) const
{
    // Room for long paths; the name chosen last is offered again.
    std::vector<char> name(32768, '\0');
    lstrcpynA(name.data(), fileName.c_str(), static_cast<int>(name.size()));
    const std::string systemFilter = SystemFilter(filter);
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = systemFilter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = options | OFN_EXPLORER;
    if (!GetOpenFileNameA(&dialog))
        return std::nullopt;
    return std::string(name.data());
}

}  // namespace toolkit
