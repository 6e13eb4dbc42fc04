// quadrel-headless as a process, with a stand-in game (platform-probe) that
// follows the commands of probe.txt: exit codes, standard output, the screen
// file, breaks, interactive scripts and the options.
#include <gtest/gtest.h>

#include <string>

#include "support/headless_run.h"

namespace {

// Runs the probe to its end with the given commands and key script, and fails the calling test if
// the run had to be cut off after 60 seconds.
headless_result probe(const std::string &commands, const std::string &script = "",
                      std::vector<std::string> args = {}) {
    headless_options o;
    o.binary = PROBE_BIN;
    o.files["probe.txt"] = commands;
    o.script = script;
    o.args = std::move(args);
    o.timeout_s = 60;
    headless_result r = run_headless(o);
    EXPECT_FALSE(r.timed_out);
    return r;
}

TEST(Driver, TheGamesExitCodeIsTheDrivers) {
    headless_result r = probe("say hello\nexit 7\n");
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(r.out, "hello\n");
    ASSERT_FALSE(r.trace.empty());
    EXPECT_EQ(r.trace.back().ev, "exit");
    EXPECT_EQ(r.trace.back().num("code"), 7);
    // Returning from the game's main program must pass on its code just as exit does.
    EXPECT_EQ(probe("return 4\n").exit_code, 4);
}

TEST(Driver, AUsedUpScriptEndsTheRunWithStatusZero) {
    // The script's only key answers the first getch. The second finds the script used up, which
    // ends the run with 0 before "exit 9" is reached.
    headless_result r = probe("getch\ngetch\nsay not reached\nexit 9\n", "a\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "getch 97\n");
    EXPECT_EQ(r.end_reason(), "script");
    EXPECT_EQ(r.events("stdout").size(), 1u);
}

TEST(Driver, TheScreenFileHoldsIndexesAndThePalette) {
    headless_result r = probe("display\npal 1 6\npal 9 57\npixel 10 20 1\npixel 639 349 9\n");
    ASSERT_TRUE(r.screen.ok());
    EXPECT_EQ(r.screen.width, 640);
    EXPECT_EQ(r.screen.height, 350);
    EXPECT_EQ(r.screen.at(10, 20), 1);
    EXPECT_EQ(r.screen.at(639, 349), 9);
    // All 224000 pixels but the two that were set are still index 0.
    EXPECT_EQ(r.screen.count(0, 0, 640, 350, 0), 640 * 350 - 2);
    EXPECT_EQ(r.screen.palette_value[1], 6);
    // A palette value has six bits: the low three add 0xAA to blue, green and red, the high three
    // add 0x55 in the same order. So 6 (000110) is AA AA 00, 57 (111001) is 55 55 FF, and 20
    // (010100) is AA 55 00.
    EXPECT_EQ(r.screen.rgb[1], (std::array<uint8_t, 3>{0xAA, 0xAA, 0x00}));
    EXPECT_EQ(r.screen.rgb[9], (std::array<uint8_t, 3>{0x55, 0x55, 0xFF}));
    EXPECT_EQ(r.screen.palette_value[6], 20);  // the adapter's brown, untouched
    EXPECT_EQ(r.screen.rgb[6], (std::array<uint8_t, 3>{0xAA, 0x55, 0x00}));
}

TEST(Driver, CtrlCReachesTheBreakHandler) {
    // The handler reports the clock, 30 after the delay, and the run ends with its code 5 before
    // the last command.
    headless_result r = probe("break\ndelay 30\nkbhit\nsay not reached\n", "Ctrl-C\n");
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.out, "break 30\n");
}

TEST(Driver, InteractiveScriptsAnswerAtEveryIdle) {
    headless_options o;
    o.binary = PROBE_BIN;
    o.files["probe.txt"] = "delay 100\ngetch\ngetch\nsay done\ngetch\n";
    o.timeout_s = 60;
    headless_session s(o);
    // Every line read is announced by an idle event carrying the clock.
    auto idle_time = [](const headless_result &r) { return r.events("idle").back().t; };
    EXPECT_TRUE(s.until_idle().empty());
    ASSERT_TRUE(s.running());
    s.send("wait 50");  // already over: the driver asks again at once
    EXPECT_TRUE(s.until_idle().empty());
    s.send("x");
    std::vector<trace_event> next = s.until_idle();
    // The getch that took the x is the only event before the next idle; the clock still stands at
    // the 100 of the delay.
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].str("s"), "getch 120\n");
    EXPECT_EQ(next[0].t, 100);
    s.send("wait 30");  // the clock runs on before the next line is asked for
    EXPECT_TRUE(s.until_idle().empty());
    s.send("Enter");
    next = s.until_idle();
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0].t, 130);
    // The probe is in its third getch here with no more lines to come, so the run ends as a
    // used-up script does.
    headless_result r = s.finish();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "getch 120\ngetch 13\ndone\n");
    EXPECT_EQ(r.end_reason(), "script");
    // One idle for each line asked for: at the start, then after "wait 50", "x", "wait 30" and
    // "Enter".
    EXPECT_EQ(r.events("idle").size(), 5u);
    EXPECT_EQ(idle_time(r), 130);
}

