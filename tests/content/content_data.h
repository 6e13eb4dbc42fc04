// The committed content as the tests that hold it to its rules read it:
// where it is, its parsed sources, and the word tests they share.
#pragma once
#include <cctype>
#include <string>
#include <vector>

#include "content_util.h"

namespace content_test {

inline const std::string kData = std::string(QUADREL_SOURCE_DIR) + "/data";

inline std::string data_path(const std::string& name) { return kData + "/" + name; }

// Why the question tests cannot run yet, or "" when they can.
inline std::string questions_missing() {
    std::optional<std::string> text;
    if (auto b = qdb::read_file(data_path("questions.txt")))
        text = std::string(b->begin(), b->end());
    if (!text) return "data/questions.txt is not there yet";
    try {
        auto q = qdb::parse_questions(*text, "questions.txt");
        if (q.size() != static_cast<std::size_t>(qdb::kQuestionCount))
            return "data/questions.txt holds " + std::to_string(q.size()) + " of the " +
                   std::to_string(qdb::kQuestionCount) + " questions";
    } catch (const std::exception&) {
        return "";  // a broken source is a failure, not a skip
    }
    return "";
}

inline std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline std::vector<qdb::Puzzle> phrases() {
    return qdb::parse_phrases(read_text(data_path("phrases.txt")), "phrases.txt");
}

inline std::vector<qdb::Question> questions() {
    return qdb::parse_questions(read_text(data_path("questions.txt")), "questions.txt");
}

// Whether text holds word as a whole word (no letter or digit either side).
inline bool names_word(const std::string& text, const std::string& word) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        bool starts = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
        std::size_t end = at + word.size();
        bool ends = end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace content_test
