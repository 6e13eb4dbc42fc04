// The graphics screen: opening it with its 8 x 8 font, the palette registers,
// the drawing function of the direct primitives, and text output.
#include "services/screen.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "state/game_state.h"

namespace {

// The font file: "QDFONT1" and a zero byte, the first character code (32),
// the number of glyphs (95), then 8 bytes a glyph, top row first, bit 0x80
// the leftmost pixel.
constexpr char FONT_MAGIC[8] = {'Q', 'D', 'F', 'O', 'N', 'T', '1', 0};
constexpr int FONT_FIRST = 32;
constexpr int FONT_COUNT = 95;
constexpr long FONT_FILE_SIZE = 8 + 2 + FONT_COUNT * 8;

// The results a graphics kernel would give.
constexpr int GR_OK = 0;
constexpr int GR_NOT_DETECTED = -2;
constexpr int GR_FILE_NOT_FOUND = -3;
constexpr int GR_INVALID_DRIVER = -4;

// The palette a freshly opened EGA screen has, before the game sets its own.
constexpr uint8_t DEFAULT_PALETTE[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

int load_font() {
    FILE *f = plat_fopen("EGAVGA.BGI", "rb");
    if (f == nullptr) return GR_FILE_NOT_FOUND;
    uint8_t data[FONT_FILE_SIZE + 1];
    size_t got = std::fread(data, 1, sizeof data, f);
    std::fclose(f);
    if (got != size_t(FONT_FILE_SIZE) || std::memcmp(data, FONT_MAGIC, 8) != 0 ||
        data[8] != FONT_FIRST || data[9] != FONT_COUNT)
        return GR_INVALID_DRIVER;
    std::memcpy(text_font, data + 10, sizeof text_font);
    return GR_OK;
}

}  // namespace

int open_graphics() {
    if (!plat_open_display()) return GR_NOT_DETECTED;
    int result = load_font();
    if (result != GR_OK) return result;
    std::memset(plat_frame(), 0, SCREEN_W * SCREEN_H);
    plat_frame_changed();
    for (int r = 0; r < 16; r++) set_palette_register(r, DEFAULT_PALETTE[r]);
    text_colour = 15;
    return GR_OK;
}

void setcolor(int colour) { text_colour = uint8_t(colour & 15); }

// Each set pixel of a glyph takes the current colour; the rest of the cell is
// left alone. Pixels beyond the screen's edges are not drawn.
void outtextxy(int x, int y, const char *s) {
    uint8_t *frame = plat_frame();
    bool drawn = false;
    for (int i = 0; s[i] != 0; i++) {
        int c = uint8_t(s[i]);
        if (c < FONT_FIRST || c >= FONT_FIRST + FONT_COUNT) continue;
        const uint8_t *glyph = text_font[c - FONT_FIRST];
        int cx = x + 8 * i;
        for (int r = 0; r < 8; r++) {
            int py = y + r;
            if (py < 0 || py >= SCREEN_H || glyph[r] == 0) continue;
            for (int b = 0; b < 8; b++) {
                int px = cx + b;
                if (px < 0 || px >= SCREEN_W || !(glyph[r] & (0x80 >> b))) continue;
                frame[py * SCREEN_W + px] = text_colour;
                drawn = true;
            }
        }
    }
    if (drawn) plat_frame_changed();
    plat_trace_text(x, y, text_colour, s);
}

// A space at (1, 1): no pixel changes.
void prime_text() { outtextxy(1, 1, " "); }

void ega_xor_mode() { ega_function = EGA_FUNC_XOR; }
void ega_and_mode() { ega_function = EGA_FUNC_AND; }

void set_palette_register(int reg, int value) { plat_set_palette(reg & 15, uint8_t(value & 63)); }
