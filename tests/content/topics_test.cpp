// The questions' topics and forms: no topic crowds a category, no way of
// asking fills more than a third of one, and no question gives a phrase away
// by the other names it goes by.
#include <algorithm>
#include <map>
#include <set>

#include "content_data.h"

using namespace content_test;

namespace {

// Broad topics that a category is mostly about, with the share of the
// category each may take; every other topic takes at most 4 questions of a
// category.
struct BroadTopic {
    const char* category;
    const char* topic;
    int parts;  // at most 1/parts of the category's questions
    const char* why;
};
const BroadTopic kBroadTopics[] = {
    {"MYTHOLOGY", "greek myth", 3,
     "the myths most players know; the rest of the world's myths share the other two thirds"},
    {"MUSIC", "composers", 5,
     "classical music is half of what music means to many players; a fifth keeps room for "
     "the rest"},
    {"MUSIC", "instruments", 5, "what music is played on; a fifth, one question per instrument"},
};

const BroadTopic* broad_topic(const std::string& category, const std::string& topic) {
    for (const BroadTopic& b : kBroadTopics)
        if (category == b.category && topic == b.topic) return &b;
    return nullptr;
}

}  // namespace

TEST(Content, NoTopicCrowdsACategory) {
    if (!questions_missing().empty()) GTEST_SKIP() << questions_missing();
    std::map<std::string, int> size;
    std::map<std::pair<std::string, std::string>, std::vector<int>> seen;
    for (const qdb::Question& q : questions()) {
        EXPECT_FALSE(q.topic.empty()) << "questions.txt:" << q.line << ": no topic";
        ++size[q.category];
        seen[{q.category, q.topic}].push_back(q.line);
    }
    for (const auto& [key, lines] : seen) {
        const BroadTopic* broad = broad_topic(key.first, key.second);
        int limit = broad ? size[key.first] / broad->parts : 4;
        EXPECT_LE(static_cast<int>(lines.size()), limit)
            << key.first << " has " << lines.size() << " questions on " << key.second
            << " (at most " << limit
            << (broad ? std::string(", a broad topic: ") + broad->why : std::string())
            << "), first at questions.txt:" << lines[0];
    }
    for (const BroadTopic& b : kBroadTopics)
        EXPECT_TRUE(seen.count({b.category, b.topic}))
            << b.category << " has no questions on the broad topic " << b.topic;
    // One topic is one name: no two names of a category that differ only by
    // a plural s ("composer", "composers").
    for (const auto& [key, lines] : seen)
        EXPECT_FALSE(seen.count({key.first, key.second + "s"}))
            << key.first << " has both " << key.second << " and " << key.second << "s";
}

