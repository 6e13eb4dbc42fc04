// The window backend under SDL's dummy video and audio drivers: it opens,
// shows the frame letterboxed in 4:3 through the palette, turns key events
// into the DOS byte stream, keeps the window's own keys, reaches the break
// handler, plays and speaks without blocking, and closes cleanly.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/common/listening.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "support/sdl_events.h"

namespace {

struct broke {};
void throwing_break_handler() { throw broke{}; }

int ticks = 0;
void counting_tick() { ticks++; }

std::vector<int> read_all_keys() {
    std::vector<int> got;
    while (plat_kbhit()) got.push_back(plat_getch());
    return got;
}

using SdlBackend = SdlWindowTest;

TEST_F(SdlBackend, ShowsTheFrameIn4To3ThroughThePalette) {
    ASSERT_TRUE(plat_open_display());
    uint8_t *f = plat_frame();
    std::memset(f, 1, SCREEN_W * SCREEN_H);
    for (int y = 150; y < 200; y++) std::memset(f + y * SCREEN_W + 300, 4, 40);
    plat_set_palette(1, 1);
    plat_set_palette(4, 4);
    plat_frame_changed();
    int w = 0, h = 0;
    ASSERT_TRUE(sdl_backend_output_size(&w, &h));
    EXPECT_EQ(w * 3, h * 4);  // the window opens at 4:3
    uint8_t rgb[3];
    ASSERT_TRUE(sdl_backend_read_pixel(w / 2, h / 2, rgb));
    EXPECT_EQ(rgb[0], 0xAA);
    EXPECT_EQ(rgb[1], 0x00);
    EXPECT_EQ(rgb[2], 0x00);
    ASSERT_TRUE(sdl_backend_read_pixel(2, 2, rgb));
    EXPECT_EQ(rgb[2], 0xAA);
    // A wider window: black bars left and right, the picture still 4:3.
    SDL_Window *win = SDL_GetWindowFromID(1);
    if (win) {
        SDL_SetWindowSize(win, 1000, 480);
        plat_delay(20);
        ASSERT_TRUE(sdl_backend_output_size(&w, &h));
        ASSERT_EQ(w, 1000);
        ASSERT_EQ(h, 480);
        {
            ASSERT_TRUE(sdl_backend_read_pixel(10, 240, rgb));
            EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0);
            ASSERT_TRUE(sdl_backend_read_pixel(500 - 320 + 5, 240, rgb));  // 640 wide, centred
            EXPECT_EQ(rgb[2], 0xAA);
            // Picture row 175 (red) sits at 175 * 480 / 350 = 240.
            ASSERT_TRUE(sdl_backend_read_pixel(500, 240, rgb));
            EXPECT_EQ(rgb[0], 0xAA);
        }
    }
    plat_text_mode();
    EXPECT_FALSE(sdl_backend_read_pixel(0, 0, rgb));
}

TEST_F(SdlBackend, KeysBecomeTheDosByteStream) {
    ASSERT_TRUE(plat_open_display());
    push_text("y");
    push_text("Y ,");
    push_key(SDLK_ESCAPE);
    push_key(SDLK_RETURN);
    push_key(SDLK_BACKSPACE);
    push_key(SDLK_F1);
    push_key(SDLK_F9);
    push_key(SDLK_F10);
    push_key(SDLK_LEFT);
    push_key(SDLK_RIGHT);
    push_key(SDLK_UP);
    push_key(SDLK_DOWN);
    push_key(SDLK_HOME);
    push_key(SDLK_DELETE);
    std::vector<int> want = {'y', 'Y',  ' ', ',',  27, 13,   8, 0,   0x3B,
                             0,   0x43, 0,   0x44, 0,  0x4B, 0, 0x4D};
    std::vector<int> got = read_all_keys();
    // The BIOS buffer holds 15 keys; later ones are lost as on the PC.
    ASSERT_GE(got.size(), want.size());
    got.resize(want.size());
    EXPECT_EQ(got, want);
    push_key(SDLK_UP);
    push_key(SDLK_DOWN);
    push_key(SDLK_HOME);
    EXPECT_EQ(read_all_keys(), (std::vector<int>{0, 0x48, 0, 0x50, 0, 0x47}));
    // A key test does not take the key; clearing the buffer does.
    push_text("n");
    EXPECT_TRUE(plat_kbhit());
    EXPECT_TRUE(plat_kbhit());
    plat_clear_typeahead();
    EXPECT_FALSE(plat_kbhit());
}

