// In-process drawing tests: a fresh game state, the text font loaded and the
// screen cleared to the game's blue, as every screen of the game starts.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "services/ega.h"
#include "services/screen.h"
#include "state/game_state.h"

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_game_state();
        char old[4096];
        ASSERT_NE(getcwd(old, sizeof old), nullptr);
        ASSERT_EQ(chdir(QUADREL_SOURCE_DIR "/data"), 0);
        int result = open_graphics();
        ASSERT_EQ(chdir(old), 0);
        ASSERT_EQ(result, 0) << "the font file data/EGAVGA.BGI";
        ega_xor_mode();
        if (picture_buf == nullptr) picture_buf = static_cast<uint8_t *>(std::malloc(36000));
        std::memset(picture_buf, 0, 36000);
        sound_on = 0;
        voice_on = 0;
        ega_fill_box(0, 0, 350, 80, 0);
        ega_fill_box(0, 0, 350, 80, 1);
    }

    static uint8_t px(int x, int y) { return plat_frame()[y * SCREEN_W + x]; }
    static std::vector<uint8_t> snapshot() {
        return std::vector<uint8_t>(plat_frame(), plat_frame() + SCREEN_W * SCREEN_H);
    }
    static void restore(const std::vector<uint8_t> &s) {
        std::memcpy(plat_frame(), s.data(), s.size());
    }
    // Pixels of the rectangle that differ between two screens.
    static int differences(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int x0,
                           int y0, int w, int h) {
        int d = 0;
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++)
                if (a[y * SCREEN_W + x] != b[y * SCREEN_W + x]) d++;
        return d;
    }
    // The board panel with every square covered (fill 13, edge 5).
    static void draw_covered_board() {
        ega_panel(112, 80, 190, 52, 0, 8);
        for (int n = 1; n <= 100; n++) ega_square_frame(square_pos[n].x, square_pos[n].y, 4, 12, 0);
    }
};
