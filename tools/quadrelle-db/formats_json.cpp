// The Open Trivia Database's JSON, as its API gives it:
//
//     {"response_code": 0, "results": [{"type": "multiple",
//       "difficulty": "easy", "category": "Science & Nature",
//       "question": "Which planet is closest to the Sun?",
//       "correct_answer": "Mercury",
//       "incorrect_answers": ["Venus", "Mars", "Earth"]}]}
//
// Its texts hold HTML character references (&quot; &#039;), decoded here.
// Questions of another type than "multiple" (true/false) are skipped. The
// database's questions are under CC BY-SA 4.0, which the result carries.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "formats.h"

namespace qdb {

namespace {

// The names of U+00A0 to U+00FF, in order.
const char* const kLatin1[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// Built on the first call and then kept; the keys view string literals, which last as long as the
// program. Case counts in a lookup, as "prime" and "Prime" are different marks.
const std::map<std::string_view, std::uint32_t>& entity_names() {
    static const std::map<std::string_view, std::uint32_t> names = [] {
        std::map<std::string_view, std::uint32_t> m = {
            {"quot", '"'},      {"amp", '&'},       {"lt", '<'},        {"gt", '>'},
            {"apos", '\''},     {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},
            {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"ndash", 0x2013},
            {"mdash", 0x2014},  {"hellip", 0x2026}, {"minus", 0x2212},  {"prime", 0x2032},
            {"Prime", 0x2033},  {"trade", 0x2122},  {"bull", 0x2022},   {"euro", 0x20AC},
            {"dagger", 0x2020}, {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},
            {"scaron", 0x161},  {"Yuml", 0x178},    {"fnof", 0x192},    {"circ", 0x2C6},
            {"tilde", 0x2DC},   {"alpha", 0x3B1},   {"beta", 0x3B2},    {"gamma", 0x3B3},
            {"delta", 0x3B4},   {"Delta", 0x394},   {"pi", 0x3C0},      {"Pi", 0x3A0},
            {"Sigma", 0x3A3},   {"sigma", 0x3C3},   {"Omega", 0x3A9},   {"omega", 0x3C9},
            {"mu", 0x3BC},      {"lambda", 0x3BB},  {"theta", 0x3B8},   {"infin", 0x221E},
            {"ensp", 0x2002},   {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwnj", 0x200C},
            {"zwj", 0x200D},    {"lrm", 0x200E},    {"rlm", 0x200F}};
        // A name's index in kLatin1 is its distance from U+00A0: "copy" at index 9 becomes 0xA9.
        // Dropping a name there would shift the ones after it.
        for (int i = 0; i < 96; ++i) m[kLatin1[i]] = 0xA0 + i;
        return m;
    }();
    return names;
}

// Appends cp in one to four bytes, each byte after the first carrying six bits. 0xE9 gives 0xC3
// 0xA9: its upper bits, 3, join 0xC0 and its low six, 0x29, join 0x80. The caller must already
// have refused surrogates and values above 0x10FFFF, which are not checked here.
void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// What each of the database's categories is in the game.
struct CategoryMap {
    // Compared byte for byte after the references are decoded, so it is written with a plain "&",
    // not "&amp;".
    const char* theirs;
    const char* ours;  // empty: none fits
};
const CategoryMap kCategories[] = {
    {"General Knowledge", ""},
    {"Entertainment: Books", "LITERATURE"},
    {"Entertainment: Film", "CINEMA"},
    {"Entertainment: Music", "MUSIC"},
    {"Entertainment: Musicals & Theatres", "ART"},
    {"Entertainment: Television", "TELEVISION"},
    {"Entertainment: Video Games", "LEISURE"},
    {"Entertainment: Board Games", "LEISURE"},
    {"Science & Nature", "SCIENCE"},
    {"Science: Computers", "SCIENCE"},
    {"Science: Mathematics", "SCIENCE"},
    {"Mythology", "MYTHOLOGY"},
    {"Sports", "SPORTS"},
    {"Geography", "GEOGRAPHY"},
    {"History", "HISTORY"},
    {"Politics", "HISTORY"},
    {"Art", "ART"},
    {"Celebrities", "TELEVISION"},
    {"Animals", "NATURE"},
    {"Vehicles", "LEISURE"},
    {"Entertainment: Comics", "LITERATURE"},
    {"Science: Gadgets", "SCIENCE"},
    {"Entertainment: Japanese Anime & Manga", "TELEVISION"},
    {"Entertainment: Cartoon & Animations", "TELEVISION"},
};

// What a response_code other than 0 means.
const char* response_meaning(long code) {
    switch (code) {
        case 1:
            return "the database had too few questions for the request";
        case 2:
            return "the request was not valid";
        case 3:
            return "the session token was not found";
        case 4:
            return "the session token has given every question already";
        case 5:
            return "too many requests; wait five seconds and ask again";
        default:
            return "an unknown response";
    }
}

using nlohmann::json;

// Where a parse fails: a reader of the JSON events that keeps nothing but
// the place of the fault.
struct FaultPlace : nlohmann::json_sax<json> {
    std::size_t byte = 0;
    // True tells the parser to go on, so these handlers let it run until it meets the fault.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception&) override {
        byte = position;
        return false;
    }
};

// A member of an object, or nothing.
const json* member(const json& object, const char* name) {
    // The pointer leads into the document and holds only while that lives. A member present with
    // the value null gives a pointer, not nullptr, so callers test the type as well.
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

// Works in one pass, and what it writes is not read again, so "&amp;quot;" becomes "&quot;" and
// not a quotation mark. A reference it does not know stays in the text as written.
std::string decode_html_entities(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        std::size_t semi = text.find(';', i + 1);
        // At most 11 characters may stand between '&' and ';', so a plain '&' does not take half a
        // sentence for a name.
        if (semi == std::string_view::npos || semi - i > 12) {
            out += '&';
            continue;
        }
        std::string_view name = text.substr(i + 1, semi - i - 1);
        std::uint32_t cp = 0;
        bool known = false;
        if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string_view digits = name.substr(hex ? 2 : 1);
            known = !digits.empty();
            for (char c : digits) {
                // "#039" builds cp as 0, 3, 39 and "#x27" as 2, 39, both the apostrophe. A letter
                // in a decimal reference gives -1.
                int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : hex && std::isxdigit(static_cast<unsigned char>(c))
                            ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                            : -1;
                // cp is tested before it grows, so at most 0x10FFFF is multiplied and the result
                // fits in 32 bits.
                if (d < 0 || cp > 0x10FFFF) {
                    known = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            }
            // The last digit can still carry cp past the range, so it is tested once more;
            // surrogates have no valid UTF-8 form.
            if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) known = false;
        } else if (auto it = entity_names().find(name); it != entity_names().end()) {
            cp = it->second;
            known = true;
        }
        // i still stands on the '&', so the characters after it are read next as ordinary text. In
        // "AT&T &amp; Co" the first '&' takes "T &amp" for its name and stays, and the second is
        // still decoded.
        if (!known) {
            out += '&';
            continue;
        }
        // Marks that show nothing are left out.
        if (cp != 0xAD && cp != 0x200C && cp != 0x200D && cp != 0x200E && cp != 0x200F)
            put_utf8(out, cp);
        // The loop's own ++i then steps past the ';'. This holds for the marks left out too:
        // "co&shy;op" becomes "coop".
        i = semi;
    }
    return out;
}

// Empty both for a category with no match in the game and for one not in the table, so an unknown
// category is no fault here.
std::string opentdb_category(std::string_view category) {
    for (const CategoryMap& c : kCategories)
        if (category == c.theirs) return c.ours;
    return "";
}

// A fault of the file as a whole returns fail at once. Faults of single questions are gathered
// instead, so one run reports them together.
ImportResult import_opentdb(std::string_view text, const std::string& file) {
    ImportResult fail;
    fail.format = "Open Trivia Database JSON";
    // Parsed without exceptions (the page's build has none); on a fault the
    // file is read again only to find where.
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) {
        FaultPlace place;
        json::sax_parse(text.begin(), text.end(), &place);
        std::size_t upto = std::min(place.byte, text.size());
        int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + upto, '\n'));
        fail.errors.push_back(formats::at(file, line) +
                              "not valid JSON (the Open Trivia Database's files are JSON; "
                              "save the response as it came)");
        return fail;
    }
    // A document that is a list or a bare value leaves both pointers null, and the test below
    // refuses it.
    const json* code = doc.is_object() ? member(doc, "response_code") : nullptr;
    const json* results = doc.is_object() ? member(doc, "results") : nullptr;
    if (!code || !results || !code->is_number_integer() || !results->is_array()) {
        fail.errors.push_back(file +
                              ": JSON, but not the Open Trivia Database's (no response_code "
                              "and results list)");
        return fail;
    }
    fail.licence = kOpentdbLicence;
    if (long c = code->get<long>(); c != 0) {
        fail.errors.push_back(file +
                              ": the Open Trivia Database gave no questions (response_code " +
                              std::to_string(c) + ": " + response_meaning(c) + ")");
        return fail;
    }

    // The questions are numbered from 1 as their place in results, the
    // "line" of each message until the messages are written.
    std::vector<formats::Found> found;
    std::vector<std::string> errors, skipped;
    int number = 0;
    for (const json& item : *results) {
        // Counted before any continue, so skipped and faulty entries still take up a number.
        ++number;
        std::string at = formats::at(file, number);
        // Accepts the nullptr that member gives for a missing name. On failure it adds the message
        // itself and leaves out unchanged.
        auto text_of = [&](const json* j, const char* what, std::string& out) {
            if (!j || !j->is_string()) {
                errors.push_back(at + "no " + what + " text");
                return false;
            }
            out = decode_html_entities(j->get_ref<const std::string&>());
            return true;
        };
        if (!item.is_object()) {
            errors.push_back(at + "not a question (each of results is an object)");
            continue;
        }
        std::string type;
        if (!text_of(member(item, "type"), "type", type)) continue;
        if (type != "multiple") {
            skipped.push_back(at +
                              (type == "boolean" ? std::string("a true/false question")
                                                 : "a question of type " + qdb::quoted(type)) +
                              ", skipped");
            continue;
        }
        formats::Found q;
        q.line = number;
        std::string right, category;
        bool ok = text_of(member(item, "question"), "question", q.question);
        // text_of stands left of && so that it runs even when the question's text failed, and both
        // faults are reported.
        ok = text_of(member(item, "correct_answer"), "correct_answer", right) && ok;
        if (ok) q.right.push_back(right);
        const json* wrong = member(item, "incorrect_answers");
        if (!wrong || !wrong->is_array()) {
            errors.push_back(at + "no incorrect_answers list");
            ok = false;
        } else {
            // The number of wrong answers is not checked here: an empty list passes, and
            // import_found reports the count.
            for (const json& w : *wrong) {
                std::string t;
                if (text_of(&w, "incorrect answer", t))
                    q.wrong.push_back(t);
                else
                    ok = false;
            }
        }
        if (const json* c = member(item, "category"); c && c->is_string())
            q.category = opentdb_category(decode_html_entities(c->get_ref<const std::string&>()));
        // An incomplete question is held back, or import_found could report it a second time for
        // its answer count.
        if (ok) found.push_back(q);
    }
    // This must come before renumber, because import_found sorts by the number straight after
    // "file:", which the new wording moves.
    ImportResult r = formats::import_found(found, file, "Open Trivia Database JSON",
                                           std::move(errors), std::move(skipped));
    // "file:N: why" becomes "file: question N: why".
    auto renumber = [&](std::string& m) {
        // For "q.json:12: no type text", digits is 7 and colon is 9, so "12" is cut out and the
        // message becomes "q.json: question 12: no type text".
        std::size_t digits = file.size() + 1, colon = m.find(": ", digits);
        // A message about the whole file has no number there and is left alone. An empty range is
        // refused separately because std::all_of is true for it.
        if (m.compare(0, digits, file + ":") != 0 || colon == std::string::npos ||
            colon == digits || !std::all_of(m.begin() + digits, m.begin() + colon, [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            }))
            return;
        m = file + ": question " + m.substr(digits, colon - digits) + ": " + m.substr(colon + 2);
    };
    for (std::string& e : r.errors) renumber(e);
    for (std::string& s : r.skipped) renumber(s);
    // r is a new result from import_found, so the licence set on fail has to be set here again.
    r.licence = kOpentdbLicence;
    return r;
}

}  // namespace qdb
