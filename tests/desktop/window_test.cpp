// The window backend's desktop additions under SDL's dummy drivers: F12 goes
// to the screenshot and never to the game, its message shows in the title
// for a while; the window opens as set up and is reported as left; the seed.
// Then the display itself: none there (the game says so and fails), and a
// real X server (Xvfb) where the window carries the application's class.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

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

using DesktopWindow = SdlWindowTest;

TEST_F(DesktopWindow, F12TakesAScreenshotAndTheGameNeverSeesIt) {
    shots = 0;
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

// ---- the display ----------------------------------------------------------------

constexpr const char *APP_ID = "io.github.quadrelle.Quadrelle";

// Sets (or, for nullptr, removes) environment variables, and puts them back
// as they were when it goes.
class environment {
  public:
    explicit environment(const std::vector<std::pair<const char *, const char *>> &vars) {
        for (const auto &[name, value] : vars) {
            const char *was = std::getenv(name);
            saved_.push_back({name, was ? std::optional<std::string>(was) : std::nullopt});
            value ? setenv(name, value, 1) : unsetenv(name);
        }
    }
    ~environment() {
        for (const auto &[name, was] : saved_) was ? setenv(name, was->c_str(), 1) : unsetenv(name);
    }

  private:
    std::vector<std::pair<const char *, std::optional<std::string>>> saved_;
};

const std::vector<std::pair<const char *, const char *>> NO_DISPLAY = {
    {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}};

std::string read_all(FILE *f) {
    std::string text;
    std::rewind(f);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    return text;
}

// The whole game started in a process of its own, in an empty directory.
struct game_run {
    int status = -1;  // the exit status, -1 when it did not exit
    std::string out, err;
};

game_run run_game_in_child() {
    char dir[] = "/tmp/quadrelle-window-test-XXXXXX";
    if (!mkdtemp(dir)) return {};
    FILE *out = std::tmpfile(), *err = std::tmpfile();
    if (!out || !err) return {};
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        if (chdir(dir) != 0) _exit(98);
        game_main();
        _exit(99);  // the game ends the process itself
    }
    game_run r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    r.out = read_all(out);
    r.err = read_all(err);
    std::fclose(out);
    std::fclose(err);
    rmdir(dir);
    return r;
}

TEST_F(DesktopWindow, WithoutADisplayTheGameSaysSoAndFails) {
    environment no_display(NO_DISPLAY);
    game_run r = run_game_in_child();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Enhanced Graphics Adapter error.\nAborting...\n");
    EXPECT_EQ(r.err.rfind("quadrelle: cannot open the display: ", 0), 0u) << r.err;
}

// Off-screen and dummy video drivers show nothing: only when asked for.
struct display_case {
    const char *what;
    std::vector<std::pair<const char *, const char *>> env;
    bool opens;
};

void PrintTo(const display_case &c, std::ostream *os) { *os << c.what; }

class DisplayChoice : public DesktopWindow, public ::testing::WithParamInterface<display_case> {};

TEST_P(DisplayChoice, OpensOnlyOnARealDisplayOrTheDriverAskedFor) {
    environment env(NO_DISPLAY);
    environment more(GetParam().env);
    ::testing::internal::CaptureStderr();
    bool opened = plat_open_display();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened, GetParam().opens) << err;
    // The libraries below SDL may have their say first; ours is a line of its own.
    if (!opened) {
        EXPECT_NE(("\n" + err).find("\nquadrelle: cannot open the display: "), std::string::npos)
            << err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayChoice,
    ::testing::Values(
        display_case{"nothing", {}, false},
        display_case{"an empty driver", {{"SDL_VIDEODRIVER", ""}}, false},
        display_case{"an X display that is not there", {{"DISPLAY", ":4093"}}, false},
        display_case{"the dummy driver asked for", {{"SDL_VIDEODRIVER", "dummy"}}, true},
        display_case{"the off-screen driver asked for", {{"SDL_VIDEODRIVER", "offscreen"}}, true}),
    [](const auto &info) {
        std::string name;
        for (char c : std::string(info.param.what))
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

bool have_program(const char *name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// An X server of the test's own, on a display number it picks itself.
class xvfb {
  public:
    xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            if (fds[1] != 3) dup2(fds[1], 3);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                   "1024x768x24", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~xvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string &display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

std::string command_output(const std::string &command) {
    std::string text;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[512];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
        pclose(p);
    }
    return text;
}

// Docks and task bars match the window to its menu entry by its class.
TEST_F(DesktopWindow, OnARealXDisplayTheWindowCarriesTheApplicationsClass) {
    if (!have_program("Xvfb") || !have_program("xprop"))
        GTEST_SKIP() << "Xvfb and xprop are needed (packages xvfb, x11-utils)";
    xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    environment env(NO_DISPLAY);
    environment on_x({{"DISPLAY", server.display().c_str()}, {"SDL_VIDEO_X11_WMCLASS", "other"}});
    ASSERT_TRUE(plat_open_display());
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    std::string got =
        command_output("xprop -display " + server.display() + " -name Quadrelle WM_CLASS");
    EXPECT_EQ(got, std::string("WM_CLASS(STRING) = \"") + APP_ID + "\", \"" + APP_ID + "\"\n");
    sdl_backend_shutdown();
}

}  // namespace
