// The program's start-up steps, the error screen and every way out of the
// program.
#include "services/startup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "services/ega.h"
#include "services/error_screen.h"
#include "services/keyboard.h"
#include "services/screen.h"
#include "services/sound.h"
#include "state/random.h"
#include "support/in_process.h"

namespace {

// Shared helpers for the start-up and exit tests. The random helpers compare the generator's
// output with that of a known seed, while the others read the trace file for what the run printed
// and how it left the speaker.
class StartUp : public InProcessGameTest {
  protected:
    std::vector<int> first_randoms(int n) {
        std::vector<int> v;
        for (int i = 0; i < n; i++) v.push_back(next_random());
        return v;
    }
    std::vector<int> seeded(uint32_t seed, int n) {
        // The generator's state is put back afterwards, so working out the expected numbers does
        // not disturb the sequence under test. A comparison may thus evaluate its two sides in
        // either order.
        uint32_t keep = random_state;
        seed_random(seed);
        std::vector<int> v = first_randoms(n);
        random_state = keep;
        return v;
    }
    std::string stdout_text() {
        std::string s;
        for (const trace_event &e : trace("stdout")) s += e.str("s");
        return s;
    }
    // The speaker gate as the trace leaves it.
    int last_gate() {
        std::vector<trace_event> t = trace("tone");
        // A trace without tone events counts as a shut gate. Tests that must see the gate being
        // closed open it first, with speaker_on or the title tune.
        return t.empty() ? 0 : int(t.back().num("gate"));
    }
};

TEST_F(StartUp, StartUpLeavesTheMachineReady) {
    start("", {"--speech"});
    init_program();
    const uint8_t want[16] = {0, 1, 2, 3, 4, 5, 6, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (int r = 0; r < 16; r++) EXPECT_EQ(plat_get_palette(r), want[r]) << "register " << r;
    EXPECT_EQ(speech_present, 1);
    EXPECT_EQ(voice_on, 1);
    EXPECT_EQ(speaker_port_saved, plat_port61_read());
    EXPECT_EQ(ega_function, EGA_FUNC_XOR);
    EXPECT_EQ(critical_vector, critical_error_handler);
    EXPECT_EQ(critical_error_handler(), 0);
    EXPECT_NE(picture_buf, nullptr);
    EXPECT_STREQ(char_str[0], " ");
    // The table starts at the space, code 32, so 'A' (65) is entry 33 and '~' (126) is entry 94.
    EXPECT_STREQ(char_str['A' - 32], "A");
    EXPECT_STREQ(char_str[94], "~");
    // The seed: the virtual calendar modulo 65535.
    EXPECT_EQ(first_randoms(5), seeded(uint32_t(HEADLESS_EPOCH % 65535), 5));
    // The game palette is set last, register by register, after the font
    // file was read.
    run_to_end([] { plat_exit(0); });
    std::vector<trace_event> t = trace();
    // Both positions start one past the last event, meaning not found. If the font file was never
    // opened, open_at stays there and the order check below fails.
    size_t open_at = t.size(), first_palette = t.size();
    std::vector<trace_event> palette;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i].ev == "open" && t[i].str("name") == "EGAVGA.BGI") open_at = std::min(open_at, i);
        if (t[i].ev == "palette")
            palette.push_back(t[i]), first_palette = std::min(first_palette, i);
    }
    EXPECT_LT(open_at, first_palette);
    // This must hold before the loop, whose index counts back from the end: with 20 palette events
    // it looks at 4 to 19, and with fewer than 16 the unsigned subtraction would wrap.
    ASSERT_GE(palette.size(), 16u);
    for (int r = 0; r < 16; r++) {
        const trace_event &e = palette[palette.size() - 16 + r];
        EXPECT_EQ(e.num("reg"), r);
        EXPECT_EQ(e.num("val"), want[r]);
    }
}

// A seed given on the command line takes the place of the one from the calendar.
TEST_F(StartUp, SeedFromTheRun) {
    start("", {"--seed", "7"});
    init_program();
    EXPECT_EQ(first_randoms(5), seeded(7, 5));
}

