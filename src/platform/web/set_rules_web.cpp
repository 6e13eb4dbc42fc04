// The set file's rules for the page (sets.js), as a WebAssembly module of
// their own: the same plan_entries, parse_manifest and save_folder_name as
// the desktop game and quadrelle-db, so a set the page takes is a set they
// take. The page lists the archive's entries with its zip library, asks the
// plan here before inflating anything, then hands over the manifest and the
// five data files. The texts handed back stay valid until the next call.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sets/set_rules.h"

namespace {

std::vector<qset::EntryInfo> entries;
qset::EntryPlan plan;
qset::SetContent content;
std::string answer;

const char *give(std::string s) {
    answer = std::move(s);
    return answer.c_str();
}

}  // namespace

extern "C" {

// A new archive: no entries listed, no set read.
EMSCRIPTEN_KEEPALIVE void set_begin() {
    entries.clear();
    plan = qset::EntryPlan{};
    content = qset::SetContent{};
}

// One entry as the zip library lists it: flags 1 a link, 2 a folder, 4 not
// readable (encrypted or packed in a way the page cannot inflate).
EMSCRIPTEN_KEEPALIVE void set_entry(const char *name, double size, int flags) {
    qset::EntryInfo e;
    e.name = name;
    e.size = size < 0 ? 0 : static_cast<std::uint64_t>(size);
    e.link = (flags & 1) != 0;
    e.folder = (flags & 2) != 0;
    e.readable = (flags & 4) == 0;
    entries.push_back(std::move(e));
}

// The faults of the entries listed, one a line ("ENTRY: why"); "" when the
// set may be inflated.
EMSCRIPTEN_KEEPALIVE const char *set_plan() {
    std::string out;
    for (const std::string &f : qset::plan_entries(entries, plan)) out += f + "\n";
    return give(out);
}

// The entry to inflate for data file k (0-4, in the game's order) or for
// the manifest (k = 5).
EMSCRIPTEN_KEEPALIVE int set_plan_entry(int k) {
    if (k >= 0 && k < 5) return plan.data[static_cast<std::size_t>(k)];
    return k == 5 ? plan.manifest : -1;
}

// The names of the five data files and the manifest, one a line.
EMSCRIPTEN_KEEPALIVE const char *set_entry_names() {
    std::string out;
    for (const auto &f : qset::kDataFiles) out += std::string(f.name) + "\n";
    return give(out + qset::kManifestName + "\n");
}

// Data file k as inflated.
EMSCRIPTEN_KEEPALIVE void set_data(int k, const std::uint8_t *bytes, int size) {
    if (k < 0 || k >= 5 || size < 0) return;
    content.data[static_cast<std::size_t>(k)].assign(bytes, bytes + size);
}

// Reads the manifest; "" when it holds, else why. label names the file (the
// title when the manifest gives none).
EMSCRIPTEN_KEEPALIVE const char *set_manifest(const char *text, int size, const char *label) {
    std::string why;
    if (size < 0) size = 0;
    std::string_view t(text, static_cast<std::size_t>(size));
    if (!qset::parse_manifest(t, content.manifest, why, label)) return give(why);
    return give("");
}

// A new manifest for a set the page made (title given by the player); ""
// when it holds, else why.
EMSCRIPTEN_KEEPALIVE const char *set_new_manifest(const char *title, const char *author,
                                                  const char *licence, const char *language,
                                                  double unix_seconds) {
    qset::Manifest m;
    m.title = title;
    m.author = author;
    m.licence = licence;
    m.language = *language ? language : "en-US";
    m.made = qset::made_text(static_cast<std::int64_t>(unix_seconds));
    std::string why = qset::manifest_fault(m);
    if (why.empty()) content.manifest = m;
    return give(why);
}

// The manifest read or made: 0 title, 1 author, 2 licence, 3 language,
// 4 made, 5 the whole manifest as text.
EMSCRIPTEN_KEEPALIVE const char *set_field(int k) {
    const qset::Manifest &m = content.manifest;
    switch (k) {
        case 0:
            return give(m.title);
        case 1:
            return give(m.author);
        case 2:
            return give(m.licence);
        case 3:
            return give(m.language);
        case 4:
            return give(m.made);
        case 5:
            return give(qset::manifest_text(m));
        default:
            return give("");
    }
}

// Where the set keeps its set-up and hall of fame: its title and content
// hash, as the desktop game names its folder.
EMSCRIPTEN_KEEPALIVE const char *set_save_name() { return give(qset::save_folder_name(content)); }

// The most a set file may be, and the most a data file k may be (k = 5:
// the manifest).
EMSCRIPTEN_KEEPALIVE double set_file_max() { return static_cast<double>(qset::kSetFileMax); }
EMSCRIPTEN_KEEPALIVE double set_entry_max(int k) {
    if (k >= 0 && k < 5)
        return static_cast<double>(qset::kDataFiles[static_cast<std::size_t>(k)].max);
    return static_cast<double>(qset::kManifestMax);
}

}  // extern "C"
