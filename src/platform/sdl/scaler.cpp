// The window surface's scaler: sharp bilinear, done on the processor, and
// only for the bands of lines that changed since the last frame.
#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/common/ega_colour.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_shared.h"

namespace window_backend {

// Makes the pages of a buffer present in one call before it is first written:
// a page fault is costly on some virtual machines, and the first frame would
// otherwise take one for every page of the surface and of the buffers below.
// Only a hint: the contents are unchanged and a refusal costs nothing.
void prefault(void *start, size_t size) {
#ifdef MADV_POPULATE_WRITE
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t from = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
    uintptr_t to = reinterpret_cast<uintptr_t>(start) + size;
    madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)size;
#endif
}

// The frame as last drawn, in the surface's pixel format.
uint32_t shown[SCREEN_W * SCREEN_H];
bool shown_valid = false;
// The same frame as colour indexes, the colours of the palette then, and which
// colours each line holds: a line that kept its indexes and holds none of the
// colours that changed is skipped with one comparison.
uint8_t shown_index[SCREEN_W * SCREEN_H];
uint32_t shown_px[16];
uint16_t line_colours[SCREEN_H];

// The window's surface, its pages made present (it is new after every change
// of the window), and the first time the scaler's buffers too.
SDL_Surface *window_surface() {
    static bool buffers_present = false;
    SDL_Surface *got = SDL_GetWindowSurface(window);
    if (got) prefault(got->pixels, static_cast<size_t>(got->pitch) * got->h);
    if (got && !buffers_present) {
        prefault(shown, sizeof shown);
        prefault(shown_index, sizeof shown_index);
        buffers_present = true;
    }
    return got;
}

// Changes are found and redrawn in bands of lines.
constexpr int BAND_H = 14;
constexpr int BANDS = SCREEN_H / BAND_H;
static_assert(BANDS * BAND_H == SCREEN_H);

// Where each output column (row) of the picture takes its colours: the two
// frame columns (rows) around its sampling point and the weight 0-256 of the
// second.
struct axis_map {
    std::vector<int> first, second;
    std::vector<uint16_t> weight;
};
axis_map cols, rows;
SDL_Rect mapped{0, 0, 0, 0};  // the picture's place the maps were made for

// Sharp bilinear, as the renderer path does it: the frame enlarged by a whole
// number k (the least that reaches the picture's size) with nearest
// neighbour, then sampled linearly at the output's pixel centres.
void make_axis(axis_map &m, int out, int in) {
    int k = std::max(1, (out + in - 1) / in);
    int big = k * in;
    m.first.resize(out);
    m.second.resize(out);
    m.weight.resize(out);
    for (int x = 0; x < out; x++) {
        double u = (x + 0.5) * big / out - 0.5;
        int i = static_cast<int>(std::floor(u));
        double f = u - i;
        if (i < 0) i = 0, f = 0;
        if (i >= big - 1) i = big - 1, f = 0;
        int a = i / k, b = std::min(i + 1, big - 1) / k;
        int w = static_cast<int>(std::lround(f * 256));
        if (a == b || w == 0) b = a, w = 0;
        if (w == 256) a = b, w = 0;
        m.first[x] = a;
        m.second[x] = b;
        m.weight[x] = static_cast<uint16_t>(w);
    }
}

