// The label codes, the plain-text sources and the three text databases
// (ques.db / quesph.db, fillin.db, picture.ndx).
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "qdb.h"

namespace qdb {

namespace {

// The position in this table is the index that category_index returns, so code '8' is MYTHOLOGY
// and code 'a' (index 10) is HISTORY. Changing the order changes the meaning of codes already
// stored in databases.
const char* const kCategoryNames[14] = {
    "CUISINE", "SCIENCE",   "CINEMA",    "SPORTS",  "LITERATURE", "MUSIC",      "RELIGION",
    "LEISURE", "MYTHOLOGY", "GEOGRAPHY", "HISTORY", "NATURE",     "TELEVISION", "ART"};
// Indexed by type_index. The last entry, index 10, stands for each of the codes 'a' to 'z'.
const char* const kTypeNames[11] = {"TERM",   "PERSON",    "PLACE",  "OBJECT", "PHRASE", "TITLE",
                                    "ANIMAL", "CHARACTER", "ARTIST", "EVENT",  "FIELD"};

std::string upper(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can be.
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

bool printable(char c) { return c >= 32 && c <= 126; }

// A word of a source line for a message, in quotes: at most 40 characters
// of it, a byte outside printable ASCII written \xNN.
std::string quote_word(const std::string& word) {
    std::string out = "'";
    // The limit counts bytes of the word, not of the output, so a word of escaped bytes can grow
    // to four times that length.
    for (std::size_t i = 0; i < word.size() && i < 40; ++i) {
        if (printable(word[i])) {
            out += word[i];
        } else {
            // An escape takes four characters and the terminating zero, which fits in the eight
            // bytes.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(word[i]));
            out += buf;
        }
    }
    return out + (word.size() > 40 ? "...'" : "'");
}

// Splits text into lines (without their ends), dropping a carriage return.
std::vector<std::string> split_lines(std::string_view text) {
    // Empty lines are kept, because the parsers take a line's number from its index plus one. The
    // text "a\n\nb\n" gives "a", "" and "b"; the final newline adds no fourth line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline still counts; start then moves past the end of the text
        // and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool blank(const std::string& line) {
    // An empty line is blank too, since all_of is true for an empty range.
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool comment(const std::string& line) {
    // A comment may be indented. On a blank line the search finds nothing, and the npos test keeps
    // it from being used as an index.
    std::size_t i = line.find_first_not_of(" \t");
    return i != std::string::npos && line[i] == '#';
}

void check_chars(const std::string& s, const std::string& file, int line) {
    // Throws at the first character outside 32 to 126, which refuses control characters, tabs and
    // bytes above 127.
    for (char c : s) {
        if (!printable(c)) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "character 0x%02X is not printable ASCII",
                          static_cast<unsigned char>(c));
            throw SourceError(file, line, buf);
        }
    }
}

void check_length(const std::string& s, int field, const std::string& file, int line) {
    // Field 0 is the question; the right answer (1) and the wrong ones (2 to 4) share the answer
    // limit.
    int max = field == 0 ? kQuestionMax : kAnswerMax;
    if (static_cast<int>(s.size()) > max)
        throw SourceError(file, line,
                          std::string(field == 0 ? "question" : "answer") + " longer than " +
                              std::to_string(max) + " characters (" + std::to_string(s.size()) +
                              ")");
}

// Takes the next whitespace-separated word from s at pos.
std::string next_word(const std::string& s, std::size_t& pos) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    std::size_t start = pos;
    while (pos < s.size() && s[pos] != ' ' && s[pos] != '\t') ++pos;
    // At the end of the line this is an empty string, so a missing word shows up as "" and pos
    // stays within the line.
    return s.substr(start, pos - start);
}

// The rest of a line as a puzzle answer: trimmed, or between double quotes.
std::string rest_text(const std::string& s, std::size_t pos) {
    std::size_t a = s.find_first_not_of(" \t", pos);
    if (a == std::string::npos) return "";
    std::size_t b = s.find_last_not_of(" \t");
    std::string r = s.substr(a, b - a + 1);
    // Only one pair of quotes is removed and nothing inside it is trimmed, so spaces at either end
    // of a text survive. The size test keeps a single quote character from counting as both ends
    // of a pair.
    if (r.size() >= 2 && r.front() == '"' && r.back() == '"') r = r.substr(1, r.size() - 2);
    return r;
}

std::string quote_if_needed(const std::string& s) {
    // These are texts that rest_text would otherwise alter. A text that itself begins and ends
    // with a quote gets a second pair, and reading takes off just that one. The empty test comes
    // first because front and back need a character.
    if (s.empty() || s.front() == ' ' || s.back() == ' ' || s.front() == '"' ||
        s.find('\t') != std::string::npos)
        return "\"" + s + "\"";
    return s;
}

std::string pad(const std::string& s, std::size_t width) {
    // A text that fills or exceeds the column still gets one space, without which next_word would
    // join it to the next column.
    return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// The decoders pass the count of entries read so far as n, so the numbers in these messages start
// at 0.
std::string record_problem(const char* kind, int n, const std::string& what) {
    return std::string(kind) + " " + std::to_string(n) + ": " + what;
}

// Reads a zero-terminated string from data at pos; false at the end of data.
bool read_string(const Bytes& data, std::size_t& pos, std::string& out) {
    // On success pos stands just after the zero byte. On failure pos is at the end of data and out
    // holds the incomplete text, which callers must not use as a string.
    out.clear();
    while (pos < data.size()) {
        std::uint8_t b = data[pos++];
        if (b == 0) return true;
        out.push_back(static_cast<char>(b));
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- labels

int category_index(int code) {
    if (code >= '0' && code <= '9') return code - '0';
    // Letters continue after the digits: 'a' is 10 and 'd' is 13, the last entry of the name
    // table. Other codes give -1, which callers must test before indexing.
    if (code >= 'a' && code <= 'd') return code - 'a' + 10;
    return -1;
}

int type_index(int code) {
    if (code >= '0' && code <= '9') return code - '0';
    // The letter is lost here, so an index of 10 can't be turned back into the exact code;
    // label_token handles this by quoting.
    if (code >= 'a' && code <= 'z') return 10;
    return -1;
}

// The index is not checked: it must be 0 to 13, so a -1 from category_index has to be caught
// first.
const char* category_name(int index) { return kCategoryNames[index]; }
const char* type_name(int index) { return kTypeNames[index]; }

// The code that a name stands for when written in a source: index 9 gives '9', 10 gives 'a', 12
// gives 'c'.
static char usual_code(int index) {
    return static_cast<char>(index < 10 ? '0' + index : 'a' + index - 10);
}

std::optional<char> parse_label(std::string_view token, bool category) {
    // A code in single quotes is taken literally, which lets a type such as 'k' keep its letter
    // where the name FIELD would give 'a'. It must still be in the range of its kind, so 'e' is
    // refused as a category.
    if (token.size() == 3 && token[0] == '\'' && token[2] == '\'') {
        char c = token[1];
        int i = category ? category_index(c) : type_index(c);
        if (i < 0) return std::nullopt;
        return c;
    }
    // Names match in either case but must be complete; an empty token matches none and gives
    // nullopt.
    std::string u = upper(token);
    int count = category ? 14 : 11;
    for (int i = 0; i < count; ++i) {
        if (u == (category ? kCategoryNames[i] : kTypeNames[i])) return usual_code(i);
    }
    return std::nullopt;
}

std::string label_token(char code, bool category) {
    int i = category ? category_index(code) : type_index(code);
    // A name is used only if parse_label would turn it back into the same code. Type 'a' becomes
    // FIELD, while 'b' has the same index but another usual code and is written quoted.
    if (i >= 0 && usual_code(i) == code) return category ? kCategoryNames[i] : kTypeNames[i];
    return std::string("'") + code + "'";
}

// A line of 0 or less means the error belongs to the file as a whole, and the message then has no
// line number.
SourceError::SourceError(const std::string& file, int line, const std::string& what)
    : std::runtime_error(line > 0 ? file + ":" + std::to_string(line) + ": " + what
                                  : file + ": " + what) {}

// ---------------------------------------------------------------- questions

std::string topic_problem(const std::string& topic) {
    // An empty result means the topic is valid. This test must stay first, since front and back
    // below need at least one character.
    if (topic.empty()) return "the topic is empty";
    if (topic.size() > static_cast<std::size_t>(kTopicMax))
        return "the topic has " + std::to_string(topic.size()) + " characters; at most " +
               std::to_string(kTopicMax);
    if (topic.front() < 'a' || topic.front() > 'z') return "the topic must begin with a-z";
    // A leading space is already excluded by the test for a first letter, so only a trailing or
    // doubled one is left to find.
    if (topic.back() == ' ' || topic.find("  ") != std::string::npos)
        return "the topic has a space too many";
    for (char c : topic)
        if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && c != ' ' && c != '-' && c != '\'')
            return "the topic may hold only a-z, 0-9, spaces, '-' and apostrophes, not " +
                   quote_word(std::string(1, c));
    return "";
}

std::vector<Question> parse_questions(std::string_view text, const std::string& file) {
    std::vector<std::string> lines = split_lines(text);
    std::vector<Question> out;
    std::size_t i = 0;
    while (i < lines.size()) {
        // Comments are skipped here as well as inside a record, so a block made only of comments
        // does not start one.
        if (blank(lines[i]) || comment(lines[i])) {
            ++i;
            continue;
        }
        // One record: lines up to the next blank line.
        Question q;
        q.line = static_cast<int>(i) + 1;
        // It doubles as the parser's state: -1 before the Q: line, 0 after Q, 1 after A, 2 to 4
        // after the W lines. The order checks below all compare against it.
        int field = -1;  // the last Q/A/W field read
        bool said = false;
        int wrong = 0;
        // This loop advances the same i as the outer one and stops at the blank line, which the
        // outer loop then skips.
        for (; i < lines.size() && !blank(lines[i]); ++i) {
            const std::string& l = lines[i];
            int ln = static_cast<int>(i) + 1;
            if (comment(l)) continue;
            // The first colon splits the line, so the text itself may contain more of them.
            std::size_t colon = l.find(':');
            if (colon == std::string::npos)
                throw SourceError(file, ln,
                                  "expected 'key: text' (category, topic, Q, A, W or say)");
            std::string key = l.substr(0, colon);
            std::string value = l.substr(colon + 1);
            // Just one space is dropped, the one write_questions puts after the colon. Further
            // spaces belong to the text.
            if (!value.empty() && value[0] == ' ') value.erase(0, 1);
            check_chars(value, file, ln);
            if (key == "category") {
                if (field != -1 || !q.category.empty() || !q.topic.empty())
                    throw SourceError(file, ln, "category: must be the record's first line");
                std::string v = rest_text(value, 0);
                // An empty value fails parse_label first, so front is never called on an empty
                // string. Quoted codes are refused because the record keeps a category name, not a
                // code.
                if (!parse_label(v, true) || v.front() == '\'')
                    throw SourceError(file, ln, "unknown category " + quote_word(v));
                q.category = upper(v);
                continue;
            }
            if (key == "topic") {
                if (field != -1) throw SourceError(file, ln, "topic: must come before the Q: line");
                if (!q.topic.empty()) throw SourceError(file, ln, "a second topic: line");
                std::string why = topic_problem(value);
                if (!why.empty()) throw SourceError(file, ln, why);
                q.topic = value;
                continue;
            }
            if (key == "say") {
                if (field < 0) throw SourceError(file, ln, "say: must follow a Q, A or W line");
                if (said) throw SourceError(file, ln, "a second say: for the same line");
                if (value.empty()) throw SourceError(file, ln, "empty say: line");
                check_length(value, field, file, ln);
                // Replaces the copy of the shown text that the Q, A or W line stored. The length
                // limit is that of the line it follows.
                q.spoken[field] = value;
                said = true;
                continue;
            }
            int next;
            if (key == "Q") {
                if (field != -1) throw SourceError(file, ln, "a second Q: line in one record");
                next = 0;
            } else if (key == "A") {
                if (field != 0) throw SourceError(file, ln, "A: must follow the Q: line");
                next = 1;
            } else if (key == "W") {
                if (field < 1) throw SourceError(file, ln, "W: must follow the A: line");
                if (wrong == 3) throw SourceError(file, ln, "more than three W: lines");
                // The three wrong answers go to fields 2, 3 and 4 as wrong counts 0, 1 and 2.
                next = 2 + wrong++;
            } else {
                throw SourceError(file, ln, "unknown key " + quote_word(key));
            }
            if (value.empty()) throw SourceError(file, ln, "empty " + key + ": line");
            check_length(value, next, file, ln);
            q.shown[next] = value;
            // The spoken text equals the shown one unless a say: line follows.
            q.spoken[next] = value;
            field = next;
            said = false;
        }
        int last = static_cast<int>(i);
        if (field < 0) throw SourceError(file, q.line, "record without a Q: line");
        // Field 4 is reached only through Q, A and three W lines in order, so this one test proves
        // the record complete.
        if (field < 4) {
            const char* missing = field == 0 ? "the A: line" : "three W: lines";
            throw SourceError(file, last, std::string("record ends without ") + missing);
        }
        out.push_back(q);
    }
    return out;
}

std::string write_questions(const std::vector<Question>& questions) {
    static const char* const keys[5] = {"Q", "A", "W", "W", "W"};
    std::string s;
    for (std::size_t n = 0; n < questions.size(); ++n) {
        const Question& q = questions[n];
        // The blank line goes between records, as parse_questions ends a record only at a blank
        // line or the end of the text.
        if (n > 0) s += "\n";
        if (!q.category.empty()) s += "category: " + q.category + "\n";
        if (!q.topic.empty()) s += "topic: " + q.topic + "\n";
        for (int f = 0; f < 5; ++f) {
            s += std::string(keys[f]) + ": " + q.shown[f] + "\n";
            // Written only where the texts differ; parse_questions restores the equal ones by
            // itself.
            if (q.spoken[f] != q.shown[f]) s += "say: " + q.spoken[f] + "\n";
        }
    }
    return s;
}

Bytes encode_questions(const std::vector<Question>& questions, bool spoken) {
    Bytes out;
    for (const Question& q : questions) {
        // A record is five zero-terminated strings with no header or count, so a reader finds
        // records only by counting strings in fives. Encoding the same list with spoken true and
        // false keeps record n at the same place in both results.
        for (int f = 0; f < 5; ++f) {
            const std::string& s = spoken ? q.spoken[f] : q.shown[f];
            out.insert(out.end(), s.begin(), s.end());
            out.push_back(0);
        }
    }
    return out;
}

std::vector<std::array<std::string, 5>> decode_questions(const Bytes& data,
                                                         std::vector<std::string>* problems) {
    std::vector<std::array<std::string, 5>> out;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::array<std::string, 5> r;
        int got = 0;
        while (got < 5 && read_string(data, pos, r[got])) ++got;
        // read_string fails only at the end of data, so the incomplete record is the last one. It
        // is reported if problems is not null, and it is left out of the result.
        if (got < 5) {
            if (problems)
                problems->push_back(record_problem("record", static_cast<int>(out.size()),
                                                   "the file ends inside the record (" +
                                                       std::to_string(got) +
                                                       " of its 5 strings complete)"));
            break;
        }
        out.push_back(r);
    }
    return out;
}

// ---------------------------------------------------------------- puzzles

static std::vector<Puzzle> parse_puzzles(std::string_view text, const std::string& file,
                                         bool pictures) {
    std::vector<std::string> lines = split_lines(text);
    std::vector<Puzzle> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        int ln = static_cast<int>(i) + 1;
        if (blank(l) || comment(l)) continue;
        check_chars(l, file, ln);
        Puzzle p;
        p.line = ln;
        std::size_t pos = 0;
        // The file name is one word, so it can't contain spaces. The columns after it are the same
        // for phrases and pictures.
        if (pictures) p.png = next_word(l, pos);
        std::string cat = next_word(l, pos);
        std::string type = next_word(l, pos);
        p.text = rest_text(l, pos);
        const char* what = pictures ? "answer" : "phrase";
        // This also catches missing columns: for "MUSIC TITLE" both words are taken as labels and
        // no text remains. A pair of quotes with nothing between them is refused too.
        if (p.text.empty())
            throw SourceError(file, ln,
                              pictures ? "expected: PNG-file CATEGORY TYPE answer"
                                       : "expected: CATEGORY TYPE phrase");
        // Unlike the category: line of a question, this column also accepts a quoted code, which
        // label_token may have written.
        std::optional<char> c = parse_label(cat, true);
        if (!c) throw SourceError(file, ln, "unknown category " + quote_word(cat));
        std::optional<char> t = parse_label(type, false);
        if (!t) throw SourceError(file, ln, "unknown answer type " + quote_word(type));
        p.category = *c;
        p.type = *t;
        if (static_cast<int>(p.text.size()) > kPuzzleMax)
            throw SourceError(
                file, ln,
                std::string(what) + " longer than " + std::to_string(kPuzzleMax) + " characters");
        // Only phrases are limited to lower-case letters and spaces; a picture's answer may hold
        // any printable ASCII.
        if (!pictures) {
            for (char ch : p.text)
                if (ch != ' ' && (ch < 'a' || ch > 'z'))
                    throw SourceError(
                        file, ln,
                        std::string("phrase may hold only a-z and spaces, not '") + ch + "'");
        }
        out.push_back(p);
    }
    return out;
}

std::vector<Puzzle> parse_phrases(std::string_view text, const std::string& file) {
    return parse_puzzles(text, file, false);
}

std::vector<Puzzle> parse_pictures(std::string_view text, const std::string& file) {
    return parse_puzzles(text, file, true);
}

// The widths are one more than the longest names, LITERATURE with 10 characters and CHARACTER with
// 9, so the columns line up.
std::string write_phrases(const std::vector<Puzzle>& phrases) {
    std::string s;
    for (const Puzzle& p : phrases)
        s += pad(label_token(p.category, true), 11) + pad(label_token(p.type, false), 10) +
             quote_if_needed(p.text) + "\n";
    return s;
}

std::string write_pictures(const std::vector<Puzzle>& pictures) {
    std::string s;
    for (const Puzzle& p : pictures)
        s += pad(p.png, 36) + pad(label_token(p.category, true), 11) +
             pad(label_token(p.type, false), 10) + quote_if_needed(p.text) + "\n";
    return s;
}

std::string picture_file_name(int n, const std::string& answer) {
    char num[16];
    std::snprintf(num, sizeof num, "%02d", n);
    std::string name = std::string("pictures/") + num + "-";
    // Set while characters other than letters and digits are being skipped, so a run of them
    // becomes one dash, and none is added at the end. Number 3 with "Big  Ben!" gives
    // pictures/03-big-ben.png.
    bool dash = false;
    for (char c : answer) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) {
            // The name already ends in a dash after the number, so an answer that starts with
            // punctuation gets no second one.
            if (dash && name.back() != '-') name += '-';
            name += static_cast<char>(std::tolower(u));
            dash = false;
        } else {
            dash = true;
        }
    }
    // True only when the answer had no letter or digit at all; the name is then the number and
    // "picture".
    if (name.back() == '-') name += "picture";
    return name + ".png";
}

