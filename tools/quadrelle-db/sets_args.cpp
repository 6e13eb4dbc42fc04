// quadrelle-db's command lines for the set file: which command a line is,
// and its options (--title T or --title=T, and so on).
#include <filesystem>

#include "sets.h"

namespace fs = std::filesystem;

namespace qdb {

namespace {

// True when set_file_stem takes an ending off the name: "maths.quadrelle" gives "maths", which
// differs, while a plain folder name stays equal.
bool ends_with_set(const std::string& path) {
    return qset::set_file_stem(path) != fs::path(path).filename().string();
}

// The error_code form makes a missing path simply false, with no exception. A link to a regular
// file counts as one.
bool is_regular(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Status 2 marks a wrong command line, apart from the 1 that the commands return for faults in
// their files.
int usage_fault(const std::string& cmd, const std::string& what, std::string& log) {
    log += "quadrelle-db: " + cmd + ": " + what + " (see quadrelle-db --help)\n";
    return 2;
}

// The manifest options and --base, GNU style (--title T or --title=T); the
// other arguments in rest. False with the fault in why.
bool take_options(const std::vector<std::string>& args, std::size_t from, bool import,
                  ManifestOptions& opts, std::string& base, std::string& out,
                  std::vector<std::string>& rest, std::string& why) {
    bool options = true;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and an empty argument are too short to be options and count as plain
        // arguments, as does everything after "--".
        if (!options || a.size() < 2 || a[0] != '-') {
            rest.push_back(a);
            continue;
        }
        if (a == "--") {
            options = false;
            continue;
        }
        std::string name = a, value;
        bool has_value = false;
        // Split at the first "=", so --title=a=b gives the value "a=b". Short options are not
        // split this way.
        if (std::size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            has_value = true;
        } else if (import && a.size() > 2 && a.rfind("-o", 0) == 0) {
            // The value may be joined to the option: -omaths.quadrelle names maths.quadrelle.
            name = "-o";
            value = a.substr(2);
            has_value = true;
        }
        std::optional<std::string>* field = name == "--title"      ? &opts.title
                                            : name == "--author"   ? &opts.author
                                            : name == "--licence"  ? &opts.licence
                                            : name == "--license"  ? &opts.licence
                                            : name == "--language" ? &opts.language
                                                                   : nullptr;
        // --base and the output options belong to import alone, so pack reports them as unknown.
        bool known = field || (import && (name == "--base" || name == "-o" || name == "--output"));
        if (!known) {
            why = "unknown option '" + a + "'";
            return false;
        }
        if (!has_value) {
            // A value after "=" may be empty, hence has_value and not a test of value. Otherwise
            // the next argument is taken whatever it looks like, even with a leading "-".
            if (i + 1 == args.size()) {
                why = "option '" + name + "' needs a value";
                return false;
            }
            value = args[++i];
        }
        // A repeated option overwrites the earlier one, so the last value counts.
        if (field)
            *field = value;
        else if (name == "--base")
            base = value;
        else
            out = value;
    }
    return true;
}

}  // namespace

bool run_set_command(const std::vector<std::string>& args, std::string& log, int& status) {
    if (args.empty()) return false;
    const std::string& cmd = args[0];
    ManifestOptions opts;
    std::string base, out, why;
    std::vector<std::string> rest;
    if (cmd == "pack") {
        if (!take_options(args, 1, false, opts, base, out, rest, why))
            status = usage_fault(cmd, why, log);
        else if (rest.size() != 2)
            status = usage_fault(cmd, "give a folder of data files and the set file to make", log);
        else
            status = pack_command(rest[0], rest[1], opts, log);
        return true;
    }
    if (cmd == "unpack") {
        // unpack has no options, so its arguments are counted as they stand: the command, the set
        // file and the folder.
        if (args.size() != 3)
            status = usage_fault(cmd, "give the set file and the folder to unpack it into", log);
        else
            status = unpack_command(args[1], args[2], log);
        return true;
    }
    // Being a regular file is what tells a set from a data folder. A folder, or a path that does
    // not exist, falls through to the folder command, and dump below divides the same way.
    if (cmd == "check" && args.size() == 2 && is_regular(args[1])) {
        status = check_set_file_command(args[1], log);
        return true;
    }
    if (cmd == "dump" && args.size() == 3 && is_regular(args[1])) {
        status = dump_set_file_command(args[1], args[2], log);
        return true;
    }
    if (cmd == "import") {
        // Only an import into a set file is this one's; the folder import
        // judges its own options.
        take_options(args, 1, true, opts, base, out, rest, why);
        // The output is judged before any fault in the options, because without a set file as
        // output the line is not this function's to report on. A fault is then known by why being
        // filled.
        if (!ends_with_set(out)) return false;
        if (!why.empty())
            status = usage_fault(cmd, why, log);
        else if (rest.empty())
            status = usage_fault(cmd, "no CSV file given", log);
        else
            status = import_set_command(rest, out, opts, base, log);
        return true;
    }
    return false;
}

}  // namespace qdb
