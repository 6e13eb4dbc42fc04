// The headless backend in-process: the key script, the virtual clock with its
// ticks, breaks, snaps and the trace.
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/headless_run.h"
#include "support/in_process.h"

namespace {

// Thrown by the break handler below; t is the virtual time at which the break was delivered, so a
// test can check the moment as well as the fact.
struct broke {
    uint64_t t;
};
// Leaves by exception, so the interrupted plat_kbhit or plat_delay does not return and the test
// catches the break around that call.
void throwing_break_handler() { throw broke{plat_millis()}; }

// Global because the tick handler is a plain function without arguments. SetUp empties it, or one
// test's ticks would be counted in the next.
std::vector<uint64_t> tick_times;
void recording_tick() { tick_times.push_back(plat_millis()); }

class Headless : public InProcessTest {
  protected:
    void SetUp() override {
        InProcessTest::SetUp();
        tick_times.clear();
    }
    // Everything the game can read until the script is used up.
    std::vector<uint8_t> all_bytes() {
        std::vector<uint8_t> got;
        // The loop has no exit of its own: the plat_getch that finds the script used up ends the
        // run, and run_to_end hands that back as a headless_exit. The reason is checked so that a
        // run stopped for another cause does not pass as a short script.
        headless_exit e = run_to_end([&] {
            for (;;) got.push_back(plat_getch());
        });
        EXPECT_EQ(e.reason, "script");
        return got;
    }
};

// Keys without a character give two bytes, 0 and then a code, so F1 reads as 0, 0x3B. After "type"
// the rest of the line counts literally, trailing blanks and # included, while elsewhere # begins
// a comment. A leading + marks a key typed ahead, but + alone is the plus key, hence "++" for a
// plus typed ahead.
TEST_F(Headless, ScriptItemsBecomeTheDosBytes) {
    struct {
        const char *script;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"Enter", {13}},
        {"Esc", {27}},
        {"Backspace", {8}},
        {"Space", {32}},
        {"F1", {0, 0x3B}},
        {"F9", {0, 0x43}},
        {"F10", {0, 0x44}},
        {"Left\nRight\nUp\nDown", {0, 0x4B, 0, 0x4D, 0, 0x48, 0, 0x50}},
        {"Home", {0, 0x47}},
        {"y\nY\n5\n,\n+", {'y', 'Y', '5', ',', '+'}},
        {"type a b ", {'a', ' ', 'b', ' '}},
        {"type #x # y", {'#', 'x', ' ', '#', ' ', 'y'}},
        {"# a comment\n  enter   # Enter, in other words\n\n", {13}},
        {"+Esc\n++", {27, '+'}},
        {"wait 10\nsnap s.png\nq", {'q'}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        headless_reset();
        start(c.script);
        EXPECT_EQ(all_bytes(), c.bytes);
    }
}

TEST_F(Headless, BadScriptLinesAreRefusedWithTheirLineNumber) {
    for (const char *bad :
         {"Entr", "wait", "wait soon", "wait -5", "snap", "type ", "\x01", "+wait 5", "F11"}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(configure(std::string("Enter\n") + bad + "\n", {}, &error));
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

// flush_keys as the keyboard service does it.
std::vector<uint8_t> flush() {
    std::vector<uint8_t> eaten;
    // The begin and end calls mark these key tests as a flush. Between them a key without + stays
    // hidden; a bare plat_kbhit would see it and the loop would eat it.
    plat_flush_begin();
    while (plat_kbhit()) eaten.push_back(plat_getch());
    plat_flush_end();
    return eaten;
}

TEST_F(Headless, AKeyTypedAheadIsEatenByAFlushANormalKeyIsNot) {
    start("a\n+b\nc\n");
    EXPECT_EQ(plat_getch(), 'a');
    EXPECT_EQ(flush(), std::vector<uint8_t>{'b'});
    EXPECT_EQ(plat_getch(), 'c');

    headless_reset();
    start("a\nb\n");
    EXPECT_EQ(plat_getch(), 'a');
    EXPECT_TRUE(flush().empty());
    EXPECT_EQ(plat_getch(), 'b');
}

TEST_F(Headless, ClearingTheTypeAheadDropsAWaitingKey) {
    start("a\n+b\nc\n");
    EXPECT_EQ(plat_getch(), 'a');
    plat_clear_typeahead();
    EXPECT_EQ(plat_getch(), 'c');
}

TEST_F(Headless, AKeyTestDoesNotTakeTheKey) {
    start("x\n");
    EXPECT_TRUE(plat_kbhit());
    EXPECT_TRUE(plat_kbhit());
    // A key test that finds a key costs no time; only a miss moves the clock.
    EXPECT_EQ(headless_now(), 0u);
    EXPECT_EQ(plat_getch(), 'x');
}

TEST_F(Headless, WaitHoldsTheNextKeyFromWhenThePreviousWasTaken) {
    start("a\nwait 500\nb\nwait 100\nc\nwait 300\nd\n");
    EXPECT_EQ(plat_getch(), 'a');
    int misses = 0;
    while (!plat_kbhit()) misses++;  // each empty key test costs 1 ms
    // a was taken at 0, so b is due at 500: the tests made at 0 to 499 miss and the one at 500
    // finds it.
    EXPECT_EQ(misses, 500);
    EXPECT_EQ(headless_now(), 500u);
    EXPECT_EQ(plat_getch(), 'b');
    // b was taken at 500, which makes c due at 600, but the delay runs to 750. d then counts from
    // the taking of c: 750 + 300 = 1050.
    plat_delay(250);  // longer than the wait: c is there at once
    EXPECT_EQ(plat_getch(), 'c');
    EXPECT_EQ(headless_now(), 750u);
    EXPECT_EQ(plat_getch(), 'd');  // a key read runs the clock on to the key
    EXPECT_EQ(headless_now(), 1050u);
}

TEST_F(Headless, TheRunEndsWhenTheScriptIsUsedUpButNotInsideAFlush) {
    start("a\nwait 2000\n");
    EXPECT_EQ(plat_getch(), 'a');
    // The script has no keys left, yet the flush must come back empty instead of ending the run;
    // the plat_getch after it does that.
    EXPECT_TRUE(flush().empty());
    headless_exit e = run_to_end([] { plat_getch(); });
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.reason, "script");
    EXPECT_EQ(headless_now(), 2000u);  // the wait counts from when a was taken
    std::vector<trace_event> t = trace();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back().ev, "end");
    EXPECT_EQ(t.back().str("reason"), "script");
    EXPECT_EQ(t.back().t, 2000);
}

TEST_F(Headless, MaxMsEndsTheRunInsideADelay) {
    start("", {"--max-ms", "1000"});
    headless_exit e = run_to_end([] { plat_delay(5000); });
    EXPECT_EQ(e.reason, "max-ms");
    EXPECT_EQ(headless_now(), 1000u);
    EXPECT_EQ(trace().back().str("reason"), "max-ms");
}

TEST_F(Headless, TheTickHandlerRunsAtEveryTickBoundary) {
    start("");
    plat_set_tick_handler(recording_tick);
    EXPECT_EQ(plat_get_tick_handler(), recording_tick);
    plat_delay(15214);
    // A tick falls on the first whole millisecond at or after its exact time: about 54.93 gives
    // 55, 109.85 gives 110 and 15214.3 gives 15215.
    EXPECT_EQ(tick_times.size(), 276u);  // tick 277 falls at 15214.3 ms
    plat_delay(1);
    ASSERT_EQ(tick_times.size(), 277u);
    EXPECT_EQ(tick_times[0], 55u);
    EXPECT_EQ(tick_times[1], 110u);
    EXPECT_EQ(tick_times[276], 15215u);
    // Key tests that find nothing run the clock too.
    plat_set_tick_handler(nullptr);
    // The clock now stands at 15235 and tick 278 is due near 15269.3. At 1 ms each, the sixty zero
    // delays would pass it, so an unchanged count shows that they take no time.
    plat_delay(20);
    plat_set_tick_handler(recording_tick);
    for (int i = 0; i < 60; i++) plat_delay(0);
    EXPECT_EQ(tick_times.size(), 277u);
}

TEST_F(Headless, TicksFireDuringKeyTests) {
    start("wait 120\nx\n");
    plat_set_tick_handler(recording_tick);
    while (!plat_kbhit()) {
    }
    // The third tick would come near 165, after x arrives at 120.
    EXPECT_EQ(tick_times, (std::vector<uint64_t>{55, 110}));
}

TEST_F(Headless, ABreakReachesTheHandlerAtTheNextKeyTest) {
    start("a\nCtrl-C\n");
    plat_set_break_handler(throwing_break_handler);
    EXPECT_EQ(plat_getch(), 'a');
    // Without + the break waits for a key test, so this delay passes undisturbed although the
    // break follows straight after a.
    plat_delay(40);
    try {
        plat_kbhit();
        FAIL() << "no break";
    } catch (const broke &b) {
        EXPECT_EQ(b.t, 40u);
    }
}

// With + the break comes due by the clock alone and cuts the delay short at 300.
TEST_F(Headless, ATypedAheadBreakAfterAWaitInterruptsADelay) {
    start("wait 300\n+Ctrl-C\n");
    plat_set_break_handler(throwing_break_handler);
    try {
        plat_delay(1000);
        FAIL() << "no break";
    } catch (const broke &b) {
        EXPECT_EQ(b.t, 300u);
    }
}

TEST_F(Headless, ABreakBeforeTheHandlerIsInstalledWaitsForIt) {
    start("+Ctrl-C\n");
    plat_delay(10);
    // Stands outside the try: installing the handler must not deliver the waiting break itself.
    // The next delay does so before the clock moves, hence 10.
    plat_set_break_handler(throwing_break_handler);
    try {
        plat_delay(5);
        FAIL() << "no break";
    } catch (const broke &b) {
        EXPECT_EQ(b.t, 10u);
    }
}

TEST_F(Headless, SnapHoldsTheScreenAtTheMomentTheNextKeyIsTyped) {
    start("wait 100\nsnap a.png\nx\nsnap b.png\n");
    plat_frame()[0] = 3;
    EXPECT_EQ(plat_getch(), 'x');
    plat_frame()[0] = 5;
    plat_set_palette(5, 62);
    // No key follows the second snap, so it is taken when this key test finds the script at its
    // end, which also ends the run.
    run_to_end([] { plat_kbhit(); });
    screen_image a = read_screen_png("a.png"), b = read_screen_png("b.png");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 350);
    EXPECT_EQ(a.at(0, 0), 3);
    EXPECT_EQ(b.at(0, 0), 5);
    EXPECT_EQ(b.palette_value[5], 62);
}