Bytes encode_fillin(const std::vector<Puzzle>& phrases) {
    Bytes out;
    for (const Puzzle& p : phrases) {
        // The code characters themselves are stored, not their indexes: category '8' is the byte
        // 0x38.
        out.push_back(static_cast<std::uint8_t>(p.category));
        out.push_back(static_cast<std::uint8_t>(p.type));
        out.insert(out.end(), p.text.begin(), p.text.end());
        out.push_back(0);
    }
    return out;
}

// An entry's two code bytes and its text. A zero among the code bytes ends
// the text there, as the game reads it: the game reads up to the first zero
// byte whatever it is.
static bool read_coded(const Bytes& data, std::size_t& pos, char& cat, char& type,
                       std::string& text, std::string& why) {
    // The codes and text are read as one string, so a zero in either code position ends it early.
    // A length of 0 means the category byte was zero, 1 the type byte.
    std::string all;
    if (!read_string(data, pos, all)) {
        why = "the file ends inside the entry (no zero byte after its text)";
        return false;
    }
    if (all.size() < 2) {
        why = "a code byte is zero (the entry ends after " + std::to_string(all.size()) + " bytes)";
        return false;
    }
    cat = all[0];
    type = all[1];
    text = all.substr(2);
    return true;
}

std::vector<Puzzle> decode_fillin(const Bytes& data, std::vector<std::string>* problems) {
    std::vector<Puzzle> out;
    std::size_t pos = 0;
    while (pos < data.size()) {
        Puzzle p;
        std::string why;
        // The first bad entry ends the decoding; the entries before it are still returned.
        if (!read_coded(data, pos, p.category, p.type, p.text, why)) {
            if (problems)
                problems->push_back(record_problem("entry", static_cast<int>(out.size()), why));
            break;
        }
        out.push_back(p);
    }
    return out;
}

