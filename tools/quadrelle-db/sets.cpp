// quadrelle-db's commands for the set file: pack, unpack, check, dump and
// import into one. Every fault is listed and then nothing is written.
#include "sets.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

// Where the install rules put the data files, from the tool's directory.
#ifndef QUADRELLE_DATA_FROM_TOOL
#define QUADRELLE_DATA_FROM_TOOL "../share/games/quadrelle"
#endif

namespace qdb {

// The set file's limits are the tool's own.
static_assert(qset::kDataFiles[0].max == kQuestionFileMax);
// The spoken questions share the bound of the shown ones: 485 * (77 + 4 * 40) = 114,945 bytes. The
// entries of kDataFiles stand in the same order as set.data, and the code below pairs the two by
// number.
static_assert(qset::kDataFiles[1].max == kQuestionFileMax);
// 40 * (2 + 31 + 2) = 1,400 bytes: two code bytes, the longest answer with its end byte and a
// 16-bit length for each picture.
static_assert(qset::kDataFiles[2].max == kIndexFileMax);
static_assert(qset::kDataFiles[3].max == kPictureFileMax);
static_assert(qset::kDataFiles[4].max == kFillinFileMax);

namespace {

// Adds a separator only where one is lacking, so "a" and "a/" give the same path.
std::string join(const std::string& dir, const std::string& name) {
    return (fs::path(dir) / name).string();
}

// Only 1 takes the singular; 0 would read "0 problems". It is for commands that write, so check
// words its own count without "nothing written".
std::string problems_line(std::size_t n) {
    return std::to_string(n) + " problem" + (n == 1 ? "" : "s") + " found; nothing written\n";
}

// The listing is cut to kProblemsListed lines a file, but the count is of all the faults passed
// in. The fixed status 1 lets a caller return the result directly.
int report(const std::vector<std::string>& faults, std::string& log) {
    for (const std::string& f : first_problems(faults)) log += f + "\n";
    log += problems_line(faults.size());
    return 1;
}

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A folder of the tool's own for a step that goes through files, removed
// with everything in it when the step is done.
class TempDir {
  public:
    // mkdtemp replaces the six X's in the string's own buffer, so pattern then holds the real
    // name. When it fails path_ stays empty, and callers must test for that before they use the
    // folder.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quadrelle-db-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    // The error_code form keeps a failed removal from throwing out of the destructor. The folder
    // goes on every way out of the function that holds it, early returns included.
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The paths of a temporary folder in a log, put as the user knows them.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    // An empty text is found at every position, so the loop below would insert without end.
    if (from.empty()) return s;
    // The search goes on after the text just put in, so a replacement that itself contains the
    // searched text is not replaced again.
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// The manifest: the folder's manifest.txt (when there is one), the command
// line over it, the set's title from the file's name when neither gives one,
// and the time it is made (SOURCE_DATE_EPOCH, when set, for a reproducible
// build).
bool make_manifest(const std::string& dir, const std::string& file, const ManifestOptions& opts,
                   qset::Manifest& m, std::string& why) {
    // Later steps win: the title from the file name, then manifest.txt, then the options, and last
    // the format and the time, which neither of those can set.
    m = qset::Manifest{};
    m.title = qset::set_file_stem(file);
    // An import into a set passes an empty dir, so its manifest comes from the options and the
    // defaults alone.
    if (!dir.empty()) {
        std::string path = join(dir, qset::kManifestName);
        std::error_code ec;
        // symlink_status looks at the link itself, so a manifest.txt that points nowhere counts as
        // present and is reported as unreadable instead of being passed over.
        if (fs::exists(fs::symlink_status(path, ec))) {
            std::string read_why;
            std::optional<Bytes> text = read_input(path, qset::kManifestMax, read_why);
            if (!text) {
                why = path + ": " + read_why;
                return false;
            }
            if (!qset::parse_manifest(text_of(*text), m, read_why, m.title)) {
                why = path + ": " + read_why;
                return false;
            }
        }
    }
    // An option counts as given even when its value is empty: --author= clears an author that
    // manifest.txt named.
    if (opts.title) m.title = *opts.title;
    if (opts.author) m.author = *opts.author;
    if (opts.licence) m.licence = *opts.licence;
    if (opts.language) m.language = *opts.language;
    m.format = qset::kFormat;
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char* end = nullptr;
        long long v = std::strtoll(epoch, &end, 10);
        // Only a whole, non-negative decimal number is taken: "86400" sets the time, while "",
        // "12x" and "-5" leave the clock's time in force.
        if (*epoch && *end == 0 && v >= 0) now = v;
    }
    m.made = qset::made_text(now);
    // Checked last, so that values from the options and the file name meet the same rules as those
    // from manifest.txt.
    std::string fault = qset::manifest_fault(m);
    if (!fault.empty()) {
        why = file + ": " + fault;
        return false;
    }
    return true;
}

// The set checked as check does, then written to file whole or not at all.
int write_checked_set(const qset::SetContent& set, const std::string& file, std::string& log) {
    // check_set cuts its list, so the count must come from total: 60 problems in one file give 50
    // lines and one for the rest, and the closing line still says 60.
    std::size_t total = 0;
    std::vector<std::string> problems = check_set(data_set_of(set), &total);
    if (!problems.empty()) {
        for (const std::string& p : problems) log += p + "\n";
        log += problems_line(total);
        return 1;
    }
    // The whole archive is built in memory first, so a refusal by write_set comes before anything
    // at the output path is touched.
    Bytes archive;
    std::string why;
    if (!qset::write_set(set, archive, why)) {
        log += file + ": " + why + "\nnothing written\n";
        return 1;
    }
    OutputSet out;
    out.add(file, archive);
    if (!out.commit(why)) {
        log += why + "\nnothing written\n";
        return 1;
    }
    log += file + ": \"" + set.manifest.title + "\" (" + set.manifest.language + "), " +
           std::to_string(archive.size()) + " bytes\n";
    return 0;
}

}  // namespace

DataSet data_set_of(const qset::SetContent& set) {
    DataSet d;
    // The pointers must follow the order of kDataFiles: a swap here would have one file's bytes
    // checked by another's rules.
    DataFile* files[5] = {&d.ques, &d.quesph, &d.index, &d.pictures, &d.fillin};
    for (std::size_t k = 0; k < 5; k++) files[k]->data = set.data[k];
    return d;
}

std::string installed_data_dir() {
    std::error_code ec;
    // The link leads to the running program itself, so the result does not depend on the current
    // directory or on how the tool was called.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    // Installed, and in a build tree (build/<kind>/game beside tools/).
    for (const char* rel : {QUADRELLE_DATA_FROM_TOOL, "../../game"}) {
        fs::path dir = exe.parent_path() / rel;
        // ques.db alone marks a data folder, and the first match wins, the installed place before
        // the build tree. The path is then resolved to be free of "..", since it is shown to the
        // user.
        if (fs::is_regular_file(dir / "ques.db", ec)) return fs::weakly_canonical(dir, ec).string();
    }
    return "";
}

int pack_command(const std::string& dir, const std::string& file, const ManifestOptions& opts,
                 std::string& log) {
    std::vector<std::string> faults;
    DataSet data = read_data_set(dir);
    std::error_code ec;
    // Without ques.db but with questions.txt the folder is taken for one of sources, and one hint
    // replaces the list of unreadable data files. A manifest fault is still gathered and reported
    // with it.
    if (!data.ques.data && fs::exists(join(dir, "questions.txt"), ec))
        faults.push_back(dir +
                         ": holds sources, not data files: build them first (quadrelle-db "
                         "build " +
                         dir + " " + dir + ")");
    qset::SetContent set;
    std::string why;
    if (!make_manifest(dir, file, opts, set.manifest, why)) faults.push_back(why);
    if (!faults.empty()) return report(faults, log);
    const std::optional<Bytes>* files[5] = {&data.ques.data, &data.quesph.data, &data.index.data,
                                            &data.pictures.data, &data.fillin.data};
    // The first unread file ends the command, but check_set is given the whole folder, so the user
    // also sees the problems of the files that could be read.
    for (std::size_t k = 0; k < 5; k++) {
        if (!*files[k]) {
            // Unread files: check says which, and why.
            std::size_t total = 0;
            for (const std::string& p : check_set(data, &total)) log += p + "\n";
            log += problems_line(total);
            return 1;
        }
        set.data[k] = **files[k];
    }
    return write_checked_set(set, file, log);
}

int unpack_command(const std::string& file, const std::string& dir, std::string& log) {
    qset::ReadResult r = qset::read_set_file(file);
    if (!r.set) return report(r.errors, log);
    // The five data files and the manifest go into one OutputSet, so a failure on the last one
    // leaves the older files of the folder as they were.
    OutputSet out;
    for (std::size_t k = 0; k < qset::kDataFiles.size(); k++)
        out.add(join(dir, qset::kDataFiles[k].name), r.set->data[k]);
    // Written under the name that make_manifest reads, so packing the folder again keeps the
    // title, author, licence and language; only the time is made anew.
    out.add_text(join(dir, qset::kManifestName), qset::manifest_text(r.set->manifest));
    std::string why;
    if (!out.commit(why)) {
        log += why + "\nnothing written\n";
        return 1;
    }
    log += dir + ": the five data files and " + qset::kManifestName + " of \"" +
           r.set->manifest.title + "\"\n";
    return 0;
}

int check_set_file_command(const std::string& file, std::string& log) {
    qset::ReadResult r = qset::read_set_file(file);
    // A file that cannot be read as a set ends here, as there are no contents to check. The
    // contents are judged further down by check_set, the same test that write_checked_set applies
    // before writing.
    if (!r.set) {
        for (const std::string& e : first_problems(r.errors)) log += e + "\n";
        log += std::to_string(r.errors.size()) + " problem" + (r.errors.size() == 1 ? "" : "s") +
               " found\n";
        return 1;
    }
    const qset::Manifest& m = r.set->manifest;
    // Author, licence and time are left out when empty, while title and language are printed in
    // every case.
    log += file + ": \"" + m.title + "\"" + (m.author.empty() ? "" : " by " + m.author) +
           (m.licence.empty() ? "" : ", licence " + m.licence) + ", language " + m.language +
           (m.made.empty() ? "" : ", made " + m.made) + "\n";
    std::size_t total = 0;
    std::vector<std::string> problems = check_set(data_set_of(*r.set), &total);
    // check_set names only the data file inside the set, so the set's own name goes in front.
    for (const std::string& p : problems) log += file + ": " + p + "\n";
    if (problems.empty()) {
        log += "all five files are sound\n";
        return 0;
    }
    log += std::to_string(total) + " problem" + (total == 1 ? "" : "s") + " found\n";
    return 1;
}

int dump_set_file_command(const std::string& file, const std::string& out_dir, std::string& log) {
    qset::ReadResult r = qset::read_set_file(file);
    if (!r.set) return report(r.errors, log);
    // dump reads a folder: the set's files go to one of the tool's own first.
    TempDir tmp;
    if (tmp.path().empty()) {
        log += "dump: cannot make a temporary folder\nnothing written\n";
        return 1;
    }
    OutputSet staged;
    for (std::size_t k = 0; k < qset::kDataFiles.size(); k++)
        staged.add(join(tmp.path(), qset::kDataFiles[k].name), r.set->data[k]);
    std::string why, dumped;
    // The files must be on the disk before dump_command runs, since it reads them back from the
    // folder by name.
    if (!staged.commit(why)) {
        log += why + "\nnothing written\n";
        return 1;
    }
    int status = dump_command(tmp.path(), out_dir, dumped);
    // The slash is part of the searched text, so the temporary path of ques.db becomes the set's
    // name, a colon and "ques.db".
    log += replace_all(dumped, tmp.path() + "/", file + ": ");
    if (status != 0) return status;
    // dump_command knows nothing of the manifest, so it is added here, once the dump has
    // succeeded. write_text throws on failure, which is turned into a log line and status 1.
    try {
        write_text(join(out_dir, qset::kManifestName), qset::manifest_text(r.set->manifest));
    } catch (const std::exception& e) {
        log += std::string(e.what()) + "\n";
        return 1;
    }
    return 0;
}

int import_set_command(const std::vector<std::string>& csv_files, const std::string& file,
                       const ManifestOptions& opts, const std::string& base, std::string& log) {
    TempDir tmp;
    if (tmp.path().empty()) {
        log += "import: cannot make a temporary folder\nnothing written\n";
        return 1;
    }
    // The sheets as import takes them into a folder, then into the set.
    std::string imported;
    // The folder import does the reading and checking of the sheets and leaves questions.txt,
    // phrases.txt or both in the temporary folder. Which of them exist later decides what is
    // replaced.
    int status = import_command(csv_files, tmp.path(), imported);
    imported = replace_all(imported, join(tmp.path(), "questions.txt"), file);
    imported = replace_all(imported, join(tmp.path(), "phrases.txt"), file);
    if (status != 0) {
        log += imported;
        return status;
    }
    std::string from = base.empty() ? installed_data_dir() : base;
    if (from.empty()) {
        log +=
            "import: no installed game to take the pictures from; name a folder of data files "
            "or a set file with --base\nnothing written\n";
        return 1;
    }
    qset::SetContent set;
    std::vector<std::string> faults;
    std::error_code ec;
    // A regular file is read as a set file; anything else is taken for a folder of data files.
    if (fs::is_regular_file(from, ec)) {
        qset::ReadResult r = qset::read_set_file(from);
        if (!r.set) return report(r.errors, log);
        // Only the data is taken from the base set. Its title, author and licence do not pass to
        // the new one.
        set.data = r.set->data;
    } else {
        DataSet d = read_data_set(from);
        DataFile* files[5] = {&d.ques, &d.quesph, &d.index, &d.pictures, &d.fillin};
        for (std::size_t k = 0; k < 5; k++) {
            if (files[k]->data)
                set.data[k] = *files[k]->data;
            else
                faults.push_back(join(from, qset::kDataFiles[k].name) + ": " + files[k]->why);
        }
    }
    // This must come after the base is loaded, as the sheets' data overwrites entries 0, 1 and 4.
    // The index and the pictures, entries 2 and 3, stay the base's.
    try {
        std::string q = join(tmp.path(), "questions.txt"), p = join(tmp.path(), "phrases.txt");
        if (fs::exists(q)) {
            // Both question files are encoded from one parsed list, shown texts first and then
            // spoken, so record n is the same question in each.
            auto questions = parse_questions(text_of(*read_file(q)), q);
            set.data[0] = encode_questions(questions, false);
            set.data[1] = encode_questions(questions, true);
        }
        if (fs::exists(p)) set.data[4] = encode_fillin(parse_phrases(text_of(*read_file(p)), p));
    } catch (const std::exception& e) {
        faults.push_back(e.what());
    }
    std::string why;
    if (!make_manifest("", file, opts, set.manifest, why)) faults.push_back(why);
    if (!faults.empty()) return report(faults, log);
    // The outcome is held back so that the import's notes come before it on success. On failure
    // those notes are dropped and only the problems are logged.
    std::string made;
    status = write_checked_set(set, file, made);
    if (status == 0) log += imported + "pictures and what the sheets did not give: " + from + "\n";
    log += made;
    return status;
}

}  // namespace qdb