// The gate is open only with both low bits of the port set, as in 0x33. An event is traced only
// when gate or divisor changes, so the repeated 1000 and the final 0x30 add none.
TEST_F(Headless, ToneEventsFollowTheGateAndTheDivisor) {
    start("");
    plat_speaker_divisor(1000);  // gate closed: the divisor still shows
    plat_port61_write(0x33);
    plat_delay(10);
    plat_speaker_divisor(1000);  // no change
    plat_speaker_divisor(1100);
    plat_port61_write(0x31);  // one bit alone is no sound
    plat_port61_write(0x30);
    std::vector<std::vector<long long>> got;
    for (const trace_event &e : trace()) {
        if (e.ev == "tone") got.push_back({e.t, e.num("gate"), e.num("div")});
    }
    std::vector<std::vector<long long>> want = {
        {0, 0, 1000}, {0, 1, 1000}, {10, 1, 1100}, {10, 0, 1100}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(plat_port61_read(), 0x30);
}

// Unlike tones, a palette write that repeats the same value still gives an event.
TEST_F(Headless, EveryPaletteWriteIsTraced) {
    start("");
    plat_set_palette(6, 6);
    plat_set_palette(6, 6);
    plat_set_palette(15, 63);
    int n = 0;
    for (const trace_event &e : trace()) {
        if (e.ev != "palette") continue;
        n++;
        EXPECT_TRUE(e.has("reg") && e.has("val"));
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(plat_get_palette(6), 6);
}

TEST_F(Headless, TraceStringsSurviveEscaping) {
    start("");
    const std::string nasty = "a\"b\\c\nd\te\x01 \x7f\xe9/";
    plat_trace_text(1, 2, 15, nasty.c_str());
    plat_stdout("Quadrelle(tm) prematurely terminated.\n");
    plat_trace_key(-32);
    std::ifstream in("trace.jsonl");
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(raw.find("\\u00e9"), std::string::npos);
    // Newlines may appear raw because they separate the events; the one inside the string must be
    // escaped. A raw 0xe9 fails whether char is signed or not.
    for (char c : raw) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f));
    std::vector<trace_event> t = trace();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].ev, "text");
    EXPECT_EQ(t[0].str("s"), nasty);
    EXPECT_EQ(t[0].num("x"), 1);
    EXPECT_EQ(t[0].num("y"), 2);
    EXPECT_EQ(t[0].num("c"), 15);
    EXPECT_EQ(t[1].str("s"), "Quadrelle(tm) prematurely terminated.\n");
    EXPECT_EQ(t[2].num("code"), -32);
}