// Shift, Ctrl and Alt with a function key or an arrow are keys of their own
// on the PC (the game reads them as 0): Shift+F9 must not switch the voice,
// Ctrl+F1 must not start a picture try.
TEST_F(SdlBackend, ModifiedFunctionKeysAndArrowsKeepTheirOwnScanCodes) {
    ASSERT_TRUE(plat_open_display());
    push_key(SDLK_F9, KMOD_LSHIFT);
    push_key(SDLK_F1, KMOD_LCTRL);
    push_key(SDLK_F10, KMOD_RALT);
    push_key(SDLK_LEFT, KMOD_LCTRL);
    push_key(SDLK_UP, KMOD_LALT);
    push_key(SDLK_DOWN, KMOD_LSHIFT);  // Shift and an arrow: the plain arrow
    push_key(SDLK_F2, KMOD_NUM);       // Num Lock is no shift key
    EXPECT_EQ(read_all_keys(),
              (std::vector<int>{0, 0x5C, 0, 0x5E, 0, 0x71, 0, 0x73, 0, 0x98, 0, 0x50, 0, 0x3C}));
}

std::vector<int> listen_requests;
void note_request(int request) { listen_requests.push_back(request); }

// F11 and Shift+F11 are the game's keys (read as 0) until the listening mode
// is on; then they reach its handler and never the game.
TEST_F(SdlBackend, TheListeningKeysAreCaughtOnlyWithTheModeOn) {
    ASSERT_TRUE(plat_open_display());
    listen_requests.clear();
    plat_set_listen_handler(note_request);
    push_key(SDLK_F11);
    push_key(SDLK_F11, KMOD_LSHIFT);
    EXPECT_EQ(read_all_keys(), (std::vector<int>{0, 0x85, 0, 0x87}));
    EXPECT_TRUE(listen_requests.empty());
    listening_set(true);
    push_key(SDLK_F11);
    push_key(SDLK_F11, KMOD_LSHIFT);
    push_text("y");
    EXPECT_EQ(read_all_keys(), (std::vector<int>{'y'}));
    EXPECT_EQ(listen_requests, (std::vector<int>{LISTEN_WHERE, LISTEN_AGAIN}));
    listening_set(false);
    plat_set_listen_handler(nullptr);
}

// The key scripts' names (the headless driver's, the window's test keys)
// type through the window the bytes they type in the headless driver. F12 is
// the window's own (a screenshot); Space comes as text.
TEST_F(SdlBackend, NamedKeysTypeWhatTheyTypeHeadless) {
    ASSERT_TRUE(plat_open_display());
    for (const char *name : {"Enter", "Esc", "Backspace", "Tab", "F1", "F9", "F10", "Left", "Right",
                             "Up", "Down", "Home", "End", "PgUp", "PgDn", "Ins", "Del"}) {
        pc_key key = pc_key_named(name);
        ASSERT_NE(sdl_keycode_of(key), SDLK_UNKNOWN) << name;
        EXPECT_EQ(sdl_pc_key_of(sdl_keycode_of(key), false), key) << name;
        push_key(sdl_keycode_of(key));
        uint8_t b[2];
        size_t n = dos_key_bytes(key, {}, 0, b);
        EXPECT_EQ(read_all_keys(), std::vector<int>(b, b + n)) << name;
    }
}

TEST_F(SdlBackend, TheWindowKeepsItsOwnKeys) {
    ASSERT_TRUE(plat_open_display());
    push_key(SDLK_RETURN, KMOD_LALT);  // fullscreen on
    push_key(SDLK_RETURN, KMOD_LALT);  // and off
    EXPECT_TRUE(read_all_keys().empty());
}

