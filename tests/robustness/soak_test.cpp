// Soak: whole games with the real data and random but reproducible key
// streams. Each game must end cleanly (no crash, no hang, no sanitizer
// report) and a seed plus a script must replay it exactly: the same trace,
// the same last screen and the same files written.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "robust_util.h"

namespace {

using namespace robust;

// Flattens one event's fields into a single text, so that two events compare in one step and a
// mismatch prints readably. Strings are quoted, which keeps the text "1" apart from the number 1.
std::string event_line(const trace_event &e) {
    std::string s;
    for (const auto &[k, v] : e.fields) {
        s += k + "=";
        if (v.kind == trace_value::STRING)
            s += "\"" + v.s + "\"";
        else if (v.kind == trace_value::BOOL)
            s += v.b ? "true" : "false";
        else
            s += std::to_string(v.n);
        s += " ";
    }
    return s;
}

// One game, settled in full before it runs. play() takes all that varies from here, so the same
// value can be run twice.
struct soak_game {
    uint32_t game_seed;
    bool speech;
    std::string script;
    std::string what;  // the set-up, for messages
};

// Draws the whole game from one generator, so the order of the draws matters: one added or removed
// here changes everything after it, down to the keys. In the expression that builds the script
// only random_keys() draws, so the order in which its operands are evaluated makes no difference.
soak_game make_game(uint64_t seed) {
    rng r(seed);
    soak_game g;
    int rounds = r.range(1, 3), questions = r.range(1, 3), players = r.range(1, 4);
    std::vector<std::string> names;
    for (int p = 0; p < players; p++) {
        std::string n(1, static_cast<char>('A' + r.below(26)));
        // The capital is already there, so a name has 1 to 10 characters and is never empty.
        int len = r.range(0, 9);
        for (int k = 0; k < len; k++)
            n += r.chance(10) ? '7' : static_cast<char>('a' + r.below(26));
        names.push_back(n);
    }
    g.game_seed = r.below(65535);
    g.speech = r.chance(50);
    g.script = "Space\nwait 3000\n" + form_script(rounds, questions, names) + random_keys(r, 600);
    g.what = std::to_string(rounds) + " rounds, " + std::to_string(questions) + " questions, " +
             std::to_string(players) + " players, game seed " + std::to_string(g.game_seed) +
             (g.speech ? ", speech" : "");
    return g;
}

headless_result play(const soak_game &g) {
    headless_options o;
    o.seed = g.game_seed;
    o.speech = g.speech;
    o.script = g.script;
    // 1200000 ms is 20 minutes on the game's clock, while timeout_s counts real seconds and
    // catches a hang.
    o.max_ms = 1200000;
    o.timeout_s = 60;
    for (const auto &n : data_file_names()) o.copy.push_back(quadrel_source_dir() + "/data/" + n);
    return run_headless(o);
}

class Soak : public ::testing::TestWithParam<int> {};

TEST_P(Soak, WholeGameEndsCleanlyAndReplaysExactly) {
    if (!have_real_data()) GTEST_SKIP() << "no real data in data/";
    soak_game g = make_game(static_cast<uint64_t>(GetParam()));
    SCOPED_TRACE("soak seed " + std::to_string(GetParam()) + ": " + g.what);
    headless_result a = play(g);
    std::string fault = run_fault(a);
    if (!fault.empty()) {
        // These repeat what play() sets. If max_ms changes there, change it here too, or the
        // printed command runs a different game.
        std::vector<std::string> args = {"--seed", std::to_string(g.game_seed), "--max-ms",
                                         "1200000"};
        if (g.speech) args.push_back("--speech");
        ADD_FAILURE() << fault << "\nreproduce: "
                      << keep_case("soak-" + std::to_string(GetParam()), real_data(), g.script,
                                   args);
        return;
    }
    // How far the game got, for whoever reads the log.
    std::cout << "[ soak     ] seed " << GetParam() << ": " << g.what << "; boards "
              << a.texts("Setting up game board #").size() / 2 << ", questions "
              << a.texts("Is the above answer correct (Y/N)?").size() / 2 << ", bonus round "
              << (a.has_text("Congratulations.") ? "yes" : "no") << ", hall of fame "
              << (a.has_text("Quadrelle(tm) Hall of Fame") ? "yes" : "no") << ", end "
              << (a.end_reason().empty() ? "exit" : a.end_reason()) << " at " << a.trace.back().t
              << " ms\n";
    // The form was filled in, so a game started.
    EXPECT_TRUE(a.has_text("Setting up game board #"));

    headless_result b = play(g);
    ASSERT_EQ(run_fault(b), "");
    // Equal lengths come first, since the loop below indexes both traces up to a's size.
    ASSERT_EQ(a.trace.size(), b.trace.size());
    // ASSERT stops at the first event that differs, which is where the two runs parted.
    for (size_t i = 0; i < a.trace.size(); i++)
        ASSERT_EQ(event_line(a.trace[i]), event_line(b.trace[i])) << "trace event " << i;
    EXPECT_EQ(a.screen.pixels, b.screen.pixels);
    EXPECT_EQ(a.screen.palette_value, b.screen.palette_value);
    // The flag from file() is compared too, so equal contents cannot hide a difference in it.
    for (const char *f : {"playcfg.dat", "hof.dat"}) {
        bool fa = false, fb = false;
        EXPECT_EQ(a.file(f, &fa), b.file(f, &fb)) << f;
        EXPECT_EQ(fa, fb) << f;
    }
}

// Range leaves out its end, so the seeds are 1 to 12.
INSTANTIATE_TEST_SUITE_P(Seeds, Soak, ::testing::Range(1, 13));

}  // namespace