// Ctrl-C while the title tune plays: the speaker falls silent, the vectors are
// back, the screen is in text mode with the message, and the exit code is 0.
TEST_F(StartUp, BreakDuringTheTitleTune) {
    start("wait 500\nCtrl-C\n");
    init_program();
    // Starting with no tick handler means that the assertion below proves the tune installed its
    // own, and that the null handler after the exit is the state from before the tune.
    plat_set_tick_handler(nullptr);
    ega_fill_box(0, 0, 350, 80, 0);
    ega_fill_box(0, 0, 350, 80, 1);
    start_title_tune();
    ASSERT_EQ(plat_get_tick_handler(), title_tune_tick);
    // The loop has no end of its own. Polling for a key is enough for Ctrl-C to act, and the exit
    // leaves the loop as an exception.
    headless_exit e = run_to_end([] {
        for (;;) key_waiting();
    });
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.reason, "exit");
    EXPECT_EQ(stdout_text(), "Quadrelle(tm) prematurely terminated.\n");
    EXPECT_EQ(plat_get_tick_handler(), nullptr);
    EXPECT_EQ(critical_vector, nullptr);
    EXPECT_EQ(last_gate(), 0);
    // The boxes drawn earlier give the exit something to clear. The assertion stops at the first
    // wrong pixel instead of reporting up to 224000 of them.
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++) ASSERT_EQ(plat_frame()[i], 0);
}

// An error code for error_screen and the exact text the program must print for it.
struct fatal_case {
    uint8_t code;
    const char *text;
};

class FatalCodes : public StartUp, public ::testing::WithParamInterface<fatal_case> {};

// These codes offer no retry: error_screen must end the run itself, and run_to_end reports a
// failure if it returns. The speaker is switched on first so that the closing of the gate can be
// seen.
TEST_P(FatalCodes, TextModeMessageAndExitOne) {
    start("");
    init_program();
    speaker_on();
    headless_exit e = run_to_end([] { error_screen(GetParam().code); });
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(stdout_text(), GetParam().text);
    EXPECT_EQ(last_gate(), 0);
    EXPECT_EQ(critical_vector, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FatalCodes,
    ::testing::Values(fatal_case{6,
                                 "The amount of memory currently available is insufficient to "
                                 "load Quadrelle(tm).\nAborting...\n"},
                      fatal_case{8, "Enhanced Graphics Adapter error.\nAborting...\n"}));

// A caller that opens a data file as the databases do, retrying after each
// error screen; the file appears after the second screen.
class FileError : public StartUp {
  protected:
    // Error screens answered with Enter. The count goes up only after error_screen returns, so a
    // screen that ends the program is not included.
    int screens = 0;
    // Draws the message panel as it stands while a board is being set up, giving the error screen
    // lines to erase and put back. The round numbers must be set before the call, because they
    // decide whether the board line is drawn.
    void set_up_board_texts() {
        init_program();
        ega_fill_box(0, 0, 350, 80, 0);
        ega_fill_box(0, 0, 350, 80, 1);
        ega_panel(96, 274, 76, 56, 0, 8);
        // The board number counts from 0, so 2 is shown as "3".
        board_number = 2;
        setcolor(15);
        prime_text();
        if (cur_round <= num_rounds) {
            outtextxy(224, 309, "Setting up game board #");
            outtextxy(408, 309, "3");
        }
        outtextxy(248, 333, "One moment please.");
    }
    void open_ques() {
        FILE *f;
        // The mode r+b opens only an existing file, so the loop goes on until QUES.DB has been
        // made. The names differ in case, and the open must still find it. Two attempts fail and
        // the third succeeds.
        while ((f = plat_fopen("ques.db", "r+b")) == nullptr) {
            error_screen(4);
            if (++screens == 2) std::fclose(std::fopen("QUES.DB", "wb"));
        }
        std::fclose(f);
    }
    // Erasing a message is also a text event, with the same string in another colour, so the
    // counts taken from this list include both.
    std::vector<trace_event> texts(const std::string &s) {
        std::vector<trace_event> out;
        for (const trace_event &e : trace("text"))
            if (e.str("s") == s) out.push_back(e);
        return out;
    }
};

TEST_F(FileError, EnterRetriesUntilTheFileIsThere) {
    for (int last_round : {0, 1}) {
        SCOPED_TRACE(last_round ? "after the last round" : "during the game");
        headless_reset();
        headless_set_in_process(true);
        // The first pass leaves the file and a count of 2 behind; without clearing both, the
        // second pass would open the file at once and show no error screen.
        std::remove("QUES.DB");
        screens = 0;
        // A key typed before the error screen does not answer it.
        start("q\n+x\nEnter\nEnter\n");
        num_rounds = 3;
        // Round 4 of 3 is past the end of the game, where the line about the next board is not
        // drawn.
        cur_round = last_round ? 4 : 1;
        set_up_board_texts();
        std::vector<uint8_t> before(plat_frame(), plat_frame() + SCREEN_W * SCREEN_H);
        EXPECT_EQ(get_key(0), 81);
        open_ques();
        EXPECT_EQ(screens, 2);
        std::vector<uint8_t> after(plat_frame(), plat_frame() + SCREEN_W * SCREEN_H);
        EXPECT_TRUE(before == after) << "the message lines are as before the error";
        run_to_end([] { plat_exit(0); });

        std::vector<trace_event> shown = texts("Can't open \"QUES.DB\".");
        ASSERT_EQ(shown.size(), 4u);  // shown and erased, twice
        // The message has 21 characters of 8 pixels, 168 in all, so centring it on 640 gives x =
        // 236.
        EXPECT_EQ(shown[0].num("x"), 236);
        EXPECT_EQ(shown[0].num("y"), 285);
        EXPECT_EQ(shown[0].num("c"), 12);
        // The erasure draws the same text in 9, the panel's own colour.
        EXPECT_EQ(shown[1].num("c"), 9);
        EXPECT_EQ(texts("Check disk and drive.")[0].num("c"), 12);
        std::vector<trace_event> prompt =
            texts("Press <ENTER> to continue or any other key to exit.");
        ASSERT_FALSE(prompt.empty());
        EXPECT_EQ(prompt[0].num("x"), 112);
        EXPECT_EQ(prompt[0].num("y"), 333);
        // Erased on every screen, put back only while rounds remain.
        EXPECT_EQ(texts("Setting up game board #").size(), last_round ? 2u : 1u + 2 + 2);
        EXPECT_EQ(texts("One moment please.").size(), 1u + 2 + 2);
        EXPECT_EQ(texts("One moment please.").back().num("c"), 15);
        std::vector<int> keys;
        for (const trace_event &e : trace("key")) keys.push_back(int(e.num("code")));
        // 81 is the q read before the error and 88 the x typed ahead, which is traced although the
        // flush discards it. The two 215s are the Enter keys, one for each screen.
        EXPECT_EQ(keys, (std::vector<int>{81, 88, 215, 215}));
    }
}

// Leaving by choice gives exit code 0, unlike the fatal codes, which give 1. The reason "exit"
// shows that the program ended itself and the key script did not simply run out.
TEST_F(FileError, AnyOtherKeyAborts) {
    start("Esc\n");
    num_rounds = 3;
    cur_round = 1;
    set_up_board_texts();
    speaker_on();
    headless_exit e = run_to_end([&] { open_ques(); });
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.reason, "exit");
    EXPECT_EQ(stdout_text(), "Aborting...\n");
    EXPECT_EQ(last_gate(), 0);
    EXPECT_EQ(critical_vector, nullptr);
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++) ASSERT_EQ(plat_frame()[i], 0);
}

