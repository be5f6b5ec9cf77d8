#pragma once

// The names lists the explorer names entries from: the main list (the one
// beside the program unless a test names another) and one added for the
// session, layered as xpac's --names MAIN --names ADDED: the first list that
// names a hash wins. A load runs on the work's thread; the window takes the
// base it made, whole, once it has ended.

#include <stop_token>
#include <string>
#include <vector>

#include "explorer_model.h"
#include "toolkit/background_job.h"

class NamesLists {
public:
    explicit NamesLists(std::string mainPath) : mainPath_(std::move(mainPath)) {}

    // The lists one load reads.
    struct Lists {
        bool withMain = true;
        std::string added;  // none when empty
        std::vector<std::string> paths;
    };
    // Both as they are now (Reload Names).
    Lists Reloaded() const { return Of(true, added_); }
    // The main list and path: a main list that failed to load stays out
    // until Reload Names reads it.
    Lists WithAdded(const std::string& path) const { return Of(mainLoaded_, path); }

    // On the worker. Throws what loading a list throws, and JobStopped at the
    // next name once stop is asked.
    static explorer::SharedNames Load(const Lists& lists, std::stop_token stop);
    // On the window's thread, once loaded: the base of those lists is shown
    // from now on.
    void Take(const Lists& lists, explorer::SharedNames base);

    // The base loaded last; an empty one before the first load ends.
    const explorer::SharedNames& Current() const { return current_; }
    const std::string& MainPath() const { return mainPath_; }
    // The lists as Find Names reads them: the main one first.
    std::vector<std::string> Paths() const;

private:
    Lists Of(bool withMain, const std::string& added) const;

    std::string mainPath_;
    std::string added_;
    bool mainLoaded_ = false;
    explorer::SharedNames current_ = std::make_shared<const brv::NameBase>();
};
