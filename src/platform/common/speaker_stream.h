// The speaker on its way from the game to an audio callback, as the window
// and the web page both run it: the game's side keeps the speaker's state
// (gate and divisor) and, while a device listens, records each change with
// its time; the audio side takes the changes that are due and renders them,
// each at its place in the block's window of real time, through tone_synth.
// The two sides may run on different threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/common/tone_synth.h"

class speaker_stream {
  public:
    // A listener that takes no blocks (a page in the background) lets the
    // oldest changes go; tone_synth would drop them as too late anyway.
    static constexpr size_t MAX_CHANGES = 16384;

    // The game's side: the speaker's state now. False when it did not
    // change; a change is recorded only while a listener is there.
    bool set_state(bool gate, uint16_t divisor, double now);
    // A listener starts at rate: the state as it is sounds from now on.
    void start(int rate, double now);
    // The listener has gone; changes are no longer recorded.
    void stop();
    bool started() const { return synth_ != nullptr; }
    // Recorded changes that the audio side has not taken yet.
    bool pending();

    // The audio side: n samples for the window of real time that ends at now
    // (the first block, or one after a long stall, covers one block's time).
    // Silence before a listener starts.
    void render(float *out, int n, double now);

  private:
    bool gate_ = false;
    uint16_t divisor_ = 0;
    int rate_ = 0;
    std::unique_ptr<tone_synth> synth_;
    std::mutex mutex_;                    // guards changes_
    std::vector<speaker_event> changes_;  // made by the game's side
    std::vector<speaker_event> batch_;    // used by the audio side
    double window_end_ = 0;
};
