// Two games finishing together in one folder: the one that reads hof.dat
// while the other is between its read and its write waits for that write,
// so both keep their winners, and its tables on screen show the other
// game's winner too.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "screen_run.h"
#include "screens/hall_of_fame.h"

namespace {

class SharedHallOfFame : public ScreenRun {
  protected:
    // hof.dat with the given high scores (the points table left empty).
    static bytes hall_with(const std::vector<player> &rows) {
        hof_table tables[2];
        std::memset(tables, 0, sizeof tables);
        std::memset(tables[0].mark, -1, sizeof tables[0].mark);
        std::memset(tables[1].mark, -1, sizeof tables[1].mark);
        for (const player &p : rows) hof_insert(tables[0], p.name, p.score);
        uint8_t out[HOF_MAX_BYTES];
        size_t n = hof_encode(tables, out);
        return bytes(out, out + n);
    }
    // The high scores in hof.dat, best first, as "name score".
    std::vector<std::string> high_scores() {
        hof_table tables[2];
        EXPECT_TRUE(hof_load(tables));
        std::vector<std::string> rows;
        for (const hof_entry &e : tables[0].row)
            if (e.name[0]) rows.push_back(std::string(e.name) + " " + std::to_string(e.value));
        return rows;
    }
};

TEST_F(SharedHallOfFame, AGameFinishingBesideAnotherKeepsBothWinners) {
    fixtures();
    write_file("hof.dat", hall_with({{"Old", 5000}}));
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(held[1]);
        char go;
        if (read(held[0], &go, 1) != 1) _exit(2);
        // This game: won by "Us" with 20000; true when its tables showed the
        // other game's "Them" on top and "Us" in light red below.
        std::vector<std::string> red, white;
        run(
            "Enter\n",
            [] {
                std::strcpy(player_name[0], "Us");
                player_score[0] = 20000;
                winners[0] = 0;
                num_rounds = questions_per_round = 1;
            },
            [] { hall_of_fame(); });
        red = drawn(12);
        white = drawn(15);
        auto shows = [](const std::vector<std::string> &texts, const char *text) {
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        };
        _exit(shows(white, "56,93:Them") && shows(red, "56,117:Us") ? 0 : 1);
    }
    // The other game has read hof.dat and not yet written its winner.
    plat_hold_file("hof.dat");
    ASSERT_EQ(write(held[1], "x", 1), 1);
    close(held[0]);
    close(held[1]);
    // This game must wait: it has not finished two seconds on.
    int status = 0;
    bool ended = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!ended && std::chrono::steady_clock::now() < until) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(ended) << "the game did not wait for the other one's write";
    // The other game writes what it read with its winner, and lets go.
    write_file("hof.dat", hall_with({{"Old", 5000}, {"Them", 30000}}));
    plat_release_file("hof.dat");
    if (!ended) waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the tables on screen were not the shared ones";
    EXPECT_EQ(high_scores(), (std::vector<std::string>{"Them 30000", "Us 20000", "Old 5000"}));
    for (const auto &e : std::filesystem::directory_iterator(dir_))
        EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
}

// Four games finishing at once, again and again: every winner is kept.
TEST_F(SharedHallOfFame, FourGamesFinishingTogetherAllKeepTheirWinners) {
    fixtures();
    for (int trial = 0; trial < 4; trial++) {
        SCOPED_TRACE(trial);
        std::filesystem::remove("hof.dat");
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        std::vector<pid_t> games;
        for (int g = 0; g < 4; g++) {
            pid_t pid = fork();
            if (pid == 0) {
                close(start[1]);
                char go;
                if (read(start[0], &go, 1) != 0) _exit(2);  // all start as the pipe closes
                run(
                    "Enter\n",
                    [g] {
                        player_name[0][0] = char('A' + g);
                        player_name[0][1] = 0;
                        player_score[0] = 1000 * (g + 1);
                        winners[0] = 0;
                        num_rounds = questions_per_round = 1;
                    },
                    [] { hall_of_fame(); });
                _exit(0);
            }
            games.push_back(pid);
        }
        close(start[0]);
        close(start[1]);
        for (pid_t pid : games) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(high_scores(),
                  (std::vector<std::string>{"D 4000", "C 3000", "B 2000", "A 1000"}));
    }
}

}  // namespace
