// Saves that must not be replaced: a hof.dat or playcfg.dat that is there but
// cannot be read (permission denied), or that the player made read-only. The
// file stays exactly as it is, the screen shows this run's tables or form,
// and the game goes on.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "screen_run.h"
#include "screens/hall_of_fame.h"
#include "screens/setup_screen.h"

namespace fs = std::filesystem;

namespace {

struct KeptCase {
    const char *name;
    const char *file;  // hof.dat or playcfg.dat
    mode_t mode;
    bool as_ordinary_user;  // root reads and writes whatever the mode says
};

void PrintTo(const KeptCase &c, std::ostream *os) { *os << c.name; }

class KeptSave : public ScreenRun, public ::testing::WithParamInterface<KeptCase> {
  protected:
    // The hall of fame after a game won by "Top" with 20000: true when it was
    // shown with Top in row 1 in light red and Enter plays again.
    bool hall_of_fame_goes_on() {
        int result = -1;
        run(
            "Enter\n",
            [] {
                std::strcpy(player_name[0], "Top");
                player_score[0] = 20000;
                winners[0] = 0;
                num_rounds = questions_per_round = 1;
            },
            [&] { result = hall_of_fame(); });
        std::vector<std::string> red = drawn(12);
        return result == 1 && !red.empty() && red[0] == "56,93:Top";
    }
    // The set-up form confirmed with 5 rounds of 9 questions for Bob: true
    // when the game goes on with them.
    bool setup_goes_on() {
        std::string reason = run(
            "type 5 9 Bob\nEnter\ny\n", [] {}, [] { setup_game(); });
        return reason.empty() && num_rounds == 5 && questions_per_round == 9 &&
               std::strcmp(player_name[0], "Bob") == 0;
    }
};

TEST_P(KeptSave, StaysExactlyAsItIs) {
    const KeptCase &c = GetParam();
    fixtures();
    bool hof = std::strcmp(c.file, "hof.dat") == 0;
    std::string old = hof ? std::string("Ann\0\x10\x27\0\0", 8) + std::string(95, '\0')
                          : std::string("2 3 Ann") + std::string(37, ' ');
    write_file(c.file, bytes(old.begin(), old.end()));
    ASSERT_EQ(chmod(c.file, c.mode), 0);
    // The ordinary user owns the file it cannot read, so that it could replace it.
    if (c.as_ordinary_user && geteuid() == 0) {
        ASSERT_EQ(chown(c.file, 65534, 65534), 0);
    }
    fs::permissions(dir_, fs::perms::all);  // the directory itself is writable
    pid_t pid = fork();
    if (pid == 0) {
        if (c.as_ordinary_user && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        _exit((hof ? hall_of_fame_goes_on() : setup_goes_on()) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the game did not go on with this run's " << (hof ? "tables" : "form");
    ASSERT_EQ(chmod(c.file, 0644), 0);
    bytes now = read_file(c.file);
    EXPECT_EQ(std::string(now.begin(), now.end()), old);
    for (const auto &e : fs::directory_iterator(dir_))
        EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
}

INSTANTIATE_TEST_SUITE_P(Files, KeptSave,
                         // Unreadable: write-only for its owner, the player.
                         ::testing::Values(KeptCase{"UnreadableHallOfFame", "hof.dat", 0200, true},
                                           KeptCase{"ReadOnlyHallOfFame", "hof.dat", 0444, false},
                                           KeptCase{"UnreadableSetUp", "playcfg.dat", 0200, true},
                                           KeptCase{"ReadOnlySetUp", "playcfg.dat", 0444, false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