TEST_F(SdlBackend, BreaksReachTheHandlerAtTheNextKeyTestReadOrWait) {
    ASSERT_TRUE(plat_open_display());
    plat_set_break_handler(throwing_break_handler);
    push_key(SDLK_c, KMOD_LCTRL);
    EXPECT_THROW(plat_kbhit(), broke);
    SDL_Event quit{};
    quit.type = SDL_QUIT;  // closing the window, or SIGINT / SIGTERM
    SDL_PushEvent(&quit);
    EXPECT_THROW(plat_delay(10), broke);
    push_key(SDLK_PAUSE, KMOD_RCTRL);
    EXPECT_THROW(plat_getch(), broke);
    // No handler yet: the break waits for one.
    plat_set_break_handler(nullptr);
    SDL_PushEvent(&quit);
    plat_delay(5);
    plat_set_break_handler(throwing_break_handler);
    EXPECT_THROW(plat_kbhit(), broke);
}

TEST_F(SdlBackend, TicksWaitsSoundAndSpeechKeepTime) {
    // The sound opens again after the backend was shut down.
    EXPECT_TRUE(sdl_backend_audio_open());
    sdl_backend_shutdown();
    ASSERT_TRUE(plat_open_display());
    EXPECT_TRUE(sdl_backend_audio_open());
    ticks = 0;
    plat_set_tick_handler(counting_tick);
    uint64_t t0 = plat_millis();
    plat_port61_write(0x33);
    for (int d = 1000; d <= 8000; d += 700) {
        plat_speaker_divisor(static_cast<uint16_t>(d));
        plat_delay(22);
    }
    plat_port61_write(0x30);
    bool speech = plat_speech_available();
    if (speech) plat_speak("Sound effects function now activated.");
    plat_delay(300 - static_cast<unsigned>(plat_millis() - t0) % 300);
    uint64_t took = plat_millis() - t0;
    EXPECT_GE(took, 220u);
    EXPECT_LT(took, 2000u);  // speaking does not hold the game up
    EXPECT_GE(ticks, 3);
    EXPECT_LE(ticks, 40);
    uint64_t t1 = plat_millis();
    for (int i = 0; i < 50; i++) plat_kbhit();  // an empty key test yields about 1 ms
    EXPECT_GE(plat_millis() - t1, 40u);
    // Speech wakes a resting sound device. (espeak-ng starts once per
    // process in these tests: starting it again after stopping can hang.)
    if (speech) {
        for (int i = 0; i < 100 && sdl_backend_audio_running(); i++) plat_delay(100);
        EXPECT_FALSE(sdl_backend_audio_running());
        plat_speak("yes.");
        EXPECT_TRUE(sdl_backend_audio_running());
        plat_delay(150);
        EXPECT_TRUE(sdl_backend_audio_running());
    }
}

// The voice loads on the speech thread once the first frame is on screen, or
// at the first text when that comes before any frame: either way the text is
// heard.
std::atomic<int> loud_blocks{0};
void count_loud_blocks(const float *samples, int n) {
    for (int i = 0; i < n; i++) {
        if (std::fabs(samples[i]) > 0.01f) {
            loud_blocks++;
            return;
        }
    }
}

// (One case per test: ctest runs each in a process of its own, and espeak-ng
// may hang when started again in the same process.)
class SdlSpeech : public SdlBackend, public ::testing::WithParamInterface<bool> {};

TEST_P(SdlSpeech, IsHeardWithOrWithoutAFrameOnScreen) {
    if (GetParam()) {
        ASSERT_TRUE(plat_open_display());
    }
    if (!plat_speech_available()) {
        GTEST_SKIP() << "no espeak-ng voice data here";
    }
    loud_blocks = 0;
    sdl_backend_set_audio_hook(count_loud_blocks);
    plat_speak("yes.");
    for (int i = 0; i < 300 && loud_blocks == 0; i++) plat_delay(10);
    sdl_backend_set_audio_hook(nullptr);
    EXPECT_GT(loud_blocks, 0);
}

INSTANTIATE_TEST_SUITE_P(FirstFrame, SdlSpeech, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "AfterTheFirstFrame" : "BeforeAnyWindow";
                         });

