#pragma once

// What the explorer keeps per user between runs, in an INI file under
// %APPDATA%: the archives opened last, the window's place and the panes'
// widths. A setting that cannot be read gives its default; one that cannot be
// written is lost without a word, as nothing depends on it.

#include <string>
#include <vector>

inline constexpr std::size_t kMaxRecentFiles = 8;

class ExplorerSettings {
public:
    // The file under %APPDATA%, unless a test names another.
    explicit ExplorerSettings(std::string iniPath = DefaultPath());

    // The most recent first, kMaxRecentFiles at most.
    std::vector<std::string> RecentFiles() const;
    // Puts path first, once, whatever case its letters are in.
    void AddRecentFile(const std::string& path);
    // Takes path out, whatever case its letters are in.
    void RemoveRecentFile(const std::string& path);

    int Number(const char* key, int fallback) const;
    void SetNumber(const char* key, int value);

    static std::string DefaultPath();

private:
    void WriteRecentFiles(const std::vector<std::string>& files);

    std::string path_;
};
