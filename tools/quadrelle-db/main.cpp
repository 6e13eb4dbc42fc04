// quadrelle-db: the content tool. See data/README.md for the source formats.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qdb.h"

namespace {

int usage() {
    std::fputs(
        "usage:\n"
        "  quadrelle-db build SRC_DIR OUT_DIR    sources into the five data files\n"
        "  quadrelle-db dump DATA_DIR OUT_DIR    the five data files back into sources\n"
        "  quadrelle-db check DATA_DIR           check the five data files\n"
        "  quadrelle-db picture [--reduce] IN.png OUT.rec [--png OUT.png]\n"
        "                                        pack one picture (and write it back as\n"
        "                                        the indexed PNG the build reads)\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    std::string cmd = args[0];
    std::string log;
    int status;
    if (cmd == "build" && args.size() == 3) {
        status = qdb::build_command(args[1], args[2], log);
    } else if (cmd == "dump" && args.size() == 3) {
        status = qdb::dump_command(args[1], args[2], log);
    } else if (cmd == "check" && args.size() == 2) {
        status = qdb::check_command(args[1], log);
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
