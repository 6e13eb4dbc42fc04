// What the import fuzz targets hold an import's result to: every message
// names the file and stays short, and what the import takes goes through the
// source it writes and back unchanged, as build reads it.
#pragma once
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "qdb.h"

// The file name must stand at the very start of each message.
inline void check_messages(const std::vector<std::string> &lines, const std::string &file) {
    for (const std::string &e : lines) {
        fuzz_expect(e.rfind(file, 0) == 0, "a message that does not name the file");
        fuzz_expect(e.size() < 400, "a message of more than 400 bytes");
    }
}

// Errors end the check after the messages, as there is then no result to write; skipped entries
// alone do not. The rest goes from the import to source text, through build's parser, and on to
// the binary records.
inline void check_import(const qdb::ImportResult &r, const std::string &file) {
    check_messages(r.errors, file);
    check_messages(r.skipped, file);
    if (!r.errors.empty()) return;
    fuzz_expect(r.kind != qdb::ImportResult::Unknown, "an import of no kind without a message");
    std::string source = qdb::imported_source(r, file);
    try {
        if (r.kind == qdb::ImportResult::Questions) {
            auto back = qdb::parse_questions(source, "questions.txt");
            fuzz_expect(back.size() == size_t(qdb::kQuestionCount), "not 485 questions written");
            for (size_t n = 0; n < back.size(); n++) {
                // The source holds 485 questions however few were imported, repeating them in
                // order: with 3 imported, record 3 is question 0 again and record 484 is question
                // 1. The modulo needs at least one question.
                const qdb::Question &q = r.questions[n % r.questions.size()];
                fuzz_expect(back[n].shown == q.shown, "a shown text changed on the way");
                fuzz_expect(back[n].spoken == q.spoken, "a spoken text changed on the way");
                fuzz_expect(back[n].category == q.category, "a category changed on the way");
            }
            // As the game's files: the five strings of every record.
            auto records = qdb::decode_questions(qdb::encode_questions(back, false), nullptr);
            // Only the number of records is compared here; the texts were compared above, after
            // parsing.
            fuzz_expect(records.size() == back.size(), "a record lost in ques.db");
        } else {
            auto back = qdb::parse_phrases(source, "phrases.txt");
            fuzz_expect(back.size() == size_t(qdb::kPhraseCount), "not 100 phrases written");
            for (size_t n = 0; n < back.size(); n++) {
                // Phrases repeat in the same way up to 100: with 30 imported, entry 95 is phrase
                // 5.
                const qdb::Puzzle &p = r.phrases[n % r.phrases.size()];
                fuzz_expect(back[n].text == p.text && back[n].category == p.category &&
                                back[n].type == p.type,
                            "a phrase changed on the way");
            }
            auto entries = qdb::decode_fillin(qdb::encode_fillin(back), nullptr);
            fuzz_expect(entries.size() == back.size(), "a phrase lost in fillin.db");
        }
    } catch (const qdb::SourceError &e) {
        // Printed first, because the failed check below aborts with only its own text and would
        // lose the parser's reason.
        std::fprintf(stderr, "%s\n", e.what());
        fuzz_expect(false, "build refuses the source that import wrote");
    }
}
