#include "sound_player.h"

#include <mmsystem.h>

#include "sound_preview.h"

namespace {

// The code the worker posts as the Stop button's command: decoded.
constexpr int kSoundDecoded = 0x7101;

}  // namespace

bool StopButton::OnCommand(int code)
{
    if (code != kSoundDecoded)
        return TButton::OnCommand(code);
    if (OnDecoded)
        OnDecoded();
    return true;
}

SoundPlayer::SoundPlayer(StopButton& stop, std::function<void()> failed) : stop_(stop), failed_(std::move(failed))
{
    stop_.OnDecoded = [this] { Decoded(); };
}

SoundPlayer::~SoundPlayer()
{
    Stop();
    stop_.OnDecoded = nullptr;
}

void SoundPlayer::Stop()
{
    // The system's sound is touched only once it was asked to play: its
    // first call loads the sound system, which a window that never plays
    // has no need of (under Wine it is slow, and Clear stops at every turn).
    if (started_) {
        ::PlaySoundA(nullptr, nullptr, 0);
        started_ = false;
    }
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    const std::lock_guard guard(lock_);
    result_.reset();
}

void SoundPlayer::Play(std::string bytes)
{
    Stop();
    const HWND form = GetParent(stop_.Handle());
    const WPARAM command = MAKEWPARAM(stop_.Id(), kSoundDecoded);
    const auto button = reinterpret_cast<LPARAM>(stop_.Handle());
    worker_ = std::jthread([this, bytes = std::move(bytes), form, command, button](std::stop_token stop) {
        explorer::PreparedSound sound = explorer::PrepareSound(bytes, [&stop] { return stop.stop_requested(); });
        if (stop.stop_requested())
            return;
        {
            const std::lock_guard guard(lock_);
            result_ = std::move(sound.wav);
        }
        PostMessageA(form, WM_COMMAND, command, button);
    });
}

void SoundPlayer::Decoded()
{
    std::optional<std::string> wav;
    {
        const std::lock_guard guard(lock_);
        wav.swap(result_);
    }
    // A word from a decoding stopped since: nothing to play.
    if (!wav)
        return;
    if (worker_.joinable())
        worker_.join();
    Start(*wav);
}

void SoundPlayer::Start(const std::string& wav)
{
    playing_ = wav;
    started_ = !playing_.empty();
    if (playing_.empty() || !::PlaySoundA(playing_.c_str(), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT))
        failed_();
}
