/*
 * Loads names lists into a base and keeps track of which lists the current base came from. The
 * constructor starts reading the main list at once, TakeReadAhead hands that read to a matching
 * first load, and Take records the result. NamesReadAhead carries the base or the exception from
 * its thread to Wait under one mutex.
 */
#include "names_lists.h"

#include <memory>
#include <utility>

NamesLists::NamesLists(std::string mainPath) : mainPath_(std::move(mainPath))
{
    readAhead_ = std::make_shared<NamesReadAhead>(Reloaded());
}

std::shared_ptr<NamesReadAhead> NamesLists::TakeReadAhead(const Lists& lists)
{
    // The member is emptied even when the paths differ, so the read is offered once. One that does
    // not match is destroyed on return, which stops and joins its thread.
    std::shared_ptr<NamesReadAhead> ahead = std::exchange(readAhead_, nullptr);
    if (ahead && ahead->Lists().paths == lists.paths)
        return ahead;
    return nullptr;
}

NamesLists::Lists NamesLists::Of(bool withMain, const std::string& added) const
{
    Lists lists{withMain, added, {}};
    if (withMain)
        lists.paths.push_back(mainPath_);
    if (!added.empty())
        lists.paths.push_back(added);
    return lists;
}

explorer::SharedNames NamesLists::Load(const Lists& lists, std::stop_token stop)
{
    auto base = std::make_shared<brv::NameBase>();
    // Hashed on the cores; a stop asked ends the load within a stretch of lines.
    base->LoadNameBases(lists.paths, stop);
    return base;
}

void NamesLists::Take(const Lists& lists, explorer::SharedNames base)
{
    mainLoaded_ = lists.withMain;
    added_ = lists.added;
    current_ = std::move(base);
}

std::vector<std::string> NamesLists::Paths() const
{
    std::vector<std::string> paths{mainPath_};
    if (!added_.empty())
        paths.push_back(added_);
    return paths;
}

NamesReadAhead::NamesReadAhead(NamesLists::Lists lists)
    : lists_(std::move(lists)), thread_([this](std::stop_token stop) { Read(stop); })
{
}

void NamesReadAhead::Read(std::stop_token stop)
{
    explorer::SharedNames base;
    std::exception_ptr failure;
    // An exception leaving the thread's function would end the program, so it is kept for Wait to
    // throw.
    try {
        base = NamesLists::Load(lists_, stop);
    } catch (...) {
        failure = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    base_ = std::move(base);
    failure_ = failure;
    done_ = true;
    ended_.notify_all();
}

explorer::SharedNames NamesReadAhead::Wait(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    // False only when stop was asked with the read unfinished; a finished read is delivered even
    // if stop was asked.
    if (!ended_.wait(lock, stop, [this] { return done_; })) {
        thread_.request_stop();
        throw toolkit::JobStopped{};
    }
    if (failure_)
        std::rethrow_exception(failure_);
    return base_;
}