Bytes encode_index(const std::vector<IndexEntry>& entries) {
    Bytes out;
    for (const IndexEntry& e : entries) {
        out.push_back(static_cast<std::uint8_t>(e.category));
        out.push_back(static_cast<std::uint8_t>(e.type));
        out.insert(out.end(), e.answer.begin(), e.answer.end());
        out.push_back(0);
        // The length follows the zero byte as 16 bits, low byte first: 300 is 0x012C and is stored
        // as 2C 01. Only the low 16 bits are kept.
        std::uint16_t len = static_cast<std::uint16_t>(e.length);
        out.push_back(static_cast<std::uint8_t>(len & 0xFF));
        out.push_back(static_cast<std::uint8_t>(len >> 8));
    }
    return out;
}

std::vector<IndexEntry> decode_index(const Bytes& data, std::vector<std::string>* problems) {
    std::vector<IndexEntry> out;
    std::size_t pos = 0;
    while (pos < data.size()) {
        IndexEntry e;
        std::string why;
        if (!read_coded(data, pos, e.category, e.type, e.answer, why)) {
            if (problems)
                problems->push_back(record_problem("entry", static_cast<int>(out.size()), why));
            break;
        }
        // The length bytes may themselves be zero, so they are taken by position and not with
        // read_string. Exactly two bytes left is enough.
        if (pos + 2 > data.size()) {
            if (problems)
                problems->push_back(record_problem("entry", static_cast<int>(out.size()),
                                                   "the file ends inside the record length"));
            break;
        }
        // The 16 bits are read as signed: 2C 01 gives 300 and FF FF gives -1.
        e.length = static_cast<std::int16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        out.push_back(e);
    }
    return out;
}

}  // namespace qdb
