// The rules of a set file: entries, names, sizes, the manifest, the hash.
#include "platform/sets/set_rules.h"

#include <cstdio>
#include <ctime>

namespace qset {

namespace {

// Folds ASCII letters only and ignores the locale, so names and keys compare the same on every
// machine.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Bytes outside ASCII must match exactly.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_alpha(c) || (c >= '0' && c <= '9'); }

// Where UTF-8 text goes wrong: the offset of the first byte that is no
// part of a well-formed character, or of a control character other than
// tab, line feed and carriage return; npos when it is all text.
std::size_t not_text_at(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return i;
            i++;
            continue;
        }
        // The lead byte tells how many continuation bytes follow. Anything from 0x80 to 0xc1 gives
        // -1: it is either a stray continuation byte or a lead that could only start an overlong
        // form.
        int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 ? 1 : -1;
        // Also refuses a character cut off by the end of the text, which keeps the reads of s[i +
        // k] below in range.
        if (more < 0 || c > 0xf4 || i + static_cast<std::size_t>(more) >= s.size()) return i;
        // The shifted mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for one, two or three
        // more bytes. For C3 A9, 0xC3 gives 3, then 3 << 6 plus 0x29 makes 233, which is U+00E9.
        unsigned cp = c & (0x3f >> more);
        for (int k = 1; k <= more; k++) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xc0) != 0x80) return i;
            cp = (cp << 6) | (d & 0x3f);
        }
        // Refuses overlong forms, surrogates and values past U+10FFFF. Two-byte characters need no
        // check here because a lead of 0xc2 or more already yields at least 0x80.
        if ((more == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
            (more == 3 && (cp < 0x10000 || cp > 0x10ffff)))
            return i;
        i += static_cast<std::size_t>(more) + 1;
    }
    return std::string_view::npos;
}

std::string trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return "";
    // A carriage return is stripped at the end only, so a line ending in CR LF gives the same
    // value as one ending in LF.
    std::size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

// ---------------------------------------------------------------- manifest

std::string manifest_text(const Manifest &m) {
    // Empty optional fields are left out, and parse_manifest leaves a field it does not find
    // empty, so they come back the same. Title and language are always written.
    std::string t = "format: " + std::to_string(m.format) + "\n";
    t += "title: " + m.title + "\n";
    if (!m.author.empty()) t += "author: " + m.author + "\n";
    if (!m.licence.empty()) t += "licence: " + m.licence + "\n";
    t += "language: " + m.language + "\n";
    if (!m.made.empty()) t += "made: " + m.made + "\n";
    return t;
}

// Shared by write_set and the end of parse_manifest, so both directions hold these fields to the
// same limits. It reports the first fault found.
std::string manifest_fault(const Manifest &m) {
    struct {
        const char *key;
        // A reference, so the table must not outlive m.
        const std::string &value;
        std::size_t max;
    } const fields[] = {{"title", m.title, kTitleMax},
                        {"author", m.author, kAuthorMax},
                        {"licence", m.licence, kLicenceMax}};
    for (const auto &f : fields) {
        if (f.value.size() > f.max)
            return std::string("the ") + f.key + " has " + std::to_string(f.value.size()) +
                   " bytes; at most " + std::to_string(f.max);
        std::size_t at = not_text_at(f.value);
        // not_text_at lets tab, line feed and carriage return through, so they are looked for
        // separately. A line feed inside a value would start a new line in the written manifest.
        if (at != std::string::npos || f.value.find_first_of("\t\r\n") != std::string::npos)
            return std::string("the ") + f.key + " is not one line of text";
        // The parser trims values, so outer spaces would be lost when the manifest is read back.
        if (trim(f.value) != f.value)
            return std::string("the ") + f.key + " begins or ends with a space";
    }
    if (m.title.empty()) return "the title is empty";
    if (!valid_language_tag(m.language))
        return "language '" + shown_name(m.language) +
               "' is no language tag (such as en-US, fr, pt-BR)";
    return "";
}

