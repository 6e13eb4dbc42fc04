// The speaker effects on the virtual clock: the tones, the gate and the
// waits, with sound on and off.
#include "services/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "services/ega.h"
#include "support/case_names.h"
#include "support/in_process.h"
#include "support/sound_tables.h"

namespace {

// One speaker event from the trace: its time on the virtual clock, the gate as 0 or 1, and the
// divisor loaded at that moment. The tests get these from play, narrow them to changes of divisor
// with loads, and drop the times with divisors when only the order of the pitches matters.
struct tone {
    long long t;
    int gate, div;
};

class Sound : public InProcessGameTest {
  protected:
    // The base set-up comes first, because start writes the key script into the temporary
    // directory it creates.
    void SetUp() override {
        InProcessGameTest::SetUp();
        start("");
        speaker_port_saved = plat_port61_read();
    }
    template <class F>
    std::vector<tone> play(F f) {
        // The exit after f throws headless_exit, which run_to_end catches, so the trace is read
        // only once the run is over. An effect that returns normally therefore still ends its run.
        run_to_end([&] {
            f();
            plat_exit(0);
        });
        std::vector<tone> out;
        for (const trace_event &e : trace("tone"))
            out.push_back({e.t, int(e.num("gate")), int(e.num("div"))});
        return out;
    }
    // The events where a new divisor was loaded (the trace also notes the
    // gate's changes, and starts from divisor 0).
    static std::vector<tone> loads(const std::vector<tone> &ts) {
        std::vector<tone> out;
        int last = 0;
        // Equal neighbours collapse into one entry: divisors 0, 1109, 1109, 1244 give 1109 and
        // 1244. A repeated note leaves no mark here, and expected lists must allow for that.
        for (const tone &t : ts)
            if (t.div != last) out.push_back(t), last = t.div;
        return out;
    }
    static std::vector<int> divisors(const std::vector<tone> &ts) {
        std::vector<int> d;
        for (const tone &t : loads(ts)) d.push_back(t.div);
        return d;
    }
};

TEST_F(Sound, BoardSweepCyclesItsDivisorsOverTheSquares) {
    ega_fill_box(0, 0, 350, 80, 0);
    ega_fill_box(0, 0, 350, 80, 1);
    ega_panel(112, 80, 190, 52, 0, 8);
    std::vector<tone> ts = play(board_sweep);
    std::vector<int> want;
    // The cycle has 11 entries, so square 100 (n = 99) is back at entry 0 after nine full cycles.
    for (int n = 0; n < 100; n++) want.push_back(BOARD_SWEEP_CYCLE[n % 11]);
    EXPECT_EQ(divisors(ts), want);
    ASSERT_FALSE(ts.empty());
    EXPECT_EQ(ts.front().gate, 1);
    EXPECT_EQ(ts.back().gate, 0);
    // Every square has the covered look.
    for (int n = 1; n <= 100; n++) {
        // square_pos is used from index 1. The corner pixel must be 5 and the pixel one step right
        // and down 13.
        EXPECT_EQ(plat_frame()[square_pos[n].y * SCREEN_W + square_pos[n].x], 5);
        EXPECT_EQ(plat_frame()[(square_pos[n].y + 1) * SCREEN_W + square_pos[n].x + 1], 13);
    }
}

// The glide with the sound effects on and off: the same divisors at the same
// times either way; only the gate stays shut without sound.
class LoseTurnGlide : public Sound, public ::testing::WithParamInterface<bool> {};

TEST_P(LoseTurnGlide, LoadsEveryDivisorOfTheGlideOnTime) {
    const bool on = GetParam();
    sound_on = uint8_t(on);
    long long t0 = long(plat_millis());
    std::vector<tone> ts = play(lose_turn_glide);
    EXPECT_EQ(divisors(ts),
              std::vector<int>(std::begin(LOSE_TURN_GLIDE), std::end(LOSE_TURN_GLIDE)));
    std::vector<tone> loaded = loads(ts);
    // Entry i stands for step i only because neighbouring divisors of the glide differ; a repeat
    // would be dropped by loads and shift the later times.
    for (size_t i = 0; i < loaded.size(); i++)
        EXPECT_EQ(loaded[i].t - t0, LOSE_TURN_GLIDE_MS * long(i)) << loaded[i].div;
    int opened = 0;
    for (const tone &t : ts) opened += t.gate;
    EXPECT_EQ(opened > 0, on);
    EXPECT_EQ(headless_now() - t0, 71u * LOSE_TURN_GLIDE_MS);
}

// Bool() yields false before true, so the names must stand in this order.
INSTANTIATE_TEST_SUITE_P(SoundOnAndOff, LoseTurnGlide, ::testing::Bool(),
                         case_names({"SoundOff", "SoundOn"}));

TEST_F(Sound, FreeCardBuzz) {
    std::vector<tone> ts = play(free_card_buzz);
    int openings = 0;
    long long last_open = -1;
    EXPECT_EQ(divisors(ts), std::vector<int>{1000});
    int gate = 0;
    for (const tone &t : ts) {
        // Only a change from shut to open counts, since an event may also repeat an open gate.
        bool opens = t.gate == 1 && gate == 0;
        gate = t.gate;
        if (opens) {
            if (last_open >= 0) {
                EXPECT_EQ(t.t - last_open, 27);
            }
            last_open = t.t;
            openings++;
        }
    }
    EXPECT_EQ(openings, 24);
    EXPECT_EQ(ts.back().gate, 0);
    // The clock still stands at 0 when the buzz starts, so its reading is the length: 24 openings
    // 27 ms apart, 648 ms.
    EXPECT_EQ(headless_now(), 24u * 27u);
}

TEST_F(Sound, TitleTunePlaysItsNotesOnTheTick) {
    const int ticks[45] = {8, 6, 5, 9, 5, 5, 5, 9, 6, 5,  5, 5, 5, 9, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                           5, 5, 5, 5, 5, 5, 5, 5, 5, 13, 6, 5, 6, 5, 6, 5, 5, 5, 6, 7, 9, 22};
    const int divs[45] = {1047, 1244, 1047, 1396, 1568, 1865, 1109, 1046, 1661, 1865, 1479, 1109,
                          1109, 1244, 1047, 1109, 1396, 1109, 1396, 1567, 1109, 1396, 1047, 1109,
                          830,  933,  830,  933,  830,  933,  987,  933,  784,  1109, 1047, 933,
                          1047, 1244, 1047, 1109, 1244, 784,  933,  1109, 830};
    int total = 0;
    for (int k : ticks) total += k;
    ASSERT_EQ(total, 277);
    // The PC timer runs at 1193182 Hz and ticks once per 65536 counts, about 54.93 ms.
    const double tick_ms = 65536000.0 / 1193182.0;
    std::vector<tone> ts = play([&] {
        start_title_tune();
        EXPECT_EQ(tune_installed, 1);
        EXPECT_EQ(plat_get_tick_handler(), title_tune_tick);
        // Two rounds are 554 ticks, about 30428.7 ms, so the wait is 30430 ms: just long enough
        // for the third round to load its first note. The tune repeats until it is stopped, hence
        // the two calls after the wait.
        plat_delay(unsigned(std::ceil(2 * 277 * tick_ms)) + 1);
        speaker_off();
        restore_tick_vector();
        EXPECT_EQ(plat_get_tick_handler(), nullptr);
    });
    // Where the divisor should change: the start of every note that differs
    // from the one before, over two rounds of the tune.
    std::vector<std::pair<int, int>> want;  // (tick, divisor)
    int tick = 0, last = -1;
    for (int round = 0; round < 2; round++)
        for (int k = 0; k < 45; k++) {
            // Notes 11 and 12 are both 1109, so each round adds 44 changes instead of 45, and the
            // list ends with 89 entries.
            if (divs[k] != last) want.push_back({tick, divs[k]});
            last = divs[k];
            tick += ticks[k];
        }
    want.push_back({tick, divs[0]});  // the third round begins
    std::vector<tone> got = loads(ts);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(ts[0].gate, 1);
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].div, want[i].second) << "change " << i;
        // Trace times are whole milliseconds but ticks are not: the second note is due at tick 8,
        // about 439.4 ms.
        EXPECT_NEAR(double(got[i].t), want[i].first * tick_ms, 1.0) << "change " << i;
    }
    EXPECT_EQ(ts.back().gate, 0);
}

TEST_F(Sound, TitleTuneStaysOffWithSoundOff) {
    sound_on = 0;
    std::vector<tone> ts = play([] {
        start_title_tune();
        plat_delay(1000);
    });
    // Unlike the glide, which keeps its timing with the gate shut, the tune does not even install
    // its tick handler.
    EXPECT_EQ(tune_installed, 0);
    EXPECT_EQ(plat_get_tick_handler(), nullptr);
    for (const tone &t : ts) EXPECT_EQ(t.gate, 0);
}

}  // namespace
