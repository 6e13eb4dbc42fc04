// Runs one screen of the game in-process on the headless backend: a fresh
// directory with the fixture data files, the machine started as the game
// starts it, a key script, and the trace of what was drawn and spoken.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "services/startup.h"
#include "state/game_state.h"
#include "support/fixtures.h"
#include "support/headless_run.h"
#include "support/in_process.h"

// A player of the game being screened: name and score.
struct player {
    const char *name;
    int32_t score;
};

// Seats the players (in player order) with their scores.
inline void seat_players(const std::vector<player> &players) {
    last_player = uint8_t(players.size() - 1);
    for (size_t p = 0; p < players.size(); p++) {
        std::strcpy(player_name[p], players[p].name);
        player_score[p] = players[p].score;
    }
}

class ScreenRun : public ScriptRunTest {
  protected:
    // The data files: by default one board picture ("picture ab") and one
    // phrase ("fill aa"), so the bonus round's puzzles are known in advance.
    void fixtures(int pictures = 2, int phrases = 1) {
        FixtureOptions o;
        o.picture_entries = pictures;
        o.fillin_entries = phrases;
        write_fixtures(dir_.string(), o);
    }

    // Runs body with the given key script, the voice present and on. The
    // game state is reset first; prepare() sets it before the body runs.
    // Returns the end reason ("" when body returned by itself).
    std::string run(const std::string &script, const std::function<void()> &prepare,
                    const std::function<void()> &body, uint32_t seed = 1) {
        return run_piece(
            script, {"--speech", "--seed", std::to_string(seed)},
            [&] {
                init_program();
                prepare();
            },
            body);
    }
};
