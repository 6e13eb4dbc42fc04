// quadrelle-db: the content tool. See data/README.md for the source formats.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "qdb.h"
#include "sets.h"

namespace {

// The usage text: on standard output with status 0 when asked for with
// --help, else on standard error with status 2.
int usage(bool asked = false) {
    std::fputs(
        "usage:\n"
        "  quadrelle-db --help | --version\n"
        "  quadrelle-db build SRC_DIR OUT_DIR    sources into the five data files\n"
        "  quadrelle-db dump DATA_DIR OUT_DIR    the five data files back into sources\n"
        "  quadrelle-db check DATA_DIR           check the five data files\n"
        "  quadrelle-db check FILE.quadrelle     check a set file\n"
        "  quadrelle-db dump FILE.quadrelle OUT_DIR\n"
        "                                        a set file back into sources\n"
        "  quadrelle-db pack DATA_DIR FILE.quadrelle [--title T] [--author A]\n"
        "                    [--licence L] [--language TAG]\n"
        "                                        the five data files into a set file\n"
        "  quadrelle-db unpack FILE.quadrelle DIR\n"
        "                                        a set file into its data files\n"
        "  quadrelle-db picture [--reduce] IN.png OUT.rec [--png OUT.png]\n"
        "                                        pack one picture (and write it back as\n"
        "                                        the indexed PNG the build reads)\n"
        "  quadrelle-db import [-o DIR | --output=DIR] FILE...\n"
        "                                        spreadsheet exports into questions.txt\n"
        "                                        and phrases.txt in DIR (default .)\n"
        "  quadrelle-db import -o FILE.quadrelle [--base DATA_DIR|SET] [--title T]\n"
        "                    [--author A] [--licence L] [--language TAG] FILE.csv...\n"
        "                                        spreadsheet exports into a set file,\n"
        "                                        the pictures from the installed game\n"
        "\n"
        "import reads, each told by its content: a questions or phrases sheet saved\n"
        "as CSV UTF-8 (its header names the columns), the quiz-maker spreadsheet\n"
        "template's CSV export (Question, Answer 1-4, Correct answer(s)), Moodle's\n"
        "Aiken and GIFT files (multiple-choice questions; the other kinds are listed\n"
        "and skipped), and the Open Trivia Database's JSON (type multiple; its\n"
        "questions are under CC BY-SA 4.0). See man quadrelle-db.\n",
        asked ? stdout : stderr);
    return asked ? 0 : 2;
}

// Writes to standard error directly instead of to the log, and returns 2 so that import_main can
// report and leave in one statement.
int option_error(const std::string& what) {
    std::fprintf(stderr, "quadrelle-db: import: %s (see quadrelle-db --help)\n", what.c_str());
    return 2;
}

// import's options, GNU style: -o DIR, -oDIR, --output DIR, --output=DIR;
// "--" ends the options.
int import_main(const std::vector<std::string>& args, std::string& log) {
    std::string out_dir = ".";
    std::vector<std::string> files;
    bool options = true;
    // args[0] is the word import itself, so the scan starts at 1. Options and files may be mixed:
    // in "import a.csv -o out b.csv" both files are kept and out becomes the directory.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and an empty argument are shorter than two characters and so count as files.
        // Once "--" has been seen, this test takes everything, so a file named -x.csv can still be
        // given.
        if (!options || a.size() < 2 || a[0] != '-') {
            files.push_back(a);
        } else if (a == "--") {
            options = false;
        } else if (a == "-o" || a == "--output") {
            if (i + 1 == args.size()) return option_error("option '" + a + "' needs a directory");
            out_dir = args[++i];
        } else if (a.rfind("--output=", 0) == 0) {
            out_dir = a.substr(9);
        } else if (a.rfind("-o", 0) == 0) {
            // The exact "-o" was handled above, so at least one character follows here: -oout
            // gives out. A long option cannot land here, since its second character is a dash.
            out_dir = a.substr(2);
        } else {
            return option_error("unknown option '" + a + "'");
        }
        // Only an option can empty out_dir, as in "--output=" with nothing after it. Testing
        // inside the loop reports this even if a later option would have given a directory.
        if (out_dir.empty()) return option_error("the output directory is empty");
    }
    if (files.empty()) return option_error("no file given");
    return qdb::import_command(files, out_dir, log);
}

int run(int argc, char** argv) {
    // The program's name in argv[0] is dropped, so args[0] is the command and the size checks
    // below count it too: build with its two directories is 3.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    if (args[0] == "--help" || args[0] == "-h") return usage(true);
    if (args[0] == "--version") {
        std::printf(
            "quadrelle-db %s\n"
            "Copyright (c) 2026 the Quadrelle developers\n"
            "Released under the MIT licence: free to use, copy, change and pass on,\n"
            "with no warranty.\n",
            QUADRELLE_VERSION);
        return 0;
    }
    std::string cmd = args[0];
    std::string log;
    int status;
    // The set-file commands share the words dump, check and import with the commands below, so
    // they get the first look at the arguments. A true result means the command was dealt with,
    // and only then is status read; on false the chain below sets it.
    if (qdb::run_set_command(args, log, status)) {
        std::fputs(log.c_str(), status == 0 ? stdout : stderr);
        return status;
    }
    // A known command with the wrong number of arguments matches no branch and falls to the last
    // else: build with SRC_DIR alone has size 2 and ends in the usage text with status 2.
    if (cmd == "build" && args.size() == 3) {
        status = qdb::build_command(args[1], args[2], log);
    } else if (cmd == "dump" && args.size() == 3) {
        status = qdb::dump_command(args[1], args[2], log);
    } else if (cmd == "check" && args.size() == 2) {
        status = qdb::check_command(args[1], log);
    } else if (cmd == "import") {
        status = import_main(args, log);
        // option_error has already printed its message, so the shared output of the log at the end
        // is passed over.
        if (status == 2) return status;
    } else if (cmd == "picture") {
        bool reduce = false;
        std::string out_png;
        std::vector<std::string> files;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--reduce") {
                reduce = true;
            } else if (args[i] == "--png" && i + 1 < args.size()) {
                out_png = args[++i];
            } else {
                files.push_back(args[i]);
            }
        }
        if (files.size() != 2) return usage();
        status = qdb::picture_command(files[0], files[1], out_png, reduce, log);
    } else {
        return usage();
    }
    std::fputs(log.c_str(), status == 0 ? stdout : stderr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The commands report their own faults; anything else that goes wrong
    // (memory running out) still ends with a message and status 1.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quadrelle-db: %s\n", e.what());
        return 1;
    }
}
