#pragma once

// The names lists the explorer names entries from: the main list (the one
// beside the program unless a test names another) and one added for the
// session, layered as xpac's --names MAIN --names ADDED: the first list that
// names a hash wins. A load runs on the work's thread; the window takes the
// base it made, whole, once it has ended. The first load, of the main list,
// begins as the window is made, on a thread of its own, so the list is read
// while the window's controls are built.

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "explorer_model.h"
#include "toolkit/background_job.h"

class NamesReadAhead;

class NamesLists {
public:
    // Begins reading the main list.
    explicit NamesLists(std::string mainPath);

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

    // On the worker. Throws what loading a list throws, and brv::Stopped
    // within a stretch of lines once stop is asked.
    static explorer::SharedNames Load(const Lists& lists, std::stop_token stop);
    // On the window's thread, for a load of these lists about to start: the
    // reading begun with the window when these are its lists and this is
    // the first load, else none.
    std::shared_ptr<NamesReadAhead> TakeReadAhead(const Lists& lists);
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
    std::shared_ptr<NamesReadAhead> readAhead_;
};

// A load of lists on a thread of its own, begun before anyone waits for it.
class NamesReadAhead {
public:
    explicit NamesReadAhead(NamesLists::Lists lists);
    // A read still running is asked to stop, and waited for.
    ~NamesReadAhead() = default;
    NamesReadAhead(const NamesReadAhead&) = delete;
    NamesReadAhead& operator=(const NamesReadAhead&) = delete;

    const NamesLists::Lists& Lists() const { return lists_; }
    // The base read, once the read has ended; throws what it threw, and
    // JobStopped when stop is asked first (the read then stops too).
    explorer::SharedNames Wait(std::stop_token stop);

private:
    void Read(std::stop_token stop);

    const NamesLists::Lists lists_;
    std::mutex mutex_;
    std::condition_variable_any ended_;
    bool done_ = false;
    explorer::SharedNames base_;
    std::exception_ptr failure_;
    // Last: started once the rest is made, stopped and joined first.
    std::jthread thread_;
};
