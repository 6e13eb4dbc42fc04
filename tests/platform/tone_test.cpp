// The speaker's sound: pitch, band limiting, clean gate changes, and the pace
// of tones changed faster than they can be heard.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/common/tone_synth.h"

namespace {

constexpr int RATE = 48000;

// Renders seconds of sound in blocks of 256, the events given in real time
// (block k covers [k, k+1) * 256 / RATE).
std::vector<float> render(tone_synth &s, const std::vector<speaker_event> &events, double seconds) {
    const int block = 256;
    std::vector<float> out;
    size_t next = 0;
    for (int k = 0; k * block < seconds * RATE; k++) {
        double start = double(k) * block / RATE, end = double(k + 1) * block / RATE;
        std::vector<speaker_event> batch;
        while (next < events.size() && events[next].time < end) batch.push_back(events[next++]);
        float buf[block];
        s.render(buf, block, start, end, batch.data(), static_cast<int>(batch.size()));
        out.insert(out.end(), buf, buf + block);
    }
    return out;
}

// Magnitude of one frequency in a stretch of samples (Goertzel), windowed.
double level(const std::vector<float> &x, size_t from, size_t n, double hz) {
    double w = 2 * M_PI * hz / RATE, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; i++) {
        double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
        double s0 = x[from + i] * hann + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2);
}

TEST(ToneSynth, PlaysTheTimersFrequency) {
    tone_synth s(RATE);
    std::vector<float> out = render(s, {{0.0, true, 1193}}, 1.1);
    int crossings = 0;
    for (size_t i = RATE / 10; i < RATE / 10 + RATE; i++)
        crossings += (out[i] < 0) != (out[i + 1] < 0);
    EXPECT_NEAR(crossings, 2000, 2);  // 1000.15 Hz for one second
}

TEST(ToneSynth, SmallDivisorsDoNotAlias) {
    // For each divisor: the fundamental against the loudest alias of its odd
    // harmonics that would fold back below Nyquist in a naive square wave.
    for (int divisor : {400, 200, 100, 60}) {
        SCOPED_TRACE(divisor);
        tone_synth s(RATE);
        std::vector<float> out = render(s, {{0.0, true, uint16_t(divisor)}}, 0.6);
        double f = 1193182.0 / divisor;
        double fundamental = level(out, RATE / 10, RATE / 2, f);
        double worst = 0;
        for (int k = 3; k < 40; k += 2) {
            double h = std::fmod(k * f, RATE);
            if (h > RATE / 2) h = RATE - h;
            if (std::fabs(h - k * f) < 1) continue;  // a true harmonic, not an alias
            bool near_true = false;                  // too close to a real harmonic to tell
            for (int j = 1; j * f < RATE / 2; j += 2) near_true |= std::fabs(h - j * f) < 200;
            if (near_true || h < 200) continue;
            worst = std::fmax(worst, level(out, RATE / 10, RATE / 2, h));
        }
        EXPECT_LT(20 * std::log10(worst / fundamental), -40.0);
    }
    // Far above hearing the speaker is silent rather than folding down.
    tone_synth s(RATE);
    std::vector<float> out = render(s, {{0.0, true, 20}}, 0.1);
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

TEST(ToneSynth, GateChangesRampWithoutClicksOrDc) {
    tone_synth s(RATE);
    std::vector<tone_synth::applied> log;
    s.log = &log;
    // Open and close in mid-wave, at odd moments.
    std::vector<float> out = render(
        s, {{0.0101, true, 5000}, {0.2337, false, 5000}, {0.3, true, 5000}, {0.3123, false, 5000}},
        0.5);
    ASSERT_EQ(log.size(), 4u);
    // The gain rises and falls over the ramp: no sample jumps to full level.
    const int ramp = int(tone_synth::RAMP_S * RATE);
    const float peak = tone_synth::AMPLITUDE * 1.1f;  // the band-limited wave overshoots a little
    for (const tone_synth::applied &a : log) {
        for (int i = 0; i < ramp; i++) {
            float envelope = peak * float(a.gate ? i + 1 : ramp - i) / ramp;
            EXPECT_LE(std::fabs(out[a.frame + i]), envelope) << a.frame << " + " << i;
        }
    }
    // Closed means silent, with nothing left over after the ramp.
    for (size_t i = size_t(0.25 * RATE); i < size_t(0.29 * RATE); i++) EXPECT_EQ(out[i], 0.0f);
    for (size_t i = size_t(0.33 * RATE); i < out.size(); i++) EXPECT_EQ(out[i], 0.0f);
    double sum = 0;
    for (size_t i = size_t(0.05 * RATE); i < size_t(0.05 * RATE) + 4773; i++) sum += out[i];
    EXPECT_LT(std::fabs(sum / 4773), 0.01);  // a whole number of periods averages to nothing
}

TEST(ToneSynth, TonesWithoutWaitsSoundAtLeastTheMinimumEach) {
    // The board sweep: gate, then 100 divisors 10 us apart, then the gate shut.
    std::vector<speaker_event> ev = {{0.05, true, 0}};
    int d = 2000;
    for (int n = 1; n <= 100; n++) {
        d = d == 1000 ? 2000 : d - 100;
        ev.push_back({0.05 + 0.00001 * n, true, uint16_t(d)});
    }
    ev.push_back({0.0511, false, 1900});
    tone_synth s(RATE);
    std::vector<tone_synth::applied> log;
    s.log = &log;
    render(s, ev, 0.6);
    ASSERT_EQ(log.size(), 101u);  // the stale divisor 0 never sounds
    EXPECT_EQ(log[0].divisor, 1900);
    EXPECT_TRUE(log[0].gate);
    for (size_t i = 1; i < log.size(); i++) {
        EXPECT_GE(log[i].frame - log[i - 1].frame, int64_t(tone_synth::MIN_STATE_S * RATE));
        EXPECT_LE(log[i].frame - log[i - 1].frame, int64_t(tone_synth::MIN_STATE_S * RATE) + 1);
    }
    EXPECT_FALSE(log.back().gate);
    EXPECT_EQ(log[9].divisor, 1000);
    EXPECT_EQ(log[10].divisor, 2000);
}

TEST(ToneSynth, ChangesWithTheirOwnWaitsKeepTheirTiming) {
    // The glide: a tone every 22 ms.
    std::vector<speaker_event> ev = {{0.1, true, 1000}};
    for (int k = 1; k <= 70; k++) ev.push_back({0.1 + 0.022 * k, true, uint16_t(1000 + 100 * k)});
    ev.push_back({0.1 + 0.022 * 71, false, 8000});
    tone_synth s(RATE);
    std::vector<tone_synth::applied> log;
    s.log = &log;
    render(s, ev, 2.0);
    ASSERT_EQ(log.size(), 72u);
    for (size_t i = 0; i < log.size(); i++) {
        EXPECT_NEAR(double(log[i].frame) / RATE, 0.1 + 0.022 * i, 256.0 / RATE + 1e-9);
    }
}

TEST(ToneSynth, ABacklogTooFarBehindIsDropped) {
    std::vector<speaker_event> ev = {{0.01, true, 1000}};
    for (int k = 1; k <= 400; k++) ev.push_back({0.01 + 1e-6 * k, true, uint16_t(1000 + k)});
    tone_synth s(RATE);
    std::vector<tone_synth::applied> log;
    s.log = &log;
    render(s, ev, 1.5);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().divisor, 1400);
    EXPECT_LT(double(log.back().frame) / RATE, 0.01 + tone_synth::MAX_LAG_S + 0.02);
    EXPECT_LT(log.size(), 400u);
}

}  // namespace