// A name given as espeak-ng's phonemes ([[...]] in a spoken form) is said as
// those phonemes: about as long as the name spelt out, not its brackets and
// codes read as text, which take three times as long.
std::atomic<long> loud_samples{0};
void count_loud_samples(const float *samples, int n) {
    for (int i = 0; i < n; i++)
        if (std::fabs(samples[i]) > 0.01f) loud_samples++;
}

// The loud samples of a text, heard to its end (a third of a second quiet).
long loud_samples_of(const char *text) {
    loud_samples = 0;
    plat_speak(text);
    long last = -1;
    for (int i = 0, quiet = 0; i < 500 && quiet < 30; i++) {
        plat_delay(10);
        long now = loud_samples;
        quiet = now == last && now > 0 ? quiet + 1 : 0;
        last = now;
    }
    return loud_samples;
}

TEST_F(SdlBackend, SaysANameGivenAsItsPhonemes) {
    ASSERT_TRUE(plat_open_display());
    if (!plat_speech_available()) GTEST_SKIP() << "no espeak-ng voice data here";
    sdl_backend_set_audio_hook(count_loud_samples);
    long spelt = loud_samples_of("Paskahl.");
    long given = loud_samples_of("[[pa#sk'A:l]].");
    sdl_backend_set_audio_hook(nullptr);
    ASSERT_GT(spelt, 0);
    EXPECT_GT(given, spelt / 2);
    EXPECT_LT(given, spelt * 3 / 2) << "the phonemes were read as text";
}

// A game that keeps testing for keys sleeps between them, but a key typed
// meanwhile is reported by the very test it arrives in, and the timer tick
// keeps its pace.
TEST_F(SdlBackend, APollingGameSleepsYetSeesKeysAndTicks) {
    ASSERT_TRUE(plat_open_display());
    for (int i = 0; i < 5; i++) EXPECT_FALSE(plat_kbhit());
    std::thread typist([] {
        SDL_Delay(30);
        push_text("k");
    });
    // Each test now sleeps until something is due (the next clock second may
    // end one early); the key ends the wait. Polling every millisecond would
    // make some 30 tests before the key.
    int tests_before = 0;
    while (!plat_kbhit() && tests_before < 100) tests_before++;
    typist.join();
    EXPECT_LE(tests_before, 2);
    EXPECT_EQ(plat_getch(), 'k');

    ticks = 0;
    plat_set_tick_handler(counting_tick);
    uint64_t t0 = plat_millis();
    int tests = 0;
    while (plat_millis() - t0 < 500) {
        EXPECT_FALSE(plat_kbhit());
        tests++;
    }
    int due = static_cast<int>((plat_millis() - t0) * 1193182 / 65536 / 1000);
    EXPECT_GE(ticks, due - 1);
    EXPECT_LE(ticks, due + 1);
    // Each test after the first few waits for the next tick (or clock second):
    // a busy loop would make hundreds.
    EXPECT_LT(tests, 3 * due + 10);
}

// The game's clocks watch the calendar second; a polling game sees it change
// at once, not a tick or a second later.
TEST_F(SdlBackend, APollingGameSeesTheClockSecondChange) {
    ASSERT_TRUE(plat_open_display());
    int32_t start = plat_time();
    while (plat_time() == start) plat_kbhit();
    auto since = std::chrono::system_clock::now().time_since_epoch();
    double s = std::chrono::duration<double>(since).count();
    EXPECT_LT(s - std::floor(s), 0.1);
}

// The audio device rests after a quarter second of silence (a shorter pause
// keeps it) and is back for the next tone or text.
TEST_F(SdlBackend, TheSoundRestsInSilenceAndWakesForATone) {
    ASSERT_TRUE(plat_open_display());
    ASSERT_TRUE(sdl_backend_audio_open());
    EXPECT_TRUE(sdl_backend_audio_running());
    plat_speaker_divisor(1193);
    plat_port61_write(0x33);
    plat_delay(1200);
    EXPECT_TRUE(sdl_backend_audio_running());  // a held tone keeps it
    plat_port61_write(0x30);
    plat_delay(100);
    EXPECT_TRUE(sdl_backend_audio_running());  // a pause between notes keeps it
    plat_delay(400);
    EXPECT_FALSE(sdl_backend_audio_running());
    plat_speaker_divisor(2000);  // loading a divisor alone makes no sound
    EXPECT_FALSE(sdl_backend_audio_running());
    plat_port61_write(0x33);
    EXPECT_TRUE(sdl_backend_audio_running());
    plat_port61_write(0x30);
}