TEST(Driver, InteractiveTypedAheadKeysSentWithAKeyMeetTheFlush) {
    headless_options o;
    o.binary = PROBE_BIN;
    o.files["probe.txt"] = "getch\nflush\ngetch\n";
    o.timeout_s = 60;
    headless_session s(o);
    s.until_idle();
    // The lines with a plus are typed ahead: they are in the buffer when the first getch returns,
    // so flush removes b, c and d (98, 99, 100) and the second getch has to wait for the e.
    s.send("a\n+b\n+type cd");  // one write: the typed-ahead keys come with a
    s.until_idle();
    s.send("e");
    headless_result r = s.finish();
    EXPECT_EQ(r.out, "getch 97\nflushed 98\nflushed 99\nflushed 100\ngetch 101\n");
    EXPECT_EQ(r.events("idle").size(), 2u);  // none for the lines read ahead
}

TEST(Driver, AWaitBeyondTheClockNeverComes) {
    // The wait is 2^64 - 1, the largest 64-bit value. Added to the clock without care it would
    // wrap round to a time already past and deliver the b at once; instead the time limit must end
    // the run.
    headless_result r =
        probe("getch\ngetch\n", "a\nwait 18446744073709551615\nb\n", {"--max-ms", "1000"});
    EXPECT_EQ(r.out, "getch 97\n");
    EXPECT_EQ(r.end_reason(), "max-ms");
}

TEST(Driver, OptionsAreChecked) {
    headless_result r = probe("return 0\n", "", {"--frobnicate"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("usage"), std::string::npos);
    // The misspelt key is on the second line, and the message has to say so.
    r = probe("return 0\n", "Enter\nEntr\n");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("line 2"), std::string::npos);
}

// A zero byte anywhere in a key script line is an error naming the line,
// from a file (the run does not start) as from standard input (the line is
// reported and ignored, as every bad line there).
TEST(Driver, AZeroByteInAScriptIsAnErrorNamingItsLine) {
    // The lengths are written out because a string built from a plain literal would end at its
    // first zero byte. The last case has no newline after the zero byte, so an unfinished last
    // line is checked too.
    struct {
        std::string script;
        int line;
    } cases[] = {{std::string("\0x\n", 3), 1},
                 {std::string("Enter\nx\0y\n", 10), 2},
                 {std::string("Enter\na\ntype a\0b\n", 17), 3},
                 {std::string("Enter\n\0", 7), 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        headless_result r = probe("getch\n", c.script);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("line " + std::to_string(c.line) + ": a zero byte"), std::string::npos)
            << r.err;

        headless_options o;
        o.binary = PROBE_BIN;
        o.files["probe.txt"] = "getch\ngetch\ngetch\ngetch\n";
        o.timeout_s = 60;
        headless_session s(o);
        std::string lines = c.script;
        // The newline sent before the z takes the place of this one; keeping both would add an
        // empty line.
        if (!lines.empty() && lines.back() == '\n') lines.pop_back();
        s.until_idle();
        // The z is a good key after the bad line, so the session has something to go on with once
        // the error is reported.
        s.send(lines + "\nz");
        headless_result in = s.finish();
        EXPECT_NE(in.err.find("line " + std::to_string(c.line) + ": a zero byte (ignored)"),
                  std::string::npos)
            << in.err;
    }
}

TEST(Driver, SeedSpeechAndDisplayOptions) {
    headless_result r = probe("seed\nspeech\ndisplay\ntime\n", "", {"--no-display"});
    // The first number after "seed" tells whether a seed was given, the second is its value: 0 0
    // without the option, 1 65534 with it.
    EXPECT_EQ(r.out, "seed 0 0\nspeech 0\ndisplay 0\ntime 644241600 0\n");
    EXPECT_FALSE(r.err.empty());
    r = probe("seed\nspeech\nspeak Hello, \"you\"\n", "", {"--seed", "65534", "--speech"});
    EXPECT_EQ(r.out, "seed 1 65534\nspeech 1\n");
    ASSERT_EQ(r.spoken().size(), 1u);
    // The quotation marks must come back from the trace just as the game spoke them.
    EXPECT_EQ(r.spoken()[0], "Hello, \"you\"");
}

TEST(Driver, MaxMsEndsARunThatNeverLooksForAKey) {
    headless_result r = probe("delay 100000\nsay not reached\n", "", {"--max-ms", "2500"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.end_reason(), "max-ms");
    // The delay asks for 100000, yet the last event is stamped 2500: the limit cuts into a delay
    // and does not wait for its end.
    EXPECT_EQ(r.trace.back().t, 2500);
    EXPECT_EQ(r.out, "");
}

TEST(Driver, OpeningIsTracedUnderTheNameTheGameAsked) {
    headless_options o;
    o.binary = PROBE_BIN;
    o.files["probe.txt"] = "open ques.db r+b\nopen fillin.db r+b\n";
    // The file is stored in capitals and opened in small letters. The open must succeed, while the
    // trace keeps the spelling the game used.
    o.files["QUES.DB"] = "data";
    headless_result r = run_headless(o);
    EXPECT_EQ(r.out, "open 1\nopen 0\n");
    std::vector<trace_event> opens = r.events("open");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].str("name"), "ques.db");
    EXPECT_EQ(opens[0].str("mode"), "r+b");
    EXPECT_TRUE(opens[0].flag("ok"));
    EXPECT_EQ(opens[1].str("name"), "fillin.db");
    // A failed open is traced as well, with its flag false.
    EXPECT_FALSE(opens[1].flag("ok"));
}

}  // namespace