// ---- the whole program through the driver -------------------------------------

TEST(Exits, NoFontFile) {
    headless_options o;
    // Leaves the font file out of the run's directory. The program reports this with the same
    // message as a missing display.
    o.bgi = false;
    headless_result r = run_headless(o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Enhanced Graphics Adapter error.\nAborting...\n");
    for (const trace_event &e : r.events("tone")) EXPECT_EQ(e.num("gate"), 0);
}

TEST(Exits, NoWindow) {
    headless_options o;
    o.args = {"--no-display"};
    headless_result r = run_headless(o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Enhanced Graphics Adapter error.\nAborting...\n");
    EXPECT_FALSE(r.err.empty());
}

TEST(Exits, CtrlCDuringTheTitle) {
    headless_options o;
    // The title needs the picture files; without them the run would stop at the error screen
    // before the tune could be interrupted.
    for (const char *f : {"picture.ndx", "picture.db"})
        o.copy.push_back(quadrel_source_dir() + "/data/" + f);
    o.script = "wait 3000\nCtrl-C\n";
    o.speech = true;
    headless_result r = run_headless(o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Quadrelle(tm) prematurely terminated.\n");
    std::vector<trace_event> tones = r.events("tone");
    ASSERT_FALSE(tones.empty());
    EXPECT_EQ(tones.front().num("gate"), 1);  // the tune was playing
    EXPECT_EQ(tones.back().num("gate"), 0);
    EXPECT_EQ(r.screen.count(0, 0, 640, 350, 0), 640 * 350);
}

TEST(Exits, MissingPictureFileAtTheTitle) {
    headless_options o;
    o.script = "Enter\nEsc\n";
    headless_result r = run_headless(o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Aborting...\n");
    // Enter retries, the file is still missing, and Esc leaves from the second screen. The first
    // message is drawn and erased, the second only drawn, which makes three events.
    EXPECT_EQ(r.texts("Can't open \"PICTURE.NDX\".").size(), 2u + 1u);
}

}  // namespace
