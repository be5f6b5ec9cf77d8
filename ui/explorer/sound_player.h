#pragma once

// Plays the previewed sound without holding the window: an Ogg sound is
// decoded to a WAV on a thread of its own, and played once it is, unless
// Stop or another sound came first. The system plays from memory kept here.

#include <windows.h>

#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "toolkit/controls.h"

// The Stop button, which also takes the worker's word that a sound is
// decoded: the form passes that to it as a command of its own.
class StopButton : public toolkit::TButton {
public:
    using TButton::TButton;
    std::function<void()> OnDecoded;
    bool OnCommand(int code) override;
};

class SoundPlayer {
public:
    // failed: called on the window's thread when a sound cannot be played.
    SoundPlayer(StopButton& stop, std::function<void()> failed);
    // The system may still read a sound from here: it is stopped first.
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Stops what plays, then plays these bytes (a WAV or an Ogg sound).
    void Play(std::string bytes);
    // Stops what plays or is being decoded.
    void Stop();
    // A sound is being decoded for playing, or decoded and not yet started.
    bool Pending() const { return worker_.joinable(); }

private:
    void Decoded();
    void Start(const std::string& wav);

    StopButton& stop_;
    std::function<void()> failed_;
    std::string playing_;  // what the system plays from
    bool started_ = false;  // the system was asked to play since the last stop
    std::mutex lock_;      // guards result_ between the worker and the window
    std::optional<std::string> result_;
    std::jthread worker_;  // last: stopped and joined before the rest goes
};
