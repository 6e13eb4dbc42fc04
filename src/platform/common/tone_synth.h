// The PC speaker as sound: a band-limited square wave at 1193182 / divisor Hz
// switched by the gate, rendered in blocks by the audio thread.
//
// Timing. Each block of n samples renders the speaker changes that the game
// made during one window of real time (the time since the previous block),
// each at its place in the window, so the sound follows the game a block
// behind. The game also changes tones faster than they can be heard (the board
// sweep loads a new divisor per square, the score and clock redraws open the
// gate only while they draw): every state of the speaker therefore sounds for
// at least MIN_STATE_S of audio, later changes waiting their turn. When the
// oldest waiting change is more than MAX_LAG_S late, the backlog is dropped and
// the latest state sounds at once. A divisor loaded within MERGE_S after the
// gate opened belongs to that opening (speaker_on then speaker_tone), so the
// old divisor is not heard for MIN_STATE_S first.
//
// Sound. The square wave is built from its odd harmonics below 0.45 * rate
// (at most MAX_HARMONICS of them, enough down to 33 Hz at 48 kHz): nothing
// folds back at small divisors, and a tone above the cut-off (the speaker's
// ultrasonic divisors) is silence. Gate changes ramp the gain over RAMP_S, so
// opening and closing make no clicks and leave no DC step.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

struct speaker_event {
    double time;  // seconds, on the clock of the render windows
    bool gate;
    uint16_t divisor;  // 0 means 65536
};

class tone_synth {
  public:
    static constexpr double MIN_STATE_S = 0.003;
    static constexpr double MAX_LAG_S = 0.5;
    static constexpr double MERGE_S = 0.0001;
    static constexpr double RAMP_S = 0.001;
    static constexpr float AMPLITUDE = 0.25f;
    static constexpr int MAX_HARMONICS = 320;

    explicit tone_synth(int rate);
    // Renders n samples (overwriting out) for the window [start, end) of real
    // time, with the speaker changes of that window in time order.
    void render(float *out, int n, double start, double end, const speaker_event *events,
                int count);
    // Tests: every state that started sounding (absolute sample, gate, divisor).
    struct applied {
        int64_t frame;
        bool gate;
        uint16_t divisor;
    };
    std::vector<applied> *log = nullptr;

  private:
    struct change {
        int64_t natural;  // the sample where the game's timing puts it
        double time;
        bool gate;
        uint16_t divisor;
    };
    int rate_;
    int64_t frame_ = 0;  // samples rendered so far
    std::deque<change> pending_;
    bool gate_ = false;
    uint16_t divisor_ = 0;
    int64_t state_start_ = -(int64_t(1) << 40);
    bool last_gate_ = false;  // the gate after the last change taken in
    double last_open_time_ = -1;
    double gain_ = 0;
    double phase_ = 0;
    double inverse_odd_[MAX_HARMONICS];
    void apply(const change &c);
    float sample();
};