// Each byte of p and q mixed, q with weight w of 256 (channel order does not
// matter).
inline uint32_t mix(uint32_t p, uint32_t q, uint32_t w) {
    if (p == q || w == 0) return p;
    uint32_t v = 256 - w;
    uint32_t rb = (((p & 0x00FF00FFu) * v + (q & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    uint32_t ag = (((p >> 8) & 0x00FF00FFu) * v + ((q >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return rb | ag;
}

// Output columns [x0, x1) and rows [y0, y1) of the picture, from `shown`.
void scale_rect(int x0, int x1, int y0, int y1) {
    auto *base = static_cast<uint8_t *>(surface->pixels);
    for (int y = y0; y < y1; y++) {
        const uint32_t *a = shown + rows.first[y] * SCREEN_W;
        const uint32_t *b = shown + rows.second[y] * SCREEN_W;
        uint32_t wy = rows.weight[y];
        auto *out = reinterpret_cast<uint32_t *>(base + (mapped.y + y) * surface->pitch) + mapped.x;
        for (int x = x0; x < x1; x++) {
            int c0 = cols.first[x], c1 = cols.second[x];
            uint32_t wx = cols.weight[x];
            uint32_t top = mix(a[c0], a[c1], wx);
            out[x] = wy ? mix(top, mix(b[c0], b[c1], wx), wy) : top;
        }
    }
}

// The output span [lo, hi) whose samples touch frame lines [from, to].
void output_span(const axis_map &m, int from, int to, int *lo, int *hi) {
    int n = static_cast<int>(m.first.size());
    *lo = static_cast<int>(std::lower_bound(m.second.begin(), m.second.end(), from) -
                           m.second.begin());
    *hi = static_cast<int>(std::upper_bound(m.first.begin(), m.first.end(), to) - m.first.begin());
    *lo = std::min(*lo, n);
}

// Draws into the window surface what changed since the last time (all of it
// after the window changed) and sends those parts to the display. False when
// nothing changed.
bool draw_surface() {
    bool full = window_dirty || !shown_valid || !surface;
    if (window_dirty || !surface) {
        surface = window_surface();
        if (!surface) return false;
    }
    SDL_Rect dest = picture_rect(surface->w, surface->h);
    if (dest.w != mapped.w || dest.h != mapped.h) {
        make_axis(cols, dest.w, SCREEN_W);
        make_axis(rows, dest.h, SCREEN_H);
        full = true;
    }
    if (dest.x != mapped.x || dest.y != mapped.y) full = true;
    mapped = dest;
    uint32_t px[16];
    for (int i = 0; i < 16; i++) {
        uint8_t rgb[3];
        ega_value_rgb(pc().palette[i], rgb);
        px[i] = SDL_MapRGB(surface->format, rgb[0], rgb[1], rgb[2]);
    }
    uint16_t recoloured = 0;
    for (int i = 0; i < 16; i++) {
        if (!shown_valid || px[i] != shown_px[i]) recoloured |= static_cast<uint16_t>(1u << i);
        shown_px[i] = px[i];
    }
    // The changed columns of each band.
    int lo[BANDS], hi[BANDS];
    bool any = false;
    for (int band = 0; band < BANDS; band++) {
        int l = SCREEN_W, h = -1;
        for (int y = band * BAND_H; y < (band + 1) * BAND_H; y++) {
            const uint8_t *src = pc().frame + y * SCREEN_W;
            uint8_t *index = shown_index + y * SCREEN_W;
            bool moved = std::memcmp(src, index, SCREEN_W) != 0;
            if (!moved && !(line_colours[y] & recoloured) && shown_valid) continue;
            uint32_t *dst = shown + y * SCREEN_W;
            uint16_t colours = 0;
            for (int x = 0; x < SCREEN_W; x++) {
                uint8_t c = src[x] & 15;
                colours |= static_cast<uint16_t>(1u << c);
                uint32_t v = px[c];
                if (v != dst[x]) {
                    dst[x] = v;
                    l = std::min(l, x);
                    h = std::max(h, x);
                }
            }
            line_colours[y] = colours;
            if (moved) std::memcpy(index, src, SCREEN_W);
        }
        if (full) l = 0, h = SCREEN_W - 1;
        lo[band] = l;
        hi[band] = h;
        any |= h >= 0;
    }
    shown_valid = true;
    if (!any) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (full) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_Rect sent[BANDS];
    int n = 0;
    for (int band = 0; band < BANDS; band++) {
        if (hi[band] < 0) continue;
        int x0, x1, y0, y1;
        output_span(cols, lo[band], hi[band], &x0, &x1);
        output_span(rows, band * BAND_H, (band + 1) * BAND_H - 1, &y0, &y1);
        if (x0 >= x1 || y0 >= y1) continue;
        scale_rect(x0, x1, y0, y1);
        sent[n++] = SDL_Rect{mapped.x + x0, mapped.y + y0, x1 - x0, y1 - y0};
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (full)
        SDL_UpdateWindowSurface(window);
    else if (n > 0)
        SDL_UpdateWindowSurfaceRects(window, sent, n);
    return true;
}

}  // namespace window_backend
