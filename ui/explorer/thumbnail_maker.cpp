/*
 * Decodes and shrinks pictures on a small pool of threads fed by one queue. Want replaces the
 * queue and wakes the threads; each takes the front request in Run, has Make read and decode it,
 * adds the result to made_ and calls wake_, and Take hands over what has gathered. The queue, the
 * results and the stop flag are touched under mutex_, while reading and decoding run outside it.
 */
#include "thumbnail_maker.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>

#include "xpac/archive_reader.h"
#include "xpac/system_files.h"
#include "xpac/xpac_error.h"

namespace {

// As the preview: larger data is not decoded.
constexpr std::uint32_t kLargestPicture = 64u << 20;
// A screen of large textures decoded side by side, one core left to the window.
constexpr unsigned kThreads = 4;

// COM on the maker's thread, for the Windows Imaging Component.
class ComThread {
public:
    ComThread() : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComThread()
    {
        // Each successful CoInitializeEx, S_FALSE included, needs its own CoUninitialize; a failed
        // one must have none.
        if (initialized_)
            CoUninitialize();
    }
    ComThread(const ComThread&) = delete;
    ComThread& operator=(const ComThread&) = delete;

private:
    bool initialized_;
};

}  // namespace

Picture FittedPicture(const Picture& picture, int edge)
{
    if (picture.width <= edge && picture.height <= edge)
        return picture;
    // The tighter side sets the scale: 384 x 192 into 96 gives 0.25, so 96 x 48. A thin picture
    // such as 1000 x 2 would round to no height, hence the least side of 1.
    const double scale = std::min(double(edge) / picture.width, double(edge) / picture.height);
    Picture fitted;
    fitted.width = std::max(1, int(picture.width * scale));
    fitted.height = std::max(1, int(picture.height * scale));
    fitted.pixels.resize(std::size_t(fitted.width) * fitted.height * 4);
    for (int y = 0; y < fitted.height; ++y) {
        // Integer division makes neighbouring blocks meet without gap or overlap: 5 rows into 2
        // gives rows 0 to 1 and 2 to 4. The + 1 keeps a block from being empty, which would make
        // count zero.
        const int top = y * picture.height / fitted.height;
        const int bottom = std::max(top + 1, (y + 1) * picture.height / fitted.height);
        for (int x = 0; x < fitted.width; ++x) {
            const int left = x * picture.width / fitted.width;
            const int right = std::max(left + 1, (x + 1) * picture.width / fitted.width);
            unsigned sums[4] = {};
            for (int sy = top; sy < bottom; ++sy)
                for (int sx = left; sx < right; ++sx)
                    for (int c = 0; c < 4; ++c)
                        sums[c] += picture.pixels[(std::size_t(sy) * picture.width + sx) * 4 + c];
            const unsigned count = unsigned(bottom - top) * unsigned(right - left);
            for (int c = 0; c < 4; ++c)
                fitted.pixels[(std::size_t(y) * fitted.width + x) * 4 + c] = static_cast<std::uint8_t>(sums[c] / count);
        }
    }
    return fitted;
}

ThumbnailMaker::ThumbnailMaker(int edge, std::function<void()> wake) : edge_(edge), wake_(std::move(wake))
{
    // A core count of 0 (unknown), 1 or 2 gives one thread, 4 gives three, 16 gives four.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, kThreads + 1) - 1;
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this] { Run(); });
}

ThumbnailMaker::~ThumbnailMaker()
{
    {
        // Set under the mutex, so a thread between testing the flag and falling asleep cannot miss
        // the notification. A picture already begun is still finished, and wake_ called for it,
        // before the join ends.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_all();
    // The threads are joined as threads_ goes.
}

void ThumbnailMaker::Want(std::vector<ThumbnailRequest> requests)
{
    {
        const std::lock_guard lock(mutex_);
        // A request already taken by a thread is not recalled, so Take can still return a key no
        // longer asked for.
        queue_.assign(std::make_move_iterator(requests.begin()), std::make_move_iterator(requests.end()));
    }
    wanted_.notify_all();
}

std::vector<ThumbnailResult> ThumbnailMaker::Take()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(made_, {});
}

void ThumbnailMaker::Run()
{
    const ComThread com;
    std::unique_ptr<brv::ArchiveReader> reader;
    for (;;) {
        ThumbnailRequest request;
        {
            std::unique_lock lock(mutex_);
            if (queue_.empty()) {
                // Idle, the archive is let go: a reader holds the readers' lock.
                lock.unlock();
                reader.reset();
                lock.lock();
            }
            // Want may have filled the queue while the lock was released above; the condition is
            // tested before sleeping, so that is not missed.
            wanted_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            request = std::move(queue_.front());
            queue_.pop_front();
        }
        ThumbnailResult result = Make(request, reader);
        {
            const std::lock_guard lock(mutex_);
            made_.push_back(std::move(result));
        }
        wake_();
    }
}

ThumbnailResult ThumbnailMaker::Make(const ThumbnailRequest& request, std::unique_ptr<brv::ArchiveReader>& reader) const
{
    // Each failure below returns the key without a picture, so the asker still hears that this
    // request is done.
    ThumbnailResult result{request.key, std::nullopt};
    if (request.size == 0 || request.size > kLargestPicture)
        return result;
    std::string bytes(request.size, '\0');
    try {
        if (!request.archive) {
            bytes.resize(brv::ReadFileAt(request.path, request.offset, bytes.data(), bytes.size()));
        } else {
            // A handle of its own: the window's reader stays the window's.
            if (!reader || reader->Path() != request.path)
                reader = std::make_unique<brv::ArchiveReader>(request.path);
            bytes.resize(reader->ReadAt(request.offset, bytes.data(), bytes.size()));
        }
    } catch (const brv::XpacError&) {
        return result;
    }
    if (auto picture = DecodePicture(bytes))
        result.picture = FittedPicture(*picture, edge_);
    return result;
}
