// The window backend: the game in an SDL2 window, its speaker on the sound
// card and its voice from espeak-ng. This file holds the window: opening and
// closing it (and SDL), full screen, presenting the frame, the desktop
// program's additions, and the end of the process. The devices each have a
// file of their own (sdl_shared.h names them).
//
// Threads: the game runs on the main thread, which also owns the window and
// its events; everything the window needs happens inside the game's waits,
// key tests and key reads. The audio callback (SDL's thread) renders the
// speaker's tones (tone_synth.h) and mixes in the speech samples, which a
// speech thread makes with espeak-ng, one text after the other.
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/common/backend.h"
#include "platform/common/ega_colour.h"
#include "platform/common/pc.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_shared.h"

namespace window_backend {

// ---- the window's state ------------------------------------------------------

// The palette registers' colours as the window's pixels.
uint32_t palette_argb[16];
bool frame_dirty = true;

bool core_open = false;
SDL_Window *window = nullptr;
// The window's own pixels, drawn by the scaler below: only what changed is
// scaled and sent to the display. Without a window surface (some video
// drivers have none) an SDL renderer draws instead.
SDL_Surface *surface = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *frame_texture = nullptr;
SDL_Texture *scaled_texture = nullptr;
int scaled_w = 0, scaled_h = 0;
bool window_dirty = false;
double last_present = 0;
double refresh_s = 1.0 / 60;
bool fullscreen = false;
void (*present_hook)() = nullptr;

// ---- opening and closing ------------------------------------------------------------

void update_palette_argb() {
    for (int i = 0; i < 16; i++) {
        uint8_t rgb[3];
        ega_value_rgb(pc().palette[i], rgb);
        palette_argb[i] = 0xFF000000u | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
    }
}

// The application id: the window's class on X11 (res_name and res_class) and
// its app id on Wayland, which the desktop entry's StartupWMClass names. Set
// before SDL starts, while no other thread of ours runs.
constexpr const char *APP_ID = "io.github.quadrelle.Quadrelle";

bool ensure_core() {
    if (core_open) return true;
    setenv("SDL_VIDEO_X11_WMCLASS", APP_ID, 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", APP_ID, 1);
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "quadrelle: SDL: %s\n", SDL_GetError());
        return false;
    }
    core_open = true;
    update_palette_argb();
    return true;
}

// ---- the desktop program's additions: window set-up, the window as left,
// the seed, the screenshot key.

sdl_window_setup window_setup;
sdl_window_setup left_window;
bool window_was_open = false;
sdl_screenshot_fn screenshot_fn = nullptr;
double title_reset_at = 0;

void remember_window() {
    window_was_open = true;
    left_window.fullscreen = fullscreen;
    if (!fullscreen) SDL_GetWindowSize(window, &left_window.width, &left_window.height);
}

void take_screenshot() {
    const char *said = screenshot_fn ? screenshot_fn(pc().frame, pc().palette) : nullptr;
    if (!window || !said || !*said) return;
    SDL_SetWindowTitle(window, (std::string("Quadrelle - ") + said).c_str());
    title_reset_at = seconds_now() + 4;
}

void restore_title() {
    if (title_reset_at > 0 && seconds_now() >= title_reset_at) {
        title_reset_at = 0;
        if (window) SDL_SetWindowTitle(window, "Quadrelle");
    }
}

