// The speaker's sound (see tone_synth.h).
#include "platform/common/tone_synth.h"

#include <cmath>

namespace {

constexpr double PIT_HZ = 1193182.0;
constexpr double PI = 3.14159265358979323846;

// Harmonics are kept below this fraction of the sample rate.
constexpr double CUTOFF = 0.45;

}  // namespace

tone_synth::tone_synth(int rate) : rate_(rate) {
    for (int k = 0; k < MAX_HARMONICS; k++) inverse_odd_[k] = 1.0 / (2 * k + 1);
}

void tone_synth::apply(const change &c) {
    gate_ = c.gate;
    divisor_ = c.divisor;
    state_start_ = frame_;
    if (log) log->push_back({frame_, gate_, divisor_});
}

float tone_synth::sample() {
    double dt = PIT_HZ / (divisor_ ? divisor_ : 65536) / rate_;
    double ramp = 1.0 / (RAMP_S * rate_);
    if (gate_) {
        gain_ = std::fmin(1.0, gain_ + ramp);
    } else {
        gain_ = std::fmax(0.0, gain_ - ramp);
    }
    double v = 0.0;
    if (gain_ > 0.0) {
        // The square wave's Fourier series, (4 / pi) * sum sin((2k+1) x) / (2k+1),
        // over the odd harmonics below the cut-off, the sines by the
        // recurrence sin((n+2) x) = 2 cos(2x) sin(n x) - sin((n-2) x).
        int harmonics = static_cast<int>((CUTOFF / dt + 1.0) / 2.0);
        if (harmonics > MAX_HARMONICS) harmonics = MAX_HARMONICS;
        double x = 2.0 * PI * phase_;
        double s = std::sin(x), prev = -s, c2 = 2.0 * std::cos(2.0 * x);
        for (int k = 0; k < harmonics; k++) {
            v += s * inverse_odd_[k];
            double next = c2 * s - prev;
            prev = s;
            s = next;
        }
        v *= 4.0 / PI;
    }
    // The counter runs whether or not the gate lets it through.
    phase_ += dt;
    if (phase_ >= 1.0) phase_ -= std::floor(phase_);
    return static_cast<float>(v * gain_ * AMPLITUDE);
}

void tone_synth::render(float *out, int n, double start, double end, const speaker_event *events,
                        int count) {
    double span = end - start;
    for (int i = 0; i < count; i++) {
        const speaker_event &e = events[i];
        double at = span > 0 ? (e.time - start) / span * n : 0.0;
        if (at < 0) at = 0;
        if (at > n - 1) at = n - 1;
        // A divisor loaded just after the gate opened belongs to the opening.
        if (e.gate && last_gate_ && last_open_time_ >= 0 && e.time - last_open_time_ < MERGE_S &&
            !pending_.empty() && pending_.back().gate) {
            pending_.back().divisor = e.divisor;
            last_open_time_ = -1;
            continue;
        }
        last_open_time_ = e.gate && !last_gate_ ? e.time : -1;
        last_gate_ = e.gate;
        pending_.push_back({frame_ + static_cast<int64_t>(at), e.time, e.gate, e.divisor});
    }
    const int64_t min_frames = static_cast<int64_t>(MIN_STATE_S * rate_);
    const int64_t max_lag = static_cast<int64_t>(MAX_LAG_S * rate_);
    for (int i = 0; i < n; i++) {
        if (!pending_.empty() && frame_ - pending_.front().natural > max_lag) {
            change last = pending_.back();
            pending_.clear();
            apply(last);
        }
        while (!pending_.empty() && frame_ >= pending_.front().natural &&
               frame_ >= state_start_ + min_frames) {
            apply(pending_.front());
            pending_.pop_front();
        }
        out[i] = sample();
        frame_++;
    }
}
