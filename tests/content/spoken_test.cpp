// Every spoken form that differs from its shown text is said the way the
// table of spoken forms approves: espeak-ng's en-us voice, the game's voice,
// must make exactly the approved phonemes of it. A respelling changed later
// fails here until its new phonemes are checked against the pronunciation
// reference and written into the table.
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "content_util.h"

using namespace content_test;

namespace {

const std::string kData = std::string(QUADREL_SOURCE_DIR) + "/data";
const std::string kTable = std::string(QUADREL_SOURCE_DIR) + "/tests/content/spoken_forms.txt";

struct Approved {
    std::string phonemes;
    int line = 0;
};

// The table: a "say:" line with a spoken form, then an "is:" line with the
// phonemes espeak-ng makes of it; '#' lines are the reference comments.
std::map<std::string, Approved> read_table(std::vector<std::string>& faults) {
    std::map<std::string, Approved> out;
    std::istringstream in(read_text(kTable));
    std::string line, said;
    int at = 0, said_at = 0;
    auto field = [&](const std::string& key, std::string& value) {
        std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line.compare(first, key.size(), key) != 0) return false;
        value = line.substr(first + key.size());
        return true;
    };
    while (std::getline(in, line)) {
        ++at;
        std::string value;
        std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '#') continue;
        if (field("say: ", value)) {
            if (!said.empty())
                faults.push_back("line " + std::to_string(said_at) + ": no is: line");
            said = value;
            said_at = at;
        } else if (field("is: ", value) && !said.empty()) {
            if (!out.emplace(said, Approved{value, said_at}).second)
                faults.push_back("line " + std::to_string(said_at) + ": repeated: " + said);
            said.clear();
        } else {
            faults.push_back("line " + std::to_string(at) + ": not a say: and is: pair: " + line);
        }
    }
    if (!said.empty()) faults.push_back("line " + std::to_string(said_at) + ": no is: line");
    return out;
}

// What espeak-ng says for a text, clause by clause, as `espeak-ng -q -x`
// shows it (clauses joined by one space).
std::string phonemes(const std::string& text) {
    std::string out;
    const void* at = text.c_str();
    while (at != nullptr) {
        const char* clause = espeak_TextToPhonemes(&at, espeakCHARS_AUTO, 0);
        std::string s = clause ? clause : "";
        std::size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
        if (first == std::string::npos) continue;
        if (!out.empty()) out += ' ';
        out += s.substr(first, last - first + 1);
    }
    return out;
}

class Speech : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ready =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) > 0;
        voice = ready && espeak_SetVoiceByName("en-us") == EE_OK;
        // The window synthesizes with phoneme input on ([[...]] in a spoken
        // form), and espeak-ng reads phonemes with the options of the last
        // synthesis: one short text said as the window says it first.
        if (voice) {
            espeak_SetSynthCallback([](short*, int, espeak_EVENT*) { return 1; });
            espeak_Synth(".", 2, 0, POS_CHARACTER, 0, espeakCHARS_AUTO | espeakPHONEMES, nullptr,
                         nullptr);
        }
    }
    static void TearDownTestSuite() {
        if (ready) espeak_Terminate();
    }
    void SetUp() override {
        if (!ready) GTEST_SKIP() << "espeak-ng and its voice data are not installed";
        ASSERT_TRUE(voice) << "espeak-ng has no en-us voice";
    }
    static inline bool ready = false, voice = false;
};

}  // namespace

TEST_F(Speech, EverySpokenFormMakesItsApprovedPhonemes) {
    std::vector<std::string> faults;
    std::map<std::string, Approved> table = read_table(faults);
    for (const std::string& f : faults) ADD_FAILURE() << "spoken_forms.txt: " << f;
    std::set<std::string> used;
    auto list = qdb::parse_questions(read_text(kData + "/questions.txt"), "questions.txt");
    ASSERT_FALSE(list.empty());
    for (const qdb::Question& q : list)
        for (int f = 0; f < 5; ++f) {
            const std::string& said = q.spoken[f];
            if (said == q.shown[f]) continue;
            used.insert(said);
            std::string got = phonemes(said);
            auto it = table.find(said);
            if (it == table.end()) {
                ADD_FAILURE() << "questions.txt:" << q.line << ": '" << said
                              << "' is not in spoken_forms.txt; check its phonemes against the"
                              << " reference and add\nsay: " << said << "\n  is: " << got;
            } else {
                EXPECT_EQ(got, it->second.phonemes)
                    << "questions.txt:" << q.line << ": '" << said
                    << "' (spoken_forms.txt:" << it->second.line
                    << ") is said differently from its approved phonemes"
                    << " by espeak-ng " << espeak_Info(nullptr)
                    << " (the table holds what Debian 12's 1.51 says)";
            }
        }
    for (const auto& [said, approved] : table)
        EXPECT_TRUE(used.count(said)) << "spoken_forms.txt:" << approved.line << ": '" << said
                                      << "' is no spoken form of any question: remove it";
}

// The phonemes do not depend on what was said before: the same text gives
// the same phonemes however often it is said and whatever came first.
TEST_F(Speech, PhonemesDoNotDependOnWhatCameBefore) {
    const std::string first = phonemes("Yohanness Kepler");
    phonemes("What is the S. I. unit of force? Three, four; five.");
    EXPECT_EQ(phonemes("Yohanness Kepler"), first);
    EXPECT_NE(first, "");
}

// A name given as its phonemes ("Blaise [[pa#sk'A:l]]") is said exactly as
// written, every word of it with one primary stress: espeak-ng drops or
// changes what it cannot read (a stress with no vowel after it, an unknown
// code) and stresses a word given without one by its own rules. It writes
// each stress mark before its syllable's vowel, so a mark written before the
// syllable's first consonant (hat'SEpsu:t, where tS would be the one sound of
// "ch") is the same stress: the sounds and the marks are compared apart.
TEST_F(Speech, PhonemesGivenInASpokenFormAreSaidAsWritten) {
    auto sounds = [](std::string s) {
        s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\'' || c == ','; }),
                s.end());
        return s;
    };
    auto marks = [](const std::string& s) {
        std::string out;
        for (char c : s)
            if (c == '\'' || c == ',' || c == ' ') out += c;
        return out;
    };
    auto list = qdb::parse_questions(read_text(kData + "/questions.txt"), "questions.txt");
    ASSERT_FALSE(list.empty());
    int given = 0;
    for (const qdb::Question& q : list)
        for (int f = 0; f < 5; ++f) {
            const std::string& said = q.spoken[f];
            for (std::size_t at = said.find("[["); at != std::string::npos;
                 at = said.find("[[", at + 2)) {
                std::size_t end = said.find("]]", at);
                ASSERT_NE(end, std::string::npos)
                    << "questions.txt:" << q.line << ": '[[' without ']]' in '" << said << "'";
                std::string written = said.substr(at + 2, end - at - 2);
                ++given;
                std::string got = phonemes(said.substr(at, end + 2 - at));
                EXPECT_TRUE(sounds(got) == sounds(written) && marks(got) == marks(written))
                    << "questions.txt:" << q.line << ": espeak-ng says the phonemes [[" << written
                    << "]] as " << got;
                std::istringstream words(written);
                std::string word;
                while (words >> word)
                    EXPECT_EQ(std::count(word.begin(), word.end(), '\''), 1)
                        << "questions.txt:" << q.line << ": '" << word << "' in [[" << written
                        << "]] needs one primary stress";
            }
        }
    EXPECT_GT(given, 0) << "no spoken form gives phonemes: this test checks nothing";
}