bool parse_manifest(std::string_view text, Manifest &m, std::string &why,
                    std::string_view default_title) {
    // Clears whatever the caller passed in. After a failure m may hold the fields read so far and
    // is not to be used.
    m = Manifest{};
    if (text.size() > kManifestMax) {
        why = "has " + std::to_string(text.size()) + " bytes; at most " +
              std::to_string(kManifestMax);
        return false;
    }
    // Checking the whole text first means that no later message can carry malformed bytes from it.
    if (std::size_t at = not_text_at(text); at != std::string_view::npos) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[at]));
        why = std::string("is not text (byte ") + byte + " at offset " + std::to_string(at) + ")";
        return false;
    }
    // seen, keys and values run in parallel: index 3 is the language in all three, and the default
    // below relies on that.
    bool have_format = false, seen[5] = {};
    static const char *const keys[5] = {"title", "author", "licence", "language", "made"};
    std::string *values[5] = {&m.title, &m.author, &m.licence, &m.language, &m.made};
    int line_no = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        // A last line without a line feed ends at the end of the text; pos then becomes size + 1
        // and the loop stops.
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        line_no++;
        std::string content = trim(line);
        // Blank lines and comments have already been counted, so the line numbers in messages
        // match what an editor shows.
        if (content.empty() || content[0] == '#') continue;
        // Only the first colon separates, so "title: Part 1: Birds" gives the value "Part 1:
        // Birds".
        std::size_t colon = content.find(':');
        std::string at = "line " + std::to_string(line_no) + ": ";
        if (colon == std::string::npos) {
            why = at + "no \"key: value\"";
            return false;
        }
        std::string key = trim(content.substr(0, colon));
        std::string value = trim(content.substr(colon + 1));
        for (char &c : key) c = lower(c);
        if (key == "format") {
            if (have_format) {
                why = at + "a second format";
                return false;
            }
            have_format = true;
            // At most four digits, and digits only, means std::stoi can neither throw nor
            // overflow. "0001" is accepted as 1.
            if (value.empty() || value.size() > 4 ||
                value.find_first_not_of("0123456789") != std::string::npos) {
                why = at + "format '" + shown_name(value) + "' is no whole number";
                return false;
            }
            m.format = std::stoi(value);
            continue;
        }
        // A key that matches none of the five falls through without an error, even if repeated. A
        // known key may appear once, even when its first value was empty.
        for (int k = 0; k < 5; k++) {
            if (key != keys[k]) continue;
            if (seen[k]) {
                why = at + "a second " + key;
                return false;
            }
            seen[k] = true;
            *values[k] = value;
        }
    }
    if (!have_format) {
        why = "names no format";
        return false;
    }
    // With kFormat at 1, only format 1 passes; 0 is refused as well.
    if (m.format < 1 || m.format > kFormat) {
        why = "format " + std::to_string(m.format) + " is not one this game reads (" +
              std::to_string(kFormat) + "); a newer game made it";
        return false;
    }
    // The second test covers a language line with nothing after the colon, which has overwritten
    // the default with an empty string.
    if (!seen[3] || m.language.empty()) m.language = "en-US";
    if (m.title.empty()) m.title = default_title.empty() ? "untitled" : default_title;
    // Runs after the defaults are filled in, so a title taken from the file's name must pass the
    // same rules.
    std::string fault = manifest_fault(m);
    if (!fault.empty()) {
        why = fault;
        return false;
    }
    return true;
}

bool valid_language_tag(std::string_view tag) {
    if (tag.empty() || tag.size() > 35) return false;
    std::size_t pos = 0;
    bool first = true;
    // The <= makes a trailing dash fail: for "en-" the last round starts at pos 3, equal to the
    // size, and finds an empty subtag. For "fr", pos moves on to 3, past the size of 2, and the
    // loop ends.
    while (pos <= tag.size()) {
        std::size_t dash = tag.find('-', pos);
        if (dash == std::string_view::npos) dash = tag.size();
        std::string_view sub = tag.substr(pos, dash - pos);
        if (sub.empty() || sub.size() > 8) return false;
        // The first subtag takes letters only, later ones digits too, so "pt-BR" passes and
        // "p1-BR" does not.
        for (char c : sub)
            if (first ? !is_alpha(c) : !is_alnum(c)) return false;
        if (first && (sub.size() < 2 || sub.size() > 3)) return false;
        first = false;
        pos = dash + 1;
    }
    return true;
}

std::string made_text(std::int64_t unix_seconds) {
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    // gmtime_r gives UTC whatever the machine's time zone, which is what the Z in the format
    // states.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// ---------------------------------------------------------------- entries

std::string shown_name(std::string_view name) {
    std::string out;
    // The limit counts bytes of the name before escaping. A control character grows to four
    // characters, so the result has at most 60 * 4 + 3 = 243.
    for (char ch : name.substr(0, 60)) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            // A line feed becomes \x0A, which keeps each message on one line.
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    if (name.size() > 60) out += "...";
    return out;
}

std::string name_fault(std::string_view name) {
    if (name.empty()) return "an entry without a name";
    // A colon in second place is taken for a drive letter, as in "C:ques.db". Backslashes count as
    // separators here and below, whatever the platform.
    if (name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':'))
        return "is an absolute path; a set holds plain file names only";
    std::size_t pos = 0;
    while (pos <= name.size()) {
        std::size_t sep = name.find_first_of("/\\", pos);
        if (sep == std::string_view::npos) sep = name.size();
        // Only a part that is exactly ".." is refused, so "notes..txt" passes. This comes before
        // the general folder test so that climbing paths get their own message.
        if (name.substr(pos, sep - pos) == "..")
            return "climbs out of its folder (..); a set holds plain file names only";
        pos = sep + 1;
    }
    if (name.find_first_of("/\\") != std::string_view::npos)
        return "is in a folder; a set holds plain file names only";
    if (name == ".") return "is no file name";
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return "has a control character in its name";
    }
    return "";
}