TEST_F(Headless, CalendarSeedAndSpeechFollowTheOptions) {
    start("", {"--seed", "42"});
    uint32_t seed = 0;
    EXPECT_TRUE(plat_seed_override(&seed));
    EXPECT_EQ(seed, 42u);
    EXPECT_FALSE(plat_speech_available());
    EXPECT_EQ(plat_time(), HEADLESS_EPOCH);
    plat_delay(2500);
    // Whole seconds only: 2500 ms adds 2 and the remainder is dropped.
    EXPECT_EQ(plat_time(), HEADLESS_EPOCH + 2);
    EXPECT_EQ(plat_millis(), 2500u);

    headless_reset();
    start("", {"--speech"});
    // The seed given before the reset must not carry over into this run.
    EXPECT_FALSE(plat_seed_override(&seed));
    EXPECT_TRUE(plat_speech_available());
    plat_speak("voice");
    ASSERT_EQ(trace().size(), 1u);
    EXPECT_EQ(trace()[0].ev, "speak");
    EXPECT_EQ(trace()[0].str("s"), "voice");
}

TEST_F(Headless, TextModeClearsTheScreenAndThePalette) {
    start("");
    ASSERT_TRUE(plat_open_display());
    plat_frame()[1234] = 9;
    // Register 6 goes back to 20, not 6, so writing 6 first makes the restoring visible.
    plat_set_palette(6, 6);
    plat_text_mode();
    EXPECT_EQ(plat_frame()[1234], 0);
    EXPECT_EQ(plat_get_palette(6), 20);
}

TEST_F(Headless, ExitWritesTheScreenAndTheExitEvent) {
    start("", {"--screen", "end.png"});
    // The last pixel of the 640 by 350 screen, index 223999: a picture short by a row or column
    // would miss it.
    plat_frame()[640 * 349 + 639] = 14;
    headless_exit e = run_to_end([] { plat_exit(3); });
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(trace().back().ev, "exit");
    EXPECT_EQ(trace().back().num("code"), 3);
    EXPECT_EQ(read_screen_png("end.png").at(639, 349), 14);
}

}  // namespace
