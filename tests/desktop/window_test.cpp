// The window backend's desktop additions under SDL's dummy drivers: F12 goes
// to the screenshot and never to the game, its message shows in the title
// for a while; the window opens as set up and is reported as left; the seed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "support/sdl_events.h"

namespace {

int shots = 0;
const uint8_t *shot_frame = nullptr;
uint8_t shot_palette_1 = 0;

const char *fake_screenshot(const uint8_t *frame, const uint8_t palette[16]) {
    shots++;
    shot_frame = frame;
    shot_palette_1 = palette[1];
    return "screenshot saved to /somewhere/shot.png";
}

SDL_Window *the_window() {
    for (Uint32 id = 1; id < 1000; id++)
        if (SDL_Window *w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

class DesktopWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        shots = 0;
    }
    void TearDown() override {
        sdl_backend_set_screenshot(nullptr);
        sdl_backend_set_window_setup({});
        sdl_backend_shutdown();
    }
};

TEST_F(DesktopWindow, F12TakesAScreenshotAndTheGameNeverSeesIt) {
    sdl_backend_set_screenshot(fake_screenshot);
    ASSERT_TRUE(plat_open_display());
    plat_set_palette(1, 57);
    push_key(SDLK_F12);
    push_key(SDLK_F12, KMOD_LSHIFT);
    EXPECT_FALSE(plat_kbhit());
    EXPECT_EQ(shots, 2);
    EXPECT_EQ(shot_frame, plat_frame());
    EXPECT_EQ(shot_palette_1, 57);
    SDL_Window *w = the_window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(w)),
              "Quadrelle - screenshot saved to /somewhere/shot.png");
    // F11 still reaches the game as before (0 and its scan code).
    push_key(SDLK_F11);
    ASSERT_TRUE(plat_kbhit());
    EXPECT_EQ(plat_getch(), 0);
    EXPECT_EQ(plat_getch(), 0x85);
    // A few seconds later the title is the game's own again.
    plat_delay(4200);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(w)), "Quadrelle");
}

TEST_F(DesktopWindow, F12WithoutAScreenshotIsStillSwallowed) {
    ASSERT_TRUE(plat_open_display());
    push_key(SDLK_F12);
    EXPECT_FALSE(plat_kbhit());
}

TEST_F(DesktopWindow, OpensAsSetUpAndReportsTheWindowAsLeft) {
    sdl_window_setup left;
    sdl_backend_set_window_setup({false, 800, 600});
    ASSERT_TRUE(plat_open_display());
    int w = 0, h = 0;
    ASSERT_TRUE(sdl_backend_output_size(&w, &h));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    push_key(SDLK_RETURN, KMOD_LALT);  // to full screen
    plat_kbhit();
    plat_text_mode();  // the game's end closes the window
    ASSERT_TRUE(sdl_backend_left_window(&left));
    EXPECT_TRUE(left.fullscreen);
    EXPECT_EQ(left.width, 800);  // the size outside full screen
    EXPECT_EQ(left.height, 600);

    sdl_backend_set_window_setup({true, 0, 0});
    ASSERT_TRUE(plat_open_display());
    push_key(SDLK_RETURN, KMOD_LALT);  // back to a window
    plat_kbhit();
    ASSERT_TRUE(sdl_backend_left_window(&left));
    EXPECT_FALSE(left.fullscreen);
}

TEST_F(DesktopWindow, SeedFromTheCommandLine) {
    uint32_t seed = 0;
    sdl_backend_set_seed(123456789);
    ASSERT_TRUE(plat_seed_override(&seed));
    EXPECT_EQ(seed, 123456789u);
}

}  // namespace
