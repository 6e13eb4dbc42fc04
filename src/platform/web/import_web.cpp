// "Add a set" in the page: sheets (CSV, and every format quadrelle-db
// import reads) made into a set's data files by quadrelle-db's own import
// and check, compiled for the page as a WebAssembly module of its own
// (set_import.js and .wasm), loaded only when sheets are added. The page
// puts the sheets into /in of the module's file system, the standard set's
// data files into /base, and calls set_import; every bad row comes back as
// the tool prints it ("questions.csv:4: ..."), and nothing is made unless
// all of them are sound.
#include <emscripten/emscripten.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "qdb.h"

namespace {

std::string answer;
std::array<qdb::Bytes, 5> made;
const char *const kNames[5] = {"ques.db", "quesph.db", "picture.ndx", "picture.db", "fillin.db"};

std::optional<qdb::Bytes> file_bytes(const std::string &path, std::string &why) {
    return qdb::read_input(path, 1u << 22, why);
}

}  // namespace

extern "C" {

// Imports the sheets in /in (their names one a line in names): 0 with the
// set's data files made (set_import_file), else 1 with the messages in
// set_import_log. What the sheets do not give comes from /base.
EMSCRIPTEN_KEEPALIVE int set_import(const char *names) {
    answer.clear();
    for (auto &m : made) m.clear();
    std::vector<std::string> files;
    std::string list = names;
    for (std::size_t pos = 0; pos < list.size();) {
        std::size_t nl = list.find('\n', pos);
        if (nl == std::string::npos) nl = list.size();
        if (nl > pos) files.push_back(list.substr(pos, nl - pos));
        pos = nl + 1;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all("/out", ec);
    fs::create_directories("/out", ec);
    if (chdir("/in") != 0) {
        answer = "the sheets could not be read\n";
        return 1;
    }
    if (qdb::import_command(files, "/out", answer) != 0) return 1;
    answer.clear();
    std::vector<std::string> faults;
    for (int k = 0; k < 5; k++) {
        std::string why;
        auto data = file_bytes(std::string("/base/") + kNames[k], why);
        if (!data)
            faults.push_back(std::string(kNames[k]) + ": " + why);
        else
            made[static_cast<std::size_t>(k)] = std::move(*data);
    }
    try {
        std::string why;
        if (fs::exists("/out/questions.txt")) {
            auto text = file_bytes("/out/questions.txt", why);
            if (!text) throw std::runtime_error("questions.txt: " + why);
            auto questions = qdb::parse_questions(
                std::string_view(reinterpret_cast<const char *>(text->data()), text->size()),
                "questions.txt");
            made[0] = qdb::encode_questions(questions, false);
            made[1] = qdb::encode_questions(questions, true);
        }
        if (fs::exists("/out/phrases.txt")) {
            auto text = file_bytes("/out/phrases.txt", why);
            if (!text) throw std::runtime_error("phrases.txt: " + why);
            made[4] = qdb::encode_fillin(qdb::parse_phrases(
                std::string_view(reinterpret_cast<const char *>(text->data()), text->size()),
                "phrases.txt"));
        }
    } catch (const std::exception &e) {
        faults.push_back(e.what());
    }
    if (faults.empty()) {
        qdb::DataSet set;
        qdb::DataFile *d[5] = {&set.ques, &set.quesph, &set.index, &set.pictures, &set.fillin};
        for (std::size_t k = 0; k < 5; k++) d[k]->data = made[k];
        faults = qdb::check_set(set);
    }
    for (const std::string &f : faults) answer += f + "\n";
    return faults.empty() ? 0 : 1;
}

// What the last import said: its problems, one a line.
EMSCRIPTEN_KEEPALIVE const char *set_import_log() { return answer.c_str(); }

// Data file k (0-4) of the set made: its bytes and size.
EMSCRIPTEN_KEEPALIVE const std::uint8_t *set_import_file(int k) {
    return k >= 0 && k < 5 ? made[static_cast<std::size_t>(k)].data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int set_import_size(int k) {
    return k >= 0 && k < 5 ? static_cast<int>(made[static_cast<std::size_t>(k)].size()) : 0;
}

}  // extern "C"