void close_window() {
    if (window) remember_window();
    title_reset_at = 0;
    if (scaled_texture) SDL_DestroyTexture(scaled_texture);
    if (frame_texture) SDL_DestroyTexture(frame_texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    scaled_texture = frame_texture = nullptr;
    renderer = nullptr;
    surface = nullptr;
    window = nullptr;
    scaled_w = scaled_h = 0;
    fullscreen = false;
}

// ---- presenting ----------------------------------------------------------------------

// The picture's place in the window: the largest 4:3 rectangle, centred (each
// of the 350 lines 480 / 350 = 1.37 times as tall as a pixel is wide).
SDL_Rect picture_rect(int ow, int oh) {
    SDL_Rect r;
    if (static_cast<int64_t>(ow) * 3 > static_cast<int64_t>(oh) * 4) {
        r.h = oh;
        r.w = oh * 4 / 3;
    } else {
        r.w = ow;
        r.h = ow * 3 / 4;
    }
    r.x = (ow - r.w) / 2;
    r.y = (oh - r.h) / 2;
    return r;
}

// ---- presenting through a renderer (when the window has no surface) ---------

// Sharp bilinear: the frame is first enlarged by whole numbers with nearest
// neighbour to at least the picture's size, then scaled down to it with
// linear filtering, so pixel edges stay crisp without uneven pixel sizes.
void render_frame() {
    void *pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame_texture, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < SCREEN_H; y++) {
            uint32_t *row =
                reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(pixels) + y * pitch);
            const uint8_t *src = pc().frame + y * SCREEN_W;
            for (int x = 0; x < SCREEN_W; x++) row[x] = palette_argb[src[x] & 15];
        }
        SDL_UnlockTexture(frame_texture);
    }
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    SDL_Rect dest = picture_rect(ow, oh);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    int kx = std::max(1, (dest.w + SCREEN_W - 1) / SCREEN_W);
    int ky = std::max(1, (dest.h + SCREEN_H - 1) / SCREEN_H);
    if (info.max_texture_width > 0)
        kx = std::max(1, std::min(kx, info.max_texture_width / SCREEN_W));
    if (info.max_texture_height > 0) {
        ky = std::max(1, std::min(ky, info.max_texture_height / SCREEN_H));
    }
    SDL_Texture *source = frame_texture;
    if (info.flags & SDL_RENDERER_TARGETTEXTURE) {
        if (!scaled_texture || scaled_w != kx * SCREEN_W || scaled_h != ky * SCREEN_H) {
            if (scaled_texture) SDL_DestroyTexture(scaled_texture);
            scaled_w = kx * SCREEN_W;
            scaled_h = ky * SCREEN_H;
            scaled_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_TARGET, scaled_w, scaled_h);
            if (scaled_texture) SDL_SetTextureScaleMode(scaled_texture, SDL_ScaleModeLinear);
        }
        if (scaled_texture && SDL_SetRenderTarget(renderer, scaled_texture) == 0) {
            SDL_RenderCopy(renderer, frame_texture, nullptr, nullptr);
            SDL_SetRenderTarget(renderer, nullptr);
            source = scaled_texture;
        }
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, source, nullptr, &dest);
}

// QUADREL_REPORT_FIRST_FRAME set: the CPU time used so far and the calendar
// time of the first frame shown, in nanoseconds, on standard error (for the
// start-up benchmark).
void report_first_frame() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    if (!std::getenv("QUADREL_REPORT_FIRST_FRAME")) return;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    auto cpu_ms = [](int who) {
        rusage use{};
        getrusage(who, &use);
        return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
               (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
    };
    double game_thread = cpu_ms(RUSAGE_THREAD);
    // The figures the benchmark reads: the process's CPU and the time, last.
    std::fprintf(
        stderr,
        "quadrelle: first frame, %.1f ms of CPU on the game's thread, %.1f ms of CPU, at %lld\n",
        game_thread, cpu_ms(RUSAGE_SELF), static_cast<long long>(ns.count()));
}

void present() {
    if (!window) return;
    bool shown_now = true;
    if (renderer) {
        render_frame();
        SDL_RenderPresent(renderer);
    } else {
        shown_now = draw_surface();
    }
    if (shown_now) {
        allow_voice_loading();
        report_first_frame();
        if (present_hook) present_hook();
        last_present = seconds_now();
    }
    frame_dirty = false;
    window_dirty = false;
}

// At most once per display refresh, and only when something changed.
void maybe_present() {
    if (window && (frame_dirty || window_dirty) &&
        seconds_now() - last_present >= refresh_s * 0.9) {
        present();
    }
}

// ---- full screen -----------------------------------------------------------------------

void toggle_fullscreen() {
    remember_window();
    fullscreen = !fullscreen;
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    window_dirty = true;
}

}  // namespace window_backend

using namespace window_backend;

// ---- test and main entry points ------------------------------------------------------

void sdl_backend_shutdown() {
    stop_speech();
    close_audio();
    close_window();
    if (core_open) SDL_Quit();
    core_open = false;
    pc().keys.clear();
    pc().break_pending = false;
}

bool sdl_backend_read_pixel(int x, int y, uint8_t rgb[3]) {
    if (!window) return false;
    if (!renderer) {
        if (frame_dirty || window_dirty || !surface) draw_surface();
        frame_dirty = window_dirty = false;
        if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return false;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
        auto *row = static_cast<uint8_t *>(surface->pixels) + y * surface->pitch;
        uint32_t px = reinterpret_cast<uint32_t *>(row)[x];
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_GetRGB(px, surface->format, &rgb[0], &rgb[1], &rgb[2]);
        return true;
    }
    render_frame();
    SDL_Rect r{x, y, 1, 1};
    uint32_t px = 0;
    bool ok = SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, &px, 4) == 0;
    SDL_RenderPresent(renderer);
    rgb[0] = static_cast<uint8_t>(px >> 16);
    rgb[1] = static_cast<uint8_t>(px >> 8);
    rgb[2] = static_cast<uint8_t>(px);
    return ok;
}

