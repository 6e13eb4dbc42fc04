// Moodle's GIFT format, its multiple-choice questions: an optional title
// between "::", the question, and its answers in braces, '=' before the
// right one and '~' before each wrong one (a '#' starts an answer's feedback;
// "~%50%" gives a part of the marks, which makes it a right answer). Answers
// in the middle of the text are a missing word, shown as "___". Questions
// are separated by blank lines (so no blank line inside one); lines starting with "//" are
// comments;
// "\~ \= \# \{ \} \:" are the characters themselves, "\n" a line break.
// "$CATEGORY: a/b/c" files the questions after it under c when c is one of
// the game's categories. True/false, short answer, numerical, matching,
// essay and description questions are listed with their line and skipped.
//
//     ::Planets:: Which planet is closest to the Sun? {
//         =Mercury
//         ~Venus ~Mars ~Earth#It is the third.
//     }
#include <cctype>
#include <cstdlib>

#include "formats.h"

namespace qdb {

namespace {

using formats::trim;

constexpr std::string_view kSpecial = "~=#{}:\\";

// The index of the first c at or after from that no backslash escapes.
std::size_t find_plain(std::string_view s, char c, std::size_t from = 0) {
    for (std::size_t i = from; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (s[i] == c) return i;
    }
    return std::string_view::npos;
}

std::size_t find_plain(std::string_view s, std::string_view what) {
    for (std::size_t i = 0; i + what.size() <= s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (s.substr(i, what.size()) == what) return i;
    }
    return std::string_view::npos;
}

// A text with its escapes undone; line breaks (written or "\n") stay line
// breaks, which the import makes spaces.
std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[i + 1];
            if (kSpecial.find(n) != std::string_view::npos) {
                out += n;
                ++i;
                continue;
            }
            if (n == 'n') {
                out += '\n';
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return std::string(trim(out));
}

// Text marked [html] without its tags and with its character references.
std::string question_text(std::string_view s) {
    s = trim(s);
    bool html = false;
    for (std::string_view f : {"[html]", "[moodle]", "[plain]", "[markdown]"}) {
        if (s.substr(0, f.size()) == f) {
            html = f == "[html]";
            s = trim(s.substr(f.size()));
        }
    }
    std::string t = unescape(s);
    if (!html) return t;
    std::string plain;
    bool tag = false;
    for (char c : t) {
        if (c == '<') tag = true;
        if (!tag) plain += c;
        if (c == '>') tag = false;
    }
    return decode_html_entities(plain);
}

// One question (its lines without comments, joined) into found, skipped or
// errors.
void read_question(std::string_view text, int line, const std::string& category,
                   const std::string& file, std::vector<formats::Found>& found,
                   std::vector<std::string>& skipped, std::vector<std::string>& errors) {
    std::string at = formats::at(file, line);
    text = trim(text);
    if (text.substr(0, 2) == "::") {
        std::size_t end = find_plain(text.substr(2), "::");
        if (end == std::string_view::npos) {
            errors.push_back(at + "the title's \"::\" is not closed");
            return;
        }
        text = trim(text.substr(end + 4));
    }
    std::size_t open = find_plain(text, '{');
    if (open == std::string_view::npos) {
        skipped.push_back(at + "a description (no answers in braces), skipped");
        return;
    }
    std::size_t close = find_plain(text, '}', open + 1);
    if (close == std::string_view::npos || find_plain(text, '{', open + 1) < close) {
        errors.push_back(at + "the answers' '{' is not closed with '}'");
        return;
    }
    std::string_view before = text.substr(0, open), after = trim(text.substr(close + 1));
    std::string_view inner = text.substr(open + 1, close - open - 1);
    if (std::size_t general = find_plain(inner, "####"); general != std::string_view::npos)
        inner = inner.substr(0, general);
    inner = trim(inner);

    std::string_view bare = trim(inner.substr(0, find_plain(inner, '#')));
    auto skip = [&](const char* kind) { skipped.push_back(at + kind + " question, skipped"); };
    if (inner.empty()) return skip("an essay");
    if (inner.front() == '#') return skip("a numerical");
    if (bare == "T" || bare == "F" || bare == "TRUE" || bare == "FALSE")
        return skip("a true/false");

    // The answers: each from an unescaped '=' or '~' to the next.
    struct Answer {
        bool right;
        std::string_view text;
    };
    std::vector<Answer> answers;
    std::size_t i = 0;
    while (i < inner.size() && std::isspace(static_cast<unsigned char>(inner[i]))) ++i;
    if (i < inner.size() && inner[i] != '=' && inner[i] != '~') {
        errors.push_back(at +
                         "text before the first answer in the braces (each answer starts "
                         "with = or ~)");
        return;
    }
    bool wrong_seen = false;
    while (i < inner.size()) {
        std::size_t next = i + 1;
        while (next < inner.size() && inner[next] != '=' && inner[next] != '~') {
            if (inner[next] == '\\') ++next;
            ++next;
        }
        if (next > inner.size()) next = inner.size();
        answers.push_back({inner[i] == '=', inner.substr(i + 1, next - i - 1)});
        wrong_seen = wrong_seen || inner[i] == '~';
        i = next;
    }
    for (const Answer& a : answers)
        if (a.right && find_plain(a.text, "->") != std::string_view::npos)
            return skip("a matching");
    if (!wrong_seen) return skip("a short-answer");

    formats::Found q;
    q.line = line;
    q.category = category;
    q.question = question_text(before);
    if (!after.empty()) q.question += " ___ " + question_text(after);
    for (const Answer& a : answers) {
        std::string_view t = trim(a.text.substr(0, find_plain(a.text, '#')));
        bool right = a.right;
        if (!t.empty() && t.front() == '%') {
            std::size_t end = t.find('%', 1);
            if (end == std::string_view::npos) {
                errors.push_back(at + "an answer's mark %...% is not closed");
                return;
            }
            std::string weight(t.substr(1, end - 1));
            right = std::strtod(weight.c_str(), nullptr) > 0;
            t = trim(t.substr(end + 1));
        }
        (right ? q.right : q.wrong).push_back(unescape(t));
    }
    found.push_back(q);
}

}  // namespace

namespace formats {

bool looks_gift(std::string_view text) {
    // A title, a category command, or an answer block: a '{' whose next
    // character (past spaces and line ends) starts an answer, closes it, or
    // is a true/false answer.
    std::string body;
    for (std::string_view line : text_lines(text)) {
        std::string_view t = trim(line);
        if (t.substr(0, 2) == "::" || t.substr(0, 10) == "$CATEGORY:") return true;
        if (t.substr(0, 2) != "//") body += std::string(line) + "\n";
    }
    for (std::size_t open = find_plain(body, '{'); open != std::string::npos;
         open = find_plain(body, '{', open + 1)) {
        std::string_view inner = trim(std::string_view(body).substr(open + 1));
        if (!inner.empty() && (inner[0] == '=' || inner[0] == '~' || inner[0] == '}')) return true;
        std::string_view word = inner.substr(0, inner.find_first_of("}#"));
        if (word.size() < inner.size() &&
            (word == "T" || word == "F" || word == "TRUE" || word == "FALSE"))
            return true;
    }
    return false;
}

}  // namespace formats

ImportResult import_gift(std::string_view text, const std::string& file) {
    std::vector<formats::Found> found;
    std::vector<std::string> skipped, errors;
    std::string category;
    std::string question;
    int start = 0, line_no = 0;
    auto flush = [&] {
        if (start != 0) read_question(question, start, category, file, found, skipped, errors);
        question.clear();
        start = 0;
    };
    for (std::string_view line : formats::text_lines(text)) {
        ++line_no;
        std::string_view t = trim(line);
        if (t.substr(0, 2) == "//") continue;
        if (t.empty()) {
            flush();
            continue;
        }
        if (start == 0 && t.substr(0, 10) == "$CATEGORY:") {
            std::string_view path = trim(t.substr(10));
            std::size_t slash = path.rfind('/');
            category = formats::category_named(
                slash == std::string_view::npos ? path : path.substr(slash + 1));
            continue;
        }
        if (start == 0) start = line_no;
        question += std::string(line) + "\n";
    }
    flush();
    return formats::import_found(found, file, "GIFT", std::move(errors), std::move(skipped));
}

}  // namespace qdb
