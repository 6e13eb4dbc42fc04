// Moodle's Aiken format: a question on its own line (we also join a question
// written over several lines), its choices one a line, each a capital letter
// with '.' or ')' and a space before its text, then "ANSWER: X" naming the
// right one. Blank lines between questions are optional.
//
//     Which planet is closest to the Sun?
//     A. Venus
//     B) Mercury
//     C. Mars
//     D. Earth
//     ANSWER: B
#include <cctype>
#include <optional>

#include "formats.h"

namespace qdb {

namespace {

using formats::trim;

// A choice line: its letter and text.
std::optional<std::pair<char, std::string_view>> choice(std::string_view line) {
    line = trim(line);
    if (line.size() < 3 || line[0] < 'A' || line[0] > 'Z' || (line[1] != '.' && line[1] != ')') ||
        (line[2] != ' ' && line[2] != '\t'))
        return std::nullopt;
    return std::make_pair(line[0], trim(line.substr(3)));
}

// The text after "ANSWER:" on an answer line.
std::optional<std::string_view> answer_line(std::string_view line) {
    line = trim(line);
    if (line.substr(0, 7) != "ANSWER:") return std::nullopt;
    return trim(line.substr(7));
}

using Choices = std::vector<std::pair<char, std::string>>;

// The question's right and wrong answers, as its ANSWER: line names them;
// why not, or empty.
std::string take_answer(std::string_view answer, const Choices& choices, formats::Found& q) {
    if (q.line == 0 || choices.empty())
        return "an ANSWER: line with no question and choices above it";
    if (answer.size() != 1 || answer.front() < 'A' || answer.front() > 'Z')
        return "ANSWER: " + quoted(answer) +
               " does not name one choice by its capital letter; the game needs one right "
               "answer";
    for (const auto& [letter, text] : choices)
        (letter == answer.front() ? q.right : q.wrong).push_back(text);
    if (q.right.empty())
        return "ANSWER: " + std::string(answer) + " names no choice of the question";
    return "";
}

}  // namespace

namespace formats {

bool looks_aiken(std::string_view text) {
    bool choices = false;
    for (std::string_view line : text_lines(text)) {
        if (choice(line)) choices = true;
        std::optional<std::string_view> a = answer_line(line);
        if (choices && a && !a->empty() && std::isalpha(static_cast<unsigned char>(a->front())))
            return true;
    }
    return false;
}

}  // namespace formats

ImportResult import_aiken(std::string_view text, const std::string& file) {
    std::vector<formats::Found> found;
    std::vector<std::string> errors;
    formats::Found q;
    Choices choices;
    bool broken = false;  // a fault in this question already reported
    int line_no = 0;
    auto reset = [&] {
        q = formats::Found();
        choices.clear();
        broken = false;
    };
    for (std::string_view line : formats::text_lines(text)) {
        ++line_no;
        if (trim(line).empty()) continue;
        std::string at = formats::at(file, line_no);
        if (std::optional<std::string_view> a = answer_line(line)) {
            if (!broken) {
                std::string why = take_answer(*a, choices, q);
                if (why.empty())
                    found.push_back(q);
                else
                    errors.push_back(at + why);
            }
            reset();
            continue;
        }
        if (broken) continue;
        if (auto c = choice(line)) {
            if (q.line == 0) {
                errors.push_back(at + "a choice with no question above it");
                broken = true;
                continue;
            }
            for (const auto& prev : choices) {
                if (prev.first == c->first) {
                    errors.push_back(at + "a second choice " + std::string(1, c->first));
                    broken = true;
                }
            }
            choices.emplace_back(c->first, std::string(c->second));
            continue;
        }
        if (!choices.empty()) {
            errors.push_back(at + quoted(trim(line)) +
                             " is neither a choice ('A. text' or 'A) text') nor the ANSWER: line");
            broken = true;
            continue;
        }
        // The question, on one line or more.
        if (q.line == 0) q.line = line_no;
        if (!q.question.empty()) q.question += ' ';
        q.question += trim(line);
    }
    if (q.line != 0 && !broken)
        errors.push_back(formats::at(file, q.line) + "the question has no ANSWER: line");
    return formats::import_found(found, file, "Aiken", std::move(errors), {});
}

}  // namespace qdb