bool sdl_backend_output_size(int *w, int *h) {
    if (!window) return false;
    if (!renderer) {
        SDL_GetWindowSizeInPixels(window, w, h);
        return true;
    }
    return SDL_GetRendererOutputSize(renderer, w, h) == 0;
}

void sdl_backend_set_present_hook(void (*hook)()) { present_hook = hook; }

void sdl_backend_set_window_setup(const sdl_window_setup &setup) { window_setup = setup; }

bool sdl_backend_left_window(sdl_window_setup *left) {
    if (window && !fullscreen) SDL_GetWindowSize(window, &left_window.width, &left_window.height);
    if (window) left_window.fullscreen = fullscreen;
    *left = left_window;
    return window_was_open || window;
}

void sdl_backend_set_screenshot(sdl_screenshot_fn fn) { screenshot_fn = fn; }

// ---- display -----------------------------------------------------------------------------

bool dev_open_display() {
    if (window) return true;
    if (!ensure_core()) return false;
    // Without a display SDL would quietly take a video driver that shows
    // nothing (off-screen, dummy): such a driver only when SDL_VIDEODRIVER
    // names it.
    const char *asked = std::getenv("SDL_VIDEODRIVER");
    bool named = asked && *asked;
    auto set = [](const char *name) {
        const char *v = std::getenv(name);
        return v && *v;
    };
    if (!named && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "quadrelle: cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY "
                     "is set\n");
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "quadrelle: cannot open the display: %s\n", SDL_GetError());
        return false;
    }
    const char *driver = SDL_GetCurrentVideoDriver();
    bool blind = driver && (std::strcmp(driver, "offscreen") == 0 ||
                            std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0);
    if (blind && !(named && std::strstr(asked, driver))) {
        std::fprintf(stderr,
                     "quadrelle: cannot open the display: only SDL's %s video driver works\n",
                     driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The largest whole multiple of 640 x 480 that fits the screen comfortably.
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = std::max(1, std::min(usable.w * 9 / 10 / 640, usable.h * 9 / 10 / 480));
    }
    int width = 640 * scale, height = 480 * scale;
    if (window_setup.width > 0 && window_setup.height > 0) {
        width = window_setup.width;
        height = window_setup.height;
    }
    // The window's pixels are our own (see draw_surface), not a texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window = SDL_CreateWindow("Quadrelle", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    shown_valid = false;
    mapped = SDL_Rect{0, 0, 0, 0};
    if (window) {
        surface = window_surface();
        if (surface && surface->format->BytesPerPixel != 4) {
            std::fprintf(stderr, "quadrelle: cannot open the display: %d-bit pixels\n",
                         surface->format->BitsPerPixel);
            close_window();
            return false;
        }
    }
    if (window && !surface) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    }
    if (renderer) {
        frame_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, SCREEN_W, SCREEN_H);
    }
    if (!frame_texture && !surface) {
        std::fprintf(stderr, "quadrelle: cannot open the display: %s\n", SDL_GetError());
        close_window();
        if (!window) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    if (frame_texture) SDL_SetTextureScaleMode(frame_texture, SDL_ScaleModeNearest);
    SDL_SetWindowMinimumSize(window, 320, 240);
    if (window_setup.fullscreen) toggle_fullscreen();
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) {
        refresh_s = 1.0 / mode.refresh_rate;
    }
    SDL_StartTextInput();
    std::memset(pc().frame, 0, sizeof pc().frame);
    frame_dirty = true;
    present();
    return true;
}

// ---- what the window hears of the machine ----------------------------------------------------

void window_backend::window_devices::frame_changed() { frame_dirty = true; }

void window_backend::window_devices::palette_changed() {
    update_palette_argb();
    frame_dirty = true;
}

void window_backend::window_devices::text_mode() {
    close_window();
    update_palette_argb();
}

// Breaks come as the window's events and signals, which need SDL.
void window_backend::window_devices::break_handler_set() { ensure_core(); }

namespace window_backend {
window_devices devices;
pc_devices_installer installed{&devices};
}  // namespace window_backend

// ---- process ------------------------------------------------------------------------------------

void plat_stdout(const char *text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void dev_exit(int code) {
    sdl_backend_shutdown();
    std::fflush(stdout);
    std::exit(code);
}
