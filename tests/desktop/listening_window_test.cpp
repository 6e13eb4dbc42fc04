// The window's listening aids as a player meets them: quadrelle itself on an
// X server of the test's own (Xvfb), its keys through QUADRELLE_TEST_KEYS,
// what its voice said read from QUADRELLE_SPEECH_LOG (each text with its
// length in espeak-ng's samples). With --listen the window says where we
// are when F11 is pressed, and the set-up form's field as it is reached;
// --voice-rate reaches espeak-ng: the title's words take longer at 80 words
// a minute than at 400.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool have_program(const char *name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An X server on a display it picks itself, named on a pipe.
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
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number_ += c;
        close(fds[0]);
    }
    ~xvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::string display() const { return number_.empty() ? "" : ":" + number_; }

  private:
    pid_t pid_ = -1;
    std::string number_;
};

struct said {
    long samples;
    std::string text;
};

class ListeningWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_program("Xvfb")) GTEST_SKIP() << "Xvfb is needed (package xvfb)";
        char tmpl[] = "/tmp/quadrel-listen-window-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // The game's data in the folder it plays in, as on DOS.
        fs::create_directories(root_ + "/game");
        std::istringstream list(slurp(std::string(DATA_DIR) + "/game_files.txt"));
        for (std::string name; std::getline(list, name);)
            if (!name.empty() && name[0] != '#')
                fs::copy_file(std::string(DATA_DIR) + "/" + name, root_ + "/game/" + name);
    }
    void TearDown() override {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    // Runs quadrelle with the arguments and keys on the X server; what its
    // voice said, in order.
    std::vector<said> play(const std::string &display, const std::vector<std::string> &argv,
                           const std::string &keys) {
        std::string log = root_ + "/speech.log";
        fs::remove(log);
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir((root_ + "/game").c_str()) != 0) _exit(127);
            const std::map<std::string, std::string> env = {{"DISPLAY", display},
                                                            {"HOME", root_},
                                                            {"XDG_CONFIG_HOME", root_ + "/config"},
                                                            {"XDG_DATA_HOME", root_ + "/data"},
                                                            {"SDL_AUDIODRIVER", "dummy"},
                                                            {"QUADRELLE_TEST_KEYS", keys},
                                                            {"QUADRELLE_SPEECH_LOG", log}};
            for (const auto &[k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, 1);
            std::vector<std::string> all = {QUADRELLE_BIN};
            all.insert(all.end(), argv.begin(), argv.end());
            std::vector<char *> args;
            for (std::string &a : all) args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "quadrelle did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::vector<said> out;
        std::istringstream in(slurp(log));
        for (std::string line; std::getline(in, line);) {
            size_t tab = line.find('\t');
            if (tab != std::string::npos)
                out.push_back({std::atol(line.substr(0, tab).c_str()), line.substr(tab + 1)});
        }
        return out;
    }

    std::string root_;
};

bool heard(const std::vector<said> &all, const std::string &text) {
    for (const said &s : all)
        if (s.text == text) return true;
    return false;
}

TEST_F(ListeningWindow, WithListenTheWindowSaysWhereWeAre) {
    xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    // The title cut short, the set-up form, F11, Shift+F11; then the break,
    // once the voice (at its quickest, its texts said one after the other
    // at the sound's pace) has had time for them all.
    std::vector<said> all = play(server.display(), {"--listen", "--voice-rate", "450"},
                                 "1500:Space 5000:F11 9000:Shift-F11 20000:Ctrl-C");
    ASSERT_FALSE(all.empty()) << "the window said nothing";
    EXPECT_TRUE(heard(all, "Number of rounds per game: empty, place 1."));
    const std::string where = "The set-up form. Number of rounds per game: empty, place 1.";
    int times = 0;
    for (const said &s : all) times += s.text == where;
    std::string texts;
    for (const said &s : all) texts += "\n  " + s.text;
    EXPECT_EQ(times, 2) << "F11 and Shift+F11 did not each say where we are:" << texts;

    // Without the switch the same keys say nothing of the mode.
    all = play(server.display(), {"--no-listen"}, "1500:Space 5000:F11 8000:Ctrl-C");
    EXPECT_TRUE(heard(all, "Complete the following information."));
    EXPECT_FALSE(heard(all, "Number of rounds per game: empty, place 1."));
    EXPECT_FALSE(heard(all, where));
}

TEST_F(ListeningWindow, TheVoicesRateReachesEspeak) {
    xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    auto title = [&](const char *rate) {
        for (const said &s : play(server.display(), {"--voice-rate", rate}, "6000:Ctrl-C"))
            if (s.text == "quadrelle games presents.") return s.samples;
        ADD_FAILURE() << "the title's words were not said at " << rate;
        return 0L;
    };
    long slow = title("80"), fast = title("400");
    EXPECT_GT(slow, 0);
    EXPECT_GT(slow, 3 * fast) << "80 words a minute: " << slow << " samples, 400: " << fast;
}

}  // namespace
