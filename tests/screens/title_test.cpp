// The title screen through the headless driver: the groups of squares, the
// spoken credits, the colour run and the blink on palette register 12, and
// the keys that cut it short or end it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/headless_run.h"

namespace {

const std::vector<std::string> credits = {
    "quadrelle games presents.",
    "quadrelle.",
    "questions researched by the quadrelle editors.",
    "pictures drawn by the quadrelle art studio.",
    "program design by the quadrelle programmers.",
    "quadrelle is a picture and trivia game.",
    "for one to four players.",
    "press any key to continue.",
};

headless_options title_run(const std::string &script) {
    headless_options o;
    o.script = script;
    o.seed = 3;
    o.speech = true;
    FixtureOptions f;
    f.tile_colours = true;
    o.files = fixture_file_map(f);
    return o;
}

// Time of the first speak event of the set-up form (its "."), which follows
// the title at once.
long long setup_start(const headless_result &r) {
    for (const auto &e : r.events("open"))
        if (e.str("name") == "playcfg.dat") return e.t;
    return -1;
}

std::vector<std::string> title_lines(const headless_result &r) {
    std::vector<std::string> lines;
    long long end = setup_start(r);
    for (const auto &e : r.events("speak"))
        if (e.t <= end && e.str("s") != "." &&
            std::find(credits.begin(), credits.end(), e.str("s")) != credits.end())
            lines.push_back(e.str("s"));
    return lines;
}

std::vector<trace_event> register_12(const headless_result &r) {
    std::vector<trace_event> out;
    for (const auto &e : r.events("palette"))
        if (e.num("reg") == 12 && e.t > 0) out.push_back(e);
    return out;
}

// The last gate state the title left.
int gate_at(const headless_result &r, long long t) {
    int gate = 0;
    for (const auto &e : r.events("tone"))
        if (e.t <= t) gate = int(e.num("gate"));
    return gate;
}

TEST(TitleScreen, RunsToTheBlinkAndLeavesItsKeyWaiting) {
    headless_result r = run_headless(title_run("wait 40000\nsnap title.png\nx\n"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(title_lines(r), credits);

    // The colour run: 30 ms apart, values 0 to 124 on register 12 (the low
    // six bits), right after "quadrelle." is spoken; then the blink.
    auto pal = register_12(r);
    ASSERT_GE(pal.size(), 125u + 3u);
    long long spoken_name = r.events("speak")[1].t;
    for (int k = 0; k < 125; k++) {
        EXPECT_EQ(pal[k].num("val"), k & 63) << k;
        EXPECT_EQ(pal[k].t, spoken_name + 30 * (k + 1)) << k;
    }
    long long prompt_t = -1;
    for (const auto &e : r.events("speak"))
        if (e.str("s") == "press any key to continue.") prompt_t = e.t;
    // The blink: 60 first, then black and light red in turn, 900 ms apart
    // (plus the key test); at the end 60 again.
    size_t blinks = pal.size() - 125 - 1;
    ASSERT_GE(blinks, 20u);
    for (size_t i = 0; i < blinks; i++) {
        EXPECT_EQ(pal[125 + i].num("val"), i % 2 == 0 ? 60 : 0) << i;
        EXPECT_GT(pal[125 + i].t, prompt_t + 900 * long(i + 1)) << i;
        EXPECT_LE(pal[125 + i].t, prompt_t + 901 * long(i + 1)) << i;
    }
    EXPECT_EQ(pal.back().num("val"), 60);
    EXPECT_GE(pal.back().t, 40000);
    EXPECT_EQ(gate_at(r, setup_start(r)), 0);

    // The key that ended the blink was not taken by the title: the set-up
    // form's flush takes it.
    std::vector<trace_event> keys = r.events("key");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].num("code"), 'x' - 32);
    EXPECT_GE(keys[0].t, setup_start(r));

    // Groups 2 and 7 stay uncovered, the others are covered again.
    screen_image title = r.snap("title.png");
    ASSERT_TRUE(title.ok());
    auto shows_tile = [&](int n) {
        int x = 120 + 40 * ((n - 1) % 10), y = 85 + 18 * ((n - 1) / 10);
        return title.count(x, y, 40, 18, uint8_t(fixture_tile_colour(0, n))) == 40 * 18;
    };
    auto covered = [&](int n) {
        int x = 120 + 40 * ((n - 1) % 10), y = 85 + 18 * ((n - 1) / 10);
        return title.count(x + 1, y + 1, 38, 16, 13) == 38 * 16 &&
               title.count(x, y, 40, 1, 5) == 40;
    };
    for (int n : {33, 38, 43, 48, 54, 57}) EXPECT_TRUE(shows_tile(n)) << n;
    for (int n : {12, 42, 51, 74, 66, 68, 18, 70, 93, 98, 1, 100}) EXPECT_TRUE(covered(n)) << n;
}

// A key (other than F9 and F10) in a pause ends the title when that pause is
// over; a key during the colour run waits for the next pause.
TEST(TitleScreen, KeyInAPauseCutsItShort) {
    struct Case {
        const char *script;
        size_t lines;       // credits spoken before the cut
        size_t title_keys;  // keys the title takes
    } cases[] = {
        {"wait 1000\nx\n", 1, 1},
        {"wait 1000\n+x\n+Esc\n", 1, 2},  // several keys all go to the one pause
        {"wait 4000\nEnter\n", 3, 1},     // typed in the colour run: the next pause
        {"wait 12000\n5\n", 4, 1},
        {"wait 18000\nx\n", 6, 1},
    };
    for (const Case &c : cases) {
        // A last key well after the title, for the set-up form.
        headless_result r = run_headless(title_run(std::string(c.script) + "wait 10000\nEsc\n"));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto lines = title_lines(r);
        // The closing credit is spoken in two parts.
        size_t spoken_lines = c.lines == 6 ? 7 : c.lines;
        ASSERT_EQ(lines.size(), spoken_lines) << c.script;
        EXPECT_EQ(lines.back(), credits[spoken_lines - 1]) << c.script;
        // The pause runs its 80 rounds (30 ms and a key test each, 1 ms when
        // it finds no key) to the end.
        long long last_line = 0;
        for (const auto &e : r.events("speak"))
            if (e.str("s") == lines.back()) last_line = e.t;
        EXPECT_EQ(setup_start(r), last_line + 80 * 31 - long(c.title_keys)) << c.script;
        EXPECT_EQ(gate_at(r, setup_start(r)), 0) << c.script;
        // The title took its keys; the set-up form gets only the last one.
        size_t taken = 0;
        for (const auto &e : r.events("key"))
            if (e.t < setup_start(r)) taken++;
        EXPECT_EQ(taken, c.title_keys) << c.script;
        // Register 12 is left at light red (60): untouched before the colour
        // run, 124 after it.
        auto pal = register_12(r);
        if (c.lines == 1)
            EXPECT_TRUE(pal.empty()) << c.script;
        else
            EXPECT_EQ(pal.back().num("val"), 124 & 63) << c.script;
        EXPECT_EQ(r.screen.palette_value[12], 60) << c.script;
    }
}

// F9 and F10 switch voice and sound in a pause without cutting it short.
TEST(TitleScreen, VoiceAndSoundKeysDoNotCutItShort) {
    headless_result r =
        run_headless(title_run("wait 1000\nF10\nwait 300\nF10\nwait 300\nF9\n"
                               "wait 40000\nx\n"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> spoken = r.spoken();
    const std::vector<std::string> expected_start = {
        "quadrelle games presents.",
        "Sound effects",
        " function now ",
        " D activated.",
        "Sound effects",
        " function now ",
        " activated.",
        "voice",
        " function now ",
        " D activated.",
    };
    ASSERT_GE(spoken.size(), expected_start.size());
    EXPECT_EQ(std::vector<std::string>(spoken.begin(), spoken.begin() + expected_start.size()),
              expected_start);
    // With the voice off nothing more is spoken, but the title runs on to the
    // blink: the colour run and the blink still come.
    EXPECT_EQ(spoken.size(), expected_start.size());
    EXPECT_GT(register_12(r).size(), 130u);
    EXPECT_GE(setup_start(r), 40000);
}

}  // namespace
