// Fuzz target: quadrelle-db check's readers. The input is the five data
// files: four lengths (16 bits, little-endian; 0xFFFF for a file that is
// missing) give ques.db, quesph.db, picture.ndx and fillin.db in that order,
// and the rest is picture.db. check names a file in every line and lists at
// most 50 problems of each; the records it reads encode back to the bytes
// they came from.
#include <algorithm>
#include <map>
#include <string>

#include "fuzz_check.h"
#include "qdb.h"

namespace {

// The bytes a decoder read are the start of the file.
void expect_prefix(const qdb::Bytes &encoded, const qdb::Bytes &file, const char *what) {
    fuzz_expect(
        encoded.size() <= file.size() && std::equal(encoded.begin(), encoded.end(), file.begin()),
        what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 8) return 0;
    qdb::DataSet set;
    qdb::DataFile *parts[4] = {&set.ques, &set.quesph, &set.index, &set.fillin};
    size_t pos = 8;
    for (int i = 0; i < 4; i++) {
        size_t n = size_t(data[2 * i]) | size_t(data[2 * i + 1]) << 8;
        if (n == 0xFFFF) {
            parts[i]->why = "cannot be read (No such file or directory)";
            continue;
        }
        n = std::min(n, size - pos);
        parts[i]->data = qdb::Bytes(data + pos, data + pos + n);
        pos += n;
    }
    set.pictures.data = qdb::Bytes(data + pos, data + size);

    std::size_t total = 0;
    std::vector<std::string> lines = qdb::check_set(set, &total);
    fuzz_expect((total == 0) == lines.empty(), "problems counted but none listed, or the reverse");
    std::map<std::string, size_t> per_file;
    for (const std::string &l : lines) {
        std::string file = l.substr(0, l.find(':'));
        fuzz_expect(file == "ques.db" || file == "quesph.db" || file == "picture.ndx" ||
                        file == "picture.db" || file == "fillin.db",
                    "a line that names no file");
        per_file[file]++;
    }
    for (const auto &[file, n] : per_file)
        fuzz_expect(n <= qdb::kProblemsListed + 1, "more than 50 problems listed for a file");

    for (qdb::DataFile *q : {&set.ques, &set.quesph}) {
        if (!q->data) continue;
        std::vector<qdb::Question> questions;
        for (const auto &r : qdb::decode_questions(*q->data, nullptr)) {
            qdb::Question question;
            question.shown = r;
            questions.push_back(question);
        }
        expect_prefix(qdb::encode_questions(questions, false), *q->data,
                      "question records that do not encode back");
    }
    if (set.fillin.data)
        expect_prefix(qdb::encode_fillin(qdb::decode_fillin(*set.fillin.data, nullptr)),
                      *set.fillin.data, "fill-in entries that do not encode back");
    if (set.index.data)
        expect_prefix(qdb::encode_index(qdb::decode_index(*set.index.data, nullptr)),
                      *set.index.data, "index entries that do not encode back");
    return 0;
}