namespace {

// A question's form: its question word and the word after it, wherever the
// question begins ("In cricket, how many balls ...?" is "how many"); "Feta
// cheese comes from which country?" is "which country".
std::string question_form(const std::string& question) {
    static const std::set<std::string> asking = {"who",   "whom", "whose", "what", "which",
                                                 "where", "when", "why",   "how"};
    std::vector<std::string> words;
    std::string word;
    for (char c : lower(question) + " ") {
        if ((c >= 'a' && c <= 'z') || c == '\'') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (asking.count(words[i])) return words[i] + " " + words[i + 1];
    return words.size() >= 2 ? words[0] + " " + words[1] : question;
}

}  // namespace

TEST(Content, QuestionFormsVary) {
    EXPECT_EQ(question_form("In cricket, how many balls are bowled in an over?"), "how many");
    EXPECT_EQ(question_form("Who wrote the novel War and Peace?"), "who wrote");
    EXPECT_EQ(question_form("Feta cheese comes from which country?"), "which country");
    if (!questions_missing().empty()) GTEST_SKIP() << questions_missing();
    std::map<std::string, int> size;
    std::map<std::pair<std::string, std::string>, std::vector<int>> seen;
    for (const qdb::Question& q : questions()) {
        ++size[q.category];
        seen[{q.category, question_form(q.shown[0])}].push_back(q.line);
    }
    // No form over a third of its category.
    for (const auto& [key, lines] : seen)
        EXPECT_LE(static_cast<int>(lines.size()) * 3, size[key.first])
            << key.first << " asks " << lines.size() << " of its " << size[key.first]
            << " questions as \"" << key.second << " ...?\", first at questions.txt:" << lines[0];
}

namespace {

// The words that give a phrase away besides the phrase itself: its names and
// what names it plainly ("Beethoven" for "ludwig van beethoven"). Every phrase
// of phrases.txt has its row, most of them empty; a word ending in '*' stands
// for any word it begins ("olympic*": Olympics, Olympic).
const std::map<std::string, std::vector<std::string>> kGiveaways = {
    {"too many cooks spoil the broth", {"broth"}},
    {"piece of cake", {}},
    {"spill the beans", {}},
    {"fish and chips", {}},
    {"apple pie", {}},
    {"salt and pepper", {}},
    {"rolling pin", {}},
    {"survival of the fittest", {"fittest"}},
    {"theory of relativity", {"relativity"}},
    {"photosynthesis", {"photosynthe*", "make their food"}},
    {"periodic table", {"periodic", "table of elements"}},
    {"galileo galilei", {"galileo", "galilei"}},
    {"nikola tesla", {"tesla"}},
    {"astronomy", {"astronom*"}},
    {"solar eclipse", {"eclipse*"}},
    {"buster keaton", {"keaton"}},
    {"hollywood", {"bollywood"}},
    {"lights camera action", {}},
    {"silent movie", {"silent film*", "silent movies"}},
    {"special effects", {"special effect"}},
    {"nosferatu", {}},
    {"box office", {}},
    {"olympic games", {"olympic*"}},
    {"tour de france", {"cycle race", "yellow jersey"}},
    {"hole in one", {}},
    {"hat trick", {}},
    {"level playing field", {}},
    {"the ball is in your court", {}},
    {"marathon", {"marathon*", "42.195 kilometres"}},
    {"pride and prejudice", {"prejudice", "darcy", "bennet"}},
    {"treasure island", {"long john silver", "jim hawkins", "pirate map"}},
    {"a tale of two cities", {"two cities", "sydney carton"}},
    {"the time machine", {"time machine*"}},
    {"sherlock holmes", {"sherlock", "holmes", "baker street", "221b", "conan doyle"}},
    {"william shakespeare", {"shakespeare*"}},
    {"to be or not to be", {"hamlet"}},
    {"once upon a time", {}},
    {"ludwig van beethoven", {"beethoven*"}},
    {"franz schubert", {"schubert*"}},
    {"the four seasons", {"four seasons", "times of the year", "vivaldi"}},
    {"moonlight sonata", {"moonlight"}},
    {"swan lake", {}},
    {"grand piano", {}},
    {"music to my ears", {}},
    {"garden of eden", {"eden", "adam and eve"}},
    {"good samaritan", {"samaritan*"}},
    {"golden rule", {}},
    {"sermon on the mount", {"sermon*"}},
    {"diwali", {"festival of lights"}},
    {"christmas eve", {}},
    {"pilgrimage", {"pilgrim*"}},
    {"hide and seek", {}},
    {"snakes and ladders", {"ladders"}},
    {"jigsaw puzzle", {"jigsaw*"}},
    {"checkmate", {}},
    {"roller coaster", {"rollercoaster*"}},
    {"back to square one", {}},
    {"all work and no play", {}},
    {"mount olympus", {"olympus"}},
    {"trojan horse", {"trojan*", "wooden horse"}},
    {"golden fleece", {"fleece", "argonaut*"}},
    {"hercules", {"heracles", "labours"}},
    {"medusa", {"gorgon*"}},
    {"minotaur", {"labyrinth", "bull-headed"}},
    {"atlantis", {}},
    {"rocky mountains", {"rockies"}},
    {"great barrier reef", {"barrier reef"}},
    {"grand canyon", {"canyon"}},
    {"mount kilimanjaro", {"kilimanjaro"}},
    {"cape of good hope", {"good hope"}},
    {"strait of gibraltar", {"gibraltar"}},
    {"equator", {}},
    {"fall of the berlin wall", {"berlin wall"}},
    {"battle of hastings", {"hastings", "william the conqueror"}},
    {"boston tea party", {"tea party"}},
    {"julius caesar", {"caesar"}},
    {"joan of arc", {"maid of orleans"}},
    {"machu picchu", {"picchu"}},
    {"all roads lead to rome", {}},
    {"giant panda", {"panda*"}},
    {"polar bear", {}},
    {"snow leopard", {}},
    {"northern lights", {"aurora*"}},
    {"venus flytrap", {"flytrap*"}},
    {"rainforest", {"rain forest*"}},
    {"busy as a bee", {}},
    {"remote control", {}},
    {"soap opera", {"soap", "soaps"}},
    {"prime time", {}},
    {"game show", {"quiz show*"}},
    {"couch potato", {}},
    {"stay tuned", {}},
    {"commercial break", {"commercials"}},
    {"mona lisa", {"gioconda"}},
    {"paul cezanne", {"cezanne"}},
    {"edward hopper", {"hopper", "nighthawks"}},
    {"the last supper", {"last supper"}},
    {"venus de milo", {"milo", "melos", "birth of venus"}},
    {"impressionism", {"impressionis*"}},
    {"national gallery", {}},
};

// Whether text holds word as a whole word; a word ending in '*' as the
// beginning of one.
bool holds_word(const std::string& text, const std::string& word) {
    if (word.back() != '*') return names_word(text, word);
    std::string stem = word.substr(0, word.size() - 1);
    for (std::size_t at = text.find(stem); at != std::string::npos; at = text.find(stem, at + 1))
        if (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]))) return true;
    return false;
}

}  // namespace

TEST(Content, NoQuestionGivesAPhraseAway) {
    std::set<std::string> listed;
    for (const qdb::Puzzle& p : phrases()) {
        EXPECT_TRUE(kGiveaways.count(p.text)) << "phrases.txt:" << p.line << ": '" << p.text
                                              << "' has no row of the words that give it away";
        listed.insert(p.text);
    }
    for (const auto& [phrase, words] : kGiveaways)
        EXPECT_TRUE(listed.count(phrase)) << "'" << phrase << "' is no phrase of phrases.txt";
    if (!questions_missing().empty()) GTEST_SKIP() << questions_missing();
    for (const qdb::Question& q : questions())
        for (int f = 0; f < 5; ++f)
            for (const std::string& text : std::set<std::string>{q.shown[f], q.spoken[f]})
                for (const auto& [phrase, words] : kGiveaways)
                    for (const std::string& w : words)
                        EXPECT_FALSE(holds_word(lower(text), w))
                            << "questions.txt:" << q.line << ": '" << text << "' gives away the "
                            << "phrase '" << phrase << "' by '" << w << "'";
}