// Makes one pass over the entries to fill the plan, then looks for gaps. Faults are collected
// rather than stopping at the first, and the indexes may be used only if the returned list is
// empty.
std::vector<std::string> plan_entries(const std::vector<EntryInfo> &entries, EntryPlan &plan) {
    plan = EntryPlan{};
    std::vector<std::string> faults;
    // Too many entries gives this single fault, without going through them.
    if (entries.size() > kEntriesMax) {
        faults.push_back("the archive lists " + std::to_string(entries.size()) +
                         " entries; a set holds at most " + std::to_string(kEntriesMax));
        return faults;
    }
    for (std::size_t i = 0; i < entries.size(); i++) {
        const EntryInfo &e = entries[i];
        std::string shown = shown_name(e.name);
        // Names are judged before they are matched, so an entry the game does not know is also
        // refused if its name is not plain.
        std::string fault = name_fault(e.name);
        if (!fault.empty()) {
            faults.push_back(shown + ": " + fault);
            continue;
        }
        // slot points at the plan's place for this entry and stays null for an unknown one. max
        // starts as the manifest's limit and is replaced when a data file matches.
        int *slot = nullptr;
        std::size_t max = kManifestMax;
        for (std::size_t k = 0; k < kDataFiles.size(); k++) {
            if (same_name(e.name, kDataFiles[k].name)) {
                slot = &plan.data[k];
                max = kDataFiles[k].max;
            }
        }
        if (same_name(e.name, kManifestName)) slot = &plan.manifest;
        // Applies to unknown entries as well: a link or folder is a fault whatever its name.
        if (e.folder || e.link) {
            // In the place of a file of ours, it is that file's one fault.
            if (slot && *slot < 0) *slot = static_cast<int>(i);
            faults.push_back(shown + (e.folder ? ": is a folder" : ": is a link") +
                             "; a set holds plain files only");
            continue;
        }
        if (!slot) continue;  // not ours: passed over
        // Matching ignores case, so "ques.db" and "QUES.DB" claim the same slot and the second is
        // a fault.
        if (*slot >= 0) {
            faults.push_back(shown + ": is in the set twice");
            continue;
        }
        *slot = static_cast<int>(i);
        // The slot is already filled at this point, so an unreadable or oversized entry is not
        // reported as missing too.
        if (!e.readable)
            faults.push_back(shown + ": is encrypted or packed in a way this game cannot read");
        else if (e.size > max)
            faults.push_back(shown + ": inflates to " + std::to_string(e.size) +
                             " bytes; the game reads at most " + std::to_string(max) + " of it");
    }
    // A slot still at -1 was claimed by no entry.
    for (std::size_t k = 0; k < kDataFiles.size(); k++)
        if (plan.data[k] < 0) faults.push_back(std::string(kDataFiles[k].name) + ": is missing");
    if (plan.manifest < 0) faults.push_back(std::string(kManifestName) + ": is missing");
    return faults;
}

// ---------------------------------------------------------------- identity

std::string content_hash(const SetContent &set) {
    // The manifest takes no part in the hash, so changing a title or author leaves it as it was.
    // Any change to the bytes mixed in, or to their order, gives existing sets new hashes and
    // therefore new names from save_folder_name.
    std::uint64_t h = 14695981039346656037ull;
    // The xor comes before the multiplication, as FNV-1a requires, and the product wraps modulo 2
    // to the 64th.
    auto mix = [&h](std::uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    for (std::size_t k = 0; k < kDataFiles.size(); k++) {
        // Each file is mixed as its name, a zero byte, its length and then its bytes. This marks
        // where one file ends, so moving bytes from one file to the next changes what is hashed.
        for (const char *p = kDataFiles[k].name; *p; p++) mix(static_cast<std::uint8_t>(*p));
        mix(0);
        std::uint64_t n = set.data[k].size();
        // The length goes in lowest byte first, whatever the machine's byte order: 258 is mixed as
        // 2, 1 and six zeros.
        for (int i = 0; i < 8; i++) mix(static_cast<std::uint8_t>(n >> (8 * i)));
        for (std::uint8_t b : set.data[k]) mix(b);
    }
    char hex[17];
    // Zero padding makes the result exactly 16 digits, and the array has one more place for the
    // terminator.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

std::string save_folder_name(const SetContent &set) {
    std::string name;
    for (char ch : set.manifest.title) {
        auto c = static_cast<unsigned char>(ch);
        // Separators and control characters become underscores, so "A/B" gives a folder "A_B-"
        // followed by the hash.
        name += c < 0x20 || c == 0x7f || ch == '/' || ch == '\\' ? '_' : ch;
    }
    if (name.empty()) name = "set";
    // A leading dot would hide the folder on Unix. The name cannot be empty here, because the line
    // above has filled it.
    if (name[0] == '.') name[0] = '_';
    std::string hash = content_hash(set);
    // Keeps the whole name within 255 bytes, a common limit for file names: less the dash and 16
    // hash digits, 238 remain for the title. Only the title is cut, at a whole character, so the
    // hash stays complete and keeps sets with equal titles apart.
    std::size_t room = 255 - 1 - hash.size();
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) cut--;
        name.resize(cut);
    }
    return name + "-" + hash;
}

}  // namespace qset
