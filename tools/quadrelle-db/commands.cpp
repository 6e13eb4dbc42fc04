// The tool's commands: build, dump, check and picture.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "qdb.h"

namespace fs = std::filesystem;

namespace qdb {

namespace {

// Carries out the tool's commands, each of which appends its messages to a log and returns 0 for
// success or 1 for failure. Checking loads the five data files into a DataSet, runs one checker
// for each kind of file and shortens the list of problems file by file. Building and dumping are
// opposite conversions between those files and the text and PNG sources; both go on to the next
// section after a fault, so that one run reports as much as it can. Their results wait in an
// OutputSet, which is committed only when no fault was found.
std::string join(const std::string& dir, const std::string& name) {
    return (fs::path(dir) / name).string();
}

// A file's bytes, or a SourceError naming it and why it cannot be had.
Bytes read_or_throw(const std::string& path, std::size_t max_size) {
    std::string why;
    std::optional<Bytes> b = read_input(path, max_size, why);
    if (!b) throw SourceError(path, 0, why);
    return std::move(*b);
}

std::string read_source(const std::string& path) {
    Bytes b = read_or_throw(path, kTextMax);
    return std::string(b.begin(), b.end());
}

std::string problem_count(std::size_t n) {
    return std::to_string(n) + " problem" + (n == 1 ? "" : "s") + " found";
}

std::string lower(const std::string& s) {
    std::string r = s;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 may have.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Printable characters are shown in quotes, others as hex: a tab becomes 0x09.
std::string show_char(unsigned char c) {
    if (c >= 32 && c <= 126) return std::string("'") + static_cast<char>(c) + "'";
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", c);
    return buf;
}

// The first character outside printable ASCII, or -1.
int bad_char(const std::string& s) {
    for (char c : s) {
        // Without the cast a byte such as 0xE9 could come out negative and be mistaken for the -1
        // that means no bad character.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u > 126) return u;
    }
    return -1;
}

// Adds one line to out for each problem. The line must begin with the file name and a colon,
// because first_problems groups by that prefix. answers_distinct is set for ques.db only, so two
// answers in quesph.db may be alike.
void check_questions(const DataFile& file, const char* name, bool answers_distinct,
                     std::vector<std::string>& out) {
    std::string label = name;
    const std::optional<Bytes>& data = file.data;
    if (!data) {
        out.push_back(label + ": " + file.why);
        return;
    }
    std::vector<std::string> problems;
    // The decoder returns the records it could read along with its problems, so a damaged file
    // still has its readable records checked below.
    auto records = decode_questions(*data, &problems);
    for (const std::string& p : problems) out.push_back(label + ": " + p);
    if (records.size() != static_cast<std::size_t>(kQuestionCount))
        out.push_back(label + ": holds " + std::to_string(records.size()) +
                      " complete records; the game reads exactly " +
                      std::to_string(kQuestionCount));
    static const char* const field_names[5] = {"the question", "answer 0 (correct)", "answer 1",
                                               "answer 2", "answer 3"};
    for (std::size_t n = 0; n < records.size(); ++n) {
        std::string rec = label + ": record " + std::to_string(n) + ": ";
        for (int f = 0; f < 5; ++f) {
            const std::string& s = records[n][f];
            std::size_t max = f == 0 ? kQuestionMax : kAnswerMax;
            if (s.empty()) out.push_back(rec + field_names[f] + " is empty");
            if (s.size() > max)
                out.push_back(rec + field_names[f] + " has " + std::to_string(s.size()) +
                              " characters; at most " + std::to_string(max));
            // Only the first bad character of a field is reported, so a field in a foreign
            // encoding gives one line and not dozens.
            int c = bad_char(s);
            if (c >= 0)
                out.push_back(rec + field_names[f] + " holds " + show_char(c) +
                              ", not printable ASCII");
        }
        if (answers_distinct) {
            // Compares the six pairs of the four answers without regard to case, so "Mars" and
            // "MARS" count as the same. Empty answers are left out, having been reported above.
            for (int a = 1; a < 5; ++a)
                for (int b = a + 1; b < 5; ++b)
                    if (!records[n][a].empty() && lower(records[n][a]) == lower(records[n][b]))
                        out.push_back(rec + field_names[a] + " and " + field_names[b] +
                                      " are the same");
        }
    }
}

// A negative index means that the code has no label. Phrases and pictures share this test, as both
// carry the same two codes.
void check_codes(const std::string& rec, char category, char type, std::vector<std::string>& out) {
    if (category_index(category) < 0)
        out.push_back(rec + "category code " + show_char(static_cast<unsigned char>(category)) +
                      " is not in the label table ('0'-'9', 'a'-'d')");
    if (type_index(type) < 0)
        out.push_back(rec + "answer-type code " + show_char(static_cast<unsigned char>(type)) +
                      " is not in the label table ('0'-'9', 'a'-'z')");
}

// Holds phrases to a narrower alphabet than picture answers: lower-case letters and spaces, where
// check_pictures accepts any printable ASCII.
void check_fillin(const DataFile& file, std::vector<std::string>& out) {
    std::string label = "fillin.db";
    const std::optional<Bytes>& data = file.data;
    if (!data) {
        out.push_back(label + ": " + file.why);
        return;
    }
    std::vector<std::string> problems;
    auto entries = decode_fillin(*data, &problems);
    for (const std::string& p : problems) out.push_back(label + ": " + p);
    if (entries.size() != static_cast<std::size_t>(kPhraseCount))
        out.push_back(label + ": holds " + std::to_string(entries.size()) +
                      " complete entries; the game draws from exactly " +
                      std::to_string(kPhraseCount));
    for (std::size_t n = 0; n < entries.size(); ++n) {
        std::string rec = label + ": entry " + std::to_string(n) + ": ";
        const Puzzle& p = entries[n];
        check_codes(rec, p.category, p.type, out);
        if (p.text.empty() || p.text.size() > static_cast<std::size_t>(kPuzzleMax))
            out.push_back(rec + "the phrase has " + std::to_string(p.text.size()) +
                          " characters; it needs 1 to " + std::to_string(kPuzzleMax));
        for (char c : p.text) {
            if (c != ' ' && (c < 'a' || c > 'z')) {
                out.push_back(rec + "the phrase holds " + show_char(static_cast<unsigned char>(c)) +
                              "; only a-z and space are allowed");
                // One line a phrase is enough, so the scan stops at the first bad character.
                break;
            }
        }
    }
}

// The place of a record in picture.db is known only by adding up the lengths in picture.ndx.
// Without the index nothing in picture.db can be checked, while without picture.db the index
// entries still are.
void check_pictures(const DataFile& ndx_file, const DataFile& db_file,
                    std::vector<std::string>& out) {
    const std::optional<Bytes>& ndx = ndx_file.data;
    const std::optional<Bytes>& db = db_file.data;
    // Both files are reported before the return below, so a missing index doesn't hide a missing
    // picture.db.
    if (!ndx) out.push_back("picture.ndx: " + ndx_file.why);
    if (!db) out.push_back("picture.db: " + db_file.why);
    if (!ndx) return;
    std::vector<std::string> problems;
    auto entries = decode_index(*ndx, &problems);
    for (const std::string& p : problems) out.push_back("picture.ndx: " + p);
    if (entries.size() != static_cast<std::size_t>(kPictureCount))
        out.push_back("picture.ndx: holds " + std::to_string(entries.size()) +
                      " complete entries; the game uses exactly " + std::to_string(kPictureCount) +
                      " (0 the title, 1-39 the boards)");
    // Start of the current record: after lengths of 100 and 250 the third record starts at 350.
    long offset = 0;
    bool offsets_ok = true;
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const IndexEntry& e = entries[n];
        std::string rec = "picture.ndx: entry " + std::to_string(n) + ": ";
        check_codes(rec, e.category, e.type, out);
        if (e.answer.empty() || e.answer.size() > static_cast<std::size_t>(kPuzzleMax))
            out.push_back(rec + "the answer has " + std::to_string(e.answer.size()) +
                          " characters; it needs 1 to " + std::to_string(kPuzzleMax));
        int c = bad_char(e.answer);
        if (c >= 0)
            out.push_back(rec + "the answer holds " + show_char(static_cast<unsigned char>(c)) +
                          ", not printable ASCII");
        std::string drec = "picture.db: record " + std::to_string(n) + ": ";
        // A length out of range is reported, but unless it is negative the walk goes on with it,
        // since the next record's place still follows from it.
        if (e.length < 5 || e.length > kRecordMax) {
            out.push_back(rec + "the record length " + std::to_string(e.length) +
                          " is outside 5 to " + std::to_string(kRecordMax));
        }
        if (e.length < 0) {
            offsets_ok = false;  // later records' places cannot be trusted
        }
        // A zero length has been reported above; it has nothing to unpack and doesn't move the
        // offset.
        if (db && offsets_ok && e.length > 0) {
            // With 300 bytes in the file, a record of 60 at offset 250 is reported as bytes 250 to
            // 309 of 300. Clearing offsets_ok then keeps each later record from being reported for
            // the same cause.
            if (offset + e.length > static_cast<long>(db->size())) {
                out.push_back(drec + "lies beyond the end of picture.db (bytes " +
                              std::to_string(offset) + " to " +
                              std::to_string(offset + e.length - 1) + " of " +
                              std::to_string(db->size()) + ")");
                offsets_ok = false;
            } else {
                Bytes record(db->begin() + offset, db->begin() + offset + e.length);
                std::vector<std::uint8_t> pixels;
                std::string why;
                if (!unpack_runs(record, pixels, why, kPicturePixels))
                    out.push_back(drec + why);
                else if (pixels.size() != static_cast<std::size_t>(kPicturePixels))
                    out.push_back(drec + "the runs give " + std::to_string(pixels.size()) +
                                  " pixels, not " + std::to_string(kPicturePixels));
            }
        }
        offset += e.length;
    }
    // Left-over bytes mean something only if the walk reached the last entry with each length
    // usable.
    if (db && offsets_ok && offset < static_cast<long>(db->size()))
        out.push_back("picture.db: " + std::to_string(static_cast<long>(db->size()) - offset) +
                      " bytes after the last record");
}

}  // namespace

// Keeps at most kProblemsListed lines for each file, so one badly damaged file can't crowd out the
// others. With three problems over the limit, the file's closing line says "3 more problems not
// listed".
std::vector<std::string> first_problems(std::vector<std::string> all) {
    // In the order found; how many more of each file at the end.
    std::vector<std::string> out;
    std::vector<std::pair<std::string, std::size_t>> counts;  // file, problems
    for (std::string& p : all) {
        // The group is the text before the first colon; a message without one forms a group of its
        // own. It has to be copied here, before p is moved from below.
        std::string file = p.substr(0, p.find(':'));
        auto c = std::find_if(counts.begin(), counts.end(),
                              [&](const auto& fc) { return fc.first == file; });
        if (c == counts.end()) {
            counts.emplace_back(file, 0);
            // emplace_back may move the vector's storage and leave c dangling, so c is taken
            // again.
            c = counts.end() - 1;
        }
        // The count goes on past the limit, because the closing lines need the full number.
        if (++c->second <= kProblemsListed) out.push_back(std::move(p));
    }
    for (const auto& [file, n] : counts)
        if (n > kProblemsListed)
            out.push_back(file + ": " + std::to_string(n - kProblemsListed) + " more problem" +
                          (n - kProblemsListed == 1 ? "" : "s") + " not listed");
    return out;
}

// Never stops at a file that cannot be read: its data stays empty and why holds the reason, which
// the checkers then report as a problem of that file.
DataSet read_data_set(const std::string& dir) {
    DataSet set;
    struct {
        DataFile* file;
        const char* name;
        std::size_t max;
    } const files[] = {{&set.ques, "ques.db", kQuestionFileMax},
                       {&set.quesph, "quesph.db", kQuestionFileMax},
                       {&set.index, "picture.ndx", kIndexFileMax},
                       {&set.pictures, "picture.db", kPictureFileMax},
                       {&set.fillin, "fillin.db", kFillinFileMax}};
    for (const auto& f : files) f.file->data = read_input(join(dir, f.name), f.max, f.file->why);
    return set;
}

std::vector<std::string> check_set(const DataSet& set, std::size_t* total) {
    std::vector<std::string> all;
    check_questions(set.ques, "ques.db", true, all);
    check_questions(set.quesph, "quesph.db", false, all);
    check_pictures(set.index, set.pictures, all);
    check_fillin(set.fillin, all);
    // Taken before the list is shortened, so the caller's count includes the problems that are not
    // listed. total may be null.
    if (total) *total = all.size();
    return first_problems(std::move(all));
}

std::vector<std::string> check_dir(const std::string& dir, std::size_t* total) {
    return check_set(read_data_set(dir), total);
}

// Prints total and not problems.size(), which leaves out unlisted problems and counts the closing
// "more problems" lines.
int check_command(const std::string& data_dir, std::string& log) {
    std::size_t total = 0;
    std::vector<std::string> problems = check_dir(data_dir, &total);
    for (const std::string& p : problems) log += p + "\n";
    if (problems.empty()) {
        log += "all five files are sound\n";
        return 0;
    }
    log += problem_count(total) + "\n";
    return 1;
}

int build_command(const std::string& src_dir, const std::string& out_dir, std::string& log) {
    // Every source is read and checked first; the five files are written
    // only when all of them can be, and then all at once.
    OutputSet out;
    // Faults are collected and not logged at once, so that first_problems can shorten them at the
    // end; warnings go straight to the log.
    std::vector<std::string> faults;
    auto fail = [&](const std::string& msg) { faults.push_back(msg); };
    // A wrong number of entries doesn't stop the build, though check_command will count it as a
    // problem in the files built.
    auto warn_count = [&](const std::string& file, std::size_t n, int want) {
        if (n != static_cast<std::size_t>(want))
            log += "warning: " + file + " holds " + std::to_string(n) +
                   " entries; the game needs " + std::to_string(want) + "\n";
    };

    // Questions.
    try {
        std::string path = join(src_dir, "questions.txt");
        auto questions = parse_questions(read_source(path), path);
        warn_count(path, questions.size(), kQuestionCount);
        // One source gives both files, which dump_command reads back as the shown and the spoken
        // texts.
        out.add(join(out_dir, "ques.db"), encode_questions(questions, false));
        out.add(join(out_dir, "quesph.db"), encode_questions(questions, true));
    } catch (const std::exception& e) {
        fail(e.what());
    }

    // Fill-in phrases.
    try {
        std::string path = join(src_dir, "phrases.txt");
        auto phrases = parse_phrases(read_source(path), path);
        warn_count(path, phrases.size(), kPhraseCount);
        out.add(join(out_dir, "fillin.db"), encode_fillin(phrases));
    } catch (const std::exception& e) {
        fail(e.what());
    }

    // Pictures.
    try {
        std::string path = join(src_dir, "pictures.txt");
        auto pictures = parse_pictures(read_source(path), path);
        warn_count(path, pictures.size(), kPictureCount);
        std::vector<IndexEntry> index;
        Bytes db;
        for (const Puzzle& p : pictures) {
            // A bad picture is noted with its line in pictures.txt and the loop goes on to the
            // next. The index and the records then lack that picture, but the fault keeps them
            // from being written.
            try {
                Picture pic = read_picture_png(join(src_dir, p.png), false);
                Bytes rec = pack_picture(pic);
                if (rec.size() > static_cast<std::size_t>(kRecordMax))
                    throw SourceError(join(src_dir, p.png), 0,
                                      "packs into " + std::to_string(rec.size()) +
                                          " bytes; at most " + std::to_string(kRecordMax));
                // The index entry and the bytes must be added together and in the same order, as a
                // record is found only by the lengths before it: after a first record of 120
                // bytes, the second starts at 120.
                index.push_back({p.category, p.type, p.text, static_cast<int>(rec.size())});
                db.insert(db.end(), rec.begin(), rec.end());
            } catch (const std::exception& e) {
                fail(path + ":" + std::to_string(p.line) + ": " + e.what());
            }
        }
        out.add(join(out_dir, "picture.ndx"), encode_index(index));
        out.add(join(out_dir, "picture.db"), db);
    } catch (const std::exception& e) {
        fail(e.what());
    }

    std::string why;
    // A failed commit becomes a fault as well, which is why faults is tested again on the next
    // line.
    if (faults.empty() && !out.commit(why)) fail(why);
    if (faults.empty()) return 0;
    for (const std::string& f : first_problems(faults)) log += f + "\n";
    log += problem_count(faults.size()) + "; nothing written\n";
    return 1;
}

// Turns the data files back into sources that build_command can read. Each of the three sections
// gives up at its first fault, unlike check_command, but the later sections still run.
int dump_command(const std::string& data_dir, const std::string& out_dir, std::string& log) {
    std::error_code ec;
    // equivalent compares the directories themselves, so another spelling of the same path is
    // caught too. The directory is tested for existence first because one not yet made cannot be
    // the data directory. Were they the same, the dump could replace the questions.txt that it
    // reads categories from.
    if (fs::exists(out_dir, ec) && fs::equivalent(data_dir, out_dir, ec)) {
        log += "dump: the output directory must differ from the data directory\n";
        return 1;
    }
    OutputSet out;
    std::size_t faults = 0;
    // Logged at once and only counted: with one fault a section at most, there is no list to
    // shorten.
    auto fail = [&](const std::string& msg) {
        log += msg + "\n";
        ++faults;
    };

    // Questions, with the categories taken from a questions.txt beside the
    // files when its record n has the same shown texts.
    try {
        std::string shown_path = join(data_dir, "ques.db");
        std::string spoken_path = join(data_dir, "quesph.db");
        std::vector<std::string> problems;
        auto records = decode_questions(read_or_throw(shown_path, kQuestionFileMax), &problems);
        if (!problems.empty()) throw SourceError(shown_path, 0, problems[0]);
        // The shown texts stand in for the spoken ones unless quesph.db replaces them below.
        std::vector<std::array<std::string, 5>> spoken_records = records;
        // symlink_status looks at the link itself, so a link to nowhere counts as present and goes
        // on to be read, where it would otherwise pass for an absent file.
        if (fs::exists(fs::symlink_status(spoken_path, ec))) {
            // problems is still empty here, since the throw above leaves the section otherwise, so
            // it can serve again.
            spoken_records =
                decode_questions(read_or_throw(spoken_path, kQuestionFileMax), &problems);
            if (!problems.empty()) throw SourceError(spoken_path, 0, problems[0]);
            // The loop below uses one index for both lists, so they must be of equal length.
            if (spoken_records.size() != records.size())
                throw SourceError(spoken_path, 0,
                                  "holds " + std::to_string(spoken_records.size()) +
                                      " records, ques.db " + std::to_string(records.size()));
        } else {
            log += "note: no quesph.db; every text is spoken as shown\n";
        }
        std::vector<Question> side;
        try {
            std::string side_path = join(data_dir, "questions.txt");
            if (fs::exists(side_path, ec))
                side = parse_questions(read_source(side_path), side_path);
        } catch (const std::exception&) {
            // The side file only adds categories and topics, so one that doesn't parse is dropped
            // without failing the dump.
            side.clear();
        }
        std::vector<Question> questions(records.size());
        for (std::size_t n = 0; n < records.size(); ++n) {
            questions[n].shown = records[n];
            questions[n].spoken = spoken_records[n];
            // Matched by position and by all five texts. A question that was edited or moved keeps
            // the default category and topic, so it can't take those of another question.
            if (n < side.size() && side[n].shown == records[n]) {
                questions[n].category = side[n].category;
                questions[n].topic = side[n].topic;
            }
        }
        out.add_text(join(out_dir, "questions.txt"), write_questions(questions));
    } catch (const std::exception& e) {
        fail(e.what());
    }

    try {
        std::string path = join(data_dir, "fillin.db");
        std::vector<std::string> problems;
        auto phrases = decode_fillin(read_or_throw(path, kFillinFileMax), &problems);
        // A phrase file that decodes only in part is refused, so the dump can't quietly lose
        // entries.
        if (!problems.empty()) throw SourceError(path, 0, problems[0]);
        out.add_text(join(out_dir, "phrases.txt"), write_phrases(phrases));
    } catch (const std::exception& e) {
        fail(e.what());
    }

    try {
        std::string ndx_path = join(data_dir, "picture.ndx");
        std::string db_path = join(data_dir, "picture.db");
        Bytes ndx = read_or_throw(ndx_path, kIndexFileMax);
        Bytes db = read_or_throw(db_path, kPictureFileMax);
        std::vector<std::string> problems;
        auto entries = decode_index(ndx, &problems);
        if (!problems.empty()) throw SourceError(ndx_path, 0, problems[0]);
        std::vector<Puzzle> pictures;
        // The same walk as in check_pictures, but the first bad record ends it, since a picture
        // left out would shift the numbers of those after it.
        long offset = 0;
        for (std::size_t n = 0; n < entries.size(); ++n) {
            const IndexEntry& e = entries[n];
            std::string rec = "record " + std::to_string(n) + ": ";
            // A negative length has to be refused here, as it would put the end of the copied
            // range before its start.
            if (e.length < 0 || offset + e.length > static_cast<long>(db.size()))
                throw SourceError(db_path, 0, rec + "lies outside the file");
            Bytes record(db.begin() + offset, db.begin() + offset + e.length);
            offset += e.length;
            Picture pic;
            std::string why;
            if (!unpack_picture(record, pic, why)) throw SourceError(db_path, 0, rec + why);
            Puzzle p;
            p.category = e.category;
            p.type = e.type;
            p.text = e.answer;
            // The same name goes to the PNG and into pictures.txt, where build_command joins it to
            // the source directory to find the picture again.
            p.png = picture_file_name(static_cast<int>(n), e.answer);
            out.add(join(out_dir, p.png), encode_picture_png(pic));
            pictures.push_back(p);
        }
        out.add_text(join(out_dir, "pictures.txt"), write_pictures(pictures));
    } catch (const std::exception& e) {
        fail(e.what());
    }

    std::string why;
    // As in the build, a commit that fails raises the count, so the second test sees it.
    if (faults == 0 && !out.commit(why)) fail(why);
    if (faults == 0) return 0;
    log += problem_count(faults) + "; nothing written\n";
    return 1;
}

// Packs a single picture by the steps and the size limit that build_command uses, except that the
// caller chooses whether to reduce, which the build never asks for. An empty out_png means that
// only the record is written.
int picture_command(const std::string& in_png, const std::string& out_rec,
                    const std::string& out_png, bool reduce, std::string& log) {
    try {
        Picture pic = read_picture_png(in_png, reduce);
        Bytes rec = pack_picture(pic);
        if (rec.size() > static_cast<std::size_t>(kRecordMax))
            throw SourceError(in_png, 0,
                              "packs into " + std::to_string(rec.size()) + " bytes; at most " +
                                  std::to_string(kRecordMax));
        // The record and the picture go into one set, so a single commit covers both.
        OutputSet out;
        out.add(out_rec, rec);
        if (!out_png.empty()) out.add(out_png, encode_picture_png(pic));
        std::string why;
        // Thrown so that a failed write ends in the same handler as a bad picture.
        if (!out.commit(why)) throw std::runtime_error(why);
        log += in_png + ": " + std::to_string(rec.size()) + " bytes, colours";
        // Pixels are indices into the palette of eight, so each must be below 8. Only the colours
        // in use are listed, in palette order: pixels of 0 and 3 alone print palette[0] and
        // palette[3].
        std::vector<bool> used(8, false);
        for (std::uint8_t e : pic.pixels) used[e] = true;
        for (int i = 0; i < 8; ++i) {
            if (!used[i]) continue;
            log += ' ';
            log += std::to_string(pic.palette[i]);
        }
        log += "\n";
        return 0;
    } catch (const std::exception& e) {
        log += std::string(e.what()) + "\n";
        return 1;
    }
}

}  // namespace qdb