// Only what changed is scaled again and sent to the window; the picture is the
// same as when everything is drawn afresh. A palette change alone shows too.
TEST_F(SdlBackend, PartialAndPaletteOnlyChangesShowTheWholeRightPicture) {
    ASSERT_TRUE(plat_open_display());
    uint8_t *f = plat_frame();
    std::memset(f, 1, SCREEN_W * SCREEN_H);
    for (int y = 150; y < 200; y++) std::memset(f + y * SCREEN_W + 300, 12, 40);
    plat_frame_changed();
    int w = 0, h = 0;
    ASSERT_TRUE(sdl_backend_output_size(&w, &h));
    uint8_t rgb[3];
    auto expect_rgb = [&](int x, int y, int r, int g, int b) {
        ASSERT_TRUE(sdl_backend_read_pixel(x, y, rgb));
        EXPECT_EQ(rgb[0], r) << x << "," << y;
        EXPECT_EQ(rgb[1], g) << x << "," << y;
        EXPECT_EQ(rgb[2], b) << x << "," << y;
    };
    expect_rgb(w / 2, h / 2, 0xFF, 0x55, 0x55);  // light red
    plat_set_palette(12, 0);
    expect_rgb(w / 2, h / 2, 0, 0, 0);
    expect_rgb(2, 2, 0, 0, 0xAA);
    plat_set_palette(12, 60);
    expect_rgb(w / 2, h / 2, 0xFF, 0x55, 0x55);
    // Two changes in one frame: high and to the right, then lower and to the
    // left, in the same lines.
    for (int y = 0; y < 4; y++) std::memset(f + y * SCREEN_W + 600, 14, 30);
    for (int y = 8; y < 12; y++) std::memset(f + y * SCREEN_W + 10, 14, 30);
    plat_frame_changed();
    expect_rgb(615 * w / SCREEN_W, 2 * h / SCREEN_H, 0xFF, 0xFF, 0x55);
    expect_rgb(25 * w / SCREEN_W, 10 * h / SCREEN_H, 0xFF, 0xFF, 0x55);
    // Scattered small changes, the palette between them.
    uint32_t r = 12345;
    for (int step = 0; step < 60; step++) {
        r = r * 1103515245u + 12345u;
        int x = static_cast<int>(r >> 8) % (SCREEN_W - 8),
            y = static_cast<int>(r >> 20) % (SCREEN_H - 8);
        for (int k = 0; k < 8; k++) std::memset(f + (y + k) * SCREEN_W + x, step % 16, 8);
        plat_frame_changed();
        if (step % 7 == 0) plat_set_palette(step % 16, static_cast<uint8_t>(r % 64));
        if (step % 3 == 0) {
            ASSERT_TRUE(sdl_backend_read_pixel(w / 3, h / 3, rgb));
        }
    }
    std::vector<uint8_t> incremental;
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 3) {
            ASSERT_TRUE(sdl_backend_read_pixel(x, y, rgb));
            incremental.insert(incremental.end(), rgb, rgb + 3);
        }
    // Everything drawn afresh: the window's size changes and comes back.
    SDL_Window *win = SDL_GetWindowFromID(1);
    ASSERT_NE(win, nullptr);
    SDL_SetWindowSize(win, w + 40, h);
    plat_delay(20);
    SDL_SetWindowSize(win, w, h);
    plat_delay(20);
    std::vector<uint8_t> fresh;
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 3) {
            ASSERT_TRUE(sdl_backend_read_pixel(x, y, rgb));
            fresh.insert(fresh.end(), rgb, rgb + 3);
        }
    EXPECT_EQ(incremental, fresh);
}

}  // namespace
