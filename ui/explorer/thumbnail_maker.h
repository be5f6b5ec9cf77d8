#pragma once

// Makes the thumbnail view's pictures on threads of its own (a few, so a
// screen of large textures decodes at once), so the window answers while
// they are decoded: each thread reads an entry with a handle of its own (or
// the file a pending change takes its data from), decodes it with the
// preview's decoders and scales it to fit a square. The window asks for
// the pictures in view; asking again drops what was asked before and not
// begun, so scrolling past a thousand pictures decodes only those it stops at.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "picture.h"
#include "xpac/archive_reader.h"

struct ThumbnailRequest {
    std::uint64_t key;         // the asker's name for it, given back with the picture
    std::string path;          // the archive, or the file a pending change reads
    bool archive = true;       // path is the archive
    std::uint64_t offset = 0;  // of the data in path
    std::uint32_t size = 0;
};

struct ThumbnailResult {
    std::uint64_t key;
    // Nothing when the data is no picture the decoders take.
    std::optional<Picture> picture;
};

class ThumbnailMaker {
public:
    // edge: the square each picture is fitted into. wake is called on the
    // maker's thread once a picture is ready: it posts a message, no more.
    ThumbnailMaker(int edge, std::function<void()> wake);
    ~ThumbnailMaker();
    ThumbnailMaker(const ThumbnailMaker&) = delete;
    ThumbnailMaker& operator=(const ThumbnailMaker&) = delete;

    // These in this order, in place of those asked for and not begun.
    void Want(std::vector<ThumbnailRequest> requests);
    // The pictures made since the last call.
    std::vector<ThumbnailResult> Take();

private:
    void Run();
    // reader: the archive last read, kept while more is asked of it.
    ThumbnailResult Make(const ThumbnailRequest& request, std::unique_ptr<brv::ArchiveReader>& reader) const;

    const int edge_;
    const std::function<void()> wake_;
    // Guarded by mutex_: the window's thread and the maker's threads. A
    // flag of our own ends them: a wait on a stop token missed its wake-up
    // under MinGW's threads.
    std::mutex mutex_;
    std::condition_variable wanted_;
    std::deque<ThumbnailRequest> queue_;
    std::vector<ThumbnailResult> made_;
    bool stopping_ = false;
    // Last: stopped and joined before what their threads use goes.
    std::vector<std::jthread> threads_;
};

// The picture scaled down to fit an edge x edge square, its proportions
// kept, each pixel the average of those it covers; a smaller one as it is.
Picture FittedPicture(const Picture& picture, int edge);
