/*
 * Keeps the recent archives and single numbers in an INI file through the Windows profile calls;
 * the path is the only state held in memory. AddRecentFile and RemoveRecentFile read the whole
 * list, change it in memory and have WriteRecentFiles put every slot back. An empty path, as
 * DefaultPath gives on failure, turns reads into defaults and writes into nothing.
 */
#include "explorer_settings.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>

namespace {

constexpr const char* kRecentSection = "Recent";
constexpr const char* kLayoutSection = "Layout";

// Slots count from 1 in the file: index 0 is File1.
std::string RecentKey(std::size_t index) { return "File" + std::to_string(index + 1); }

}  // namespace

ExplorerSettings::ExplorerSettings(std::string iniPath) : path_(std::move(iniPath)) {}

std::string ExplorerSettings::DefaultPath()
{
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return {};
    const std::string ours = std::string(folder) + "\\XPAC Unpacker";
    // Fails when the folder is there already, which does no harm, so the result is not looked at.
    CreateDirectoryA(ours.c_str(), nullptr);
    return ours + "\\Explorer.ini";
}

std::vector<std::string> ExplorerSettings::RecentFiles() const
{
    std::vector<std::string> files;
    if (path_.empty())
        return files;
    for (std::size_t i = 0; i < kMaxRecentFiles; ++i) {
        char text[MAX_PATH * 4] = {};
        GetPrivateProfileStringA(kRecentSection, RecentKey(i).c_str(), "", text, sizeof(text), path_.c_str());
        // An empty slot is passed over: File1 and File3 alone give a list of two.
        if (text[0] != '\0')
            files.emplace_back(text);
    }
    return files;
}

namespace {

void Without(std::vector<std::string>& files, const std::string& path)
{
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&path](const std::string& file) { return lstrcmpiA(file.c_str(), path.c_str()) == 0; }),
                files.end());
}

}  // namespace

void ExplorerSettings::AddRecentFile(const std::string& path)
{
    if (path_.empty())
        return;
    std::vector<std::string> files = RecentFiles();
    Without(files, path);
    files.insert(files.begin(), path);
    // With eight files held, a new one makes nine and the last drops off; a shorter list keeps its
    // length.
    files.resize(std::min(files.size(), kMaxRecentFiles));
    WriteRecentFiles(files);
}

void ExplorerSettings::RemoveRecentFile(const std::string& path)
{
    if (path_.empty())
        return;
    std::vector<std::string> files = RecentFiles();
    Without(files, path);
    WriteRecentFiles(files);
}

void ExplorerSettings::WriteRecentFiles(const std::vector<std::string>& files)
{
    // A null value deletes its key: with three files, File4 to File8 go, so no old entry outlives
    // a shorter list.
    for (std::size_t i = 0; i < kMaxRecentFiles; ++i)
        WritePrivateProfileStringA(kRecentSection, RecentKey(i).c_str(), i < files.size() ? files[i].c_str() : nullptr,
                                   path_.c_str());
}

int ExplorerSettings::Number(const char* key, int fallback) const
{
    if (path_.empty())
        return fallback;
    // The call returns a UINT; the cast turns a negative fallback such as -1 back into itself.
    return static_cast<int>(GetPrivateProfileIntA(kLayoutSection, key, fallback, path_.c_str()));
}

void ExplorerSettings::SetNumber(const char* key, int value)
{
    if (!path_.empty())
        WritePrivateProfileStringA(kLayoutSection, key, std::to_string(value).c_str(), path_.c_str());
}
