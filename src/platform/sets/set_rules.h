// The rules of a set file (NAME.quadrelle), apart from any archive library:
// which entries a set holds and how large each may be, the plain names its
// entries must have, its manifest, and the hash that tells one set's content
// from another's. The archive itself is read and written in set_archive.h;
// a reader with another archive library (the web page's) lists the entries
// and keeps to the same rules through plan_entries.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qset {

using Bytes = std::vector<std::uint8_t>;

// The set format this game writes and reads; a set of a later format is
// refused with a line saying so.
constexpr int kFormat = 1;

// The five data files, each with the most the game reads of it: as many
// records of the longest kind as the game draws from (485 questions of a
// 76-character question and four 39-character answers; 100 phrases of 30
// letters; 40 index entries; 40 pictures of 12,800 bytes).
struct DataFileRule {
    const char *name;
    std::size_t max;
};
constexpr std::size_t kQuestionFileMax = 485 * (76 + 1 + 4 * (39 + 1));
constexpr std::array<DataFileRule, 5> kDataFiles = {{
    {"ques.db", kQuestionFileMax},
    {"quesph.db", kQuestionFileMax},
    {"picture.ndx", 40 * (2 + 30 + 1 + 2)},
    {"picture.db", 40 * 12800},
    {"fillin.db", 100 * (2 + 30 + 1)},
}};

// The manifest entry, and the entry that names the file's type to a file
// manager (first in the archive, stored, as ODF and EPUB do it).
constexpr const char *kManifestName = "manifest.txt";
constexpr std::size_t kManifestMax = 4096;
constexpr const char *kMimeTypeName = "mimetype";
constexpr const char *kMimeType = "application/x-quadrelle-set";

// The most a set file may be (unknown entries, such as a teacher's notes,
// included) and the most entries it may list.
constexpr std::size_t kSetFileMax = 16u << 20;
constexpr std::size_t kEntriesMax = 256;

// What the manifest says. The language is a BCP 47 tag; it picks the voice.
struct Manifest {
    int format = kFormat;
    std::string title;
    std::string author;
    std::string licence;
    std::string language = "en-US";
    std::string made;  // when the set was made, "YYYY-MM-DDTHH:MM:SSZ"
};
// The longest title, author and licence a manifest may give (bytes of UTF-8).
constexpr std::size_t kTitleMax = 80;
constexpr std::size_t kAuthorMax = 80;
constexpr std::size_t kLicenceMax = 200;

// The manifest as text: "key: value" lines, format first.
std::string manifest_text(const Manifest &m);
// Reads a manifest; false with why ("is not text (...)", "names no
// format", ...). Unknown keys are passed over, for later formats. A
// manifest without a title gets default_title (the file's name).
bool parse_manifest(std::string_view text, Manifest &m, std::string &why,
                    std::string_view default_title = "");
// Why a manifest's fields cannot be written, or "".
std::string manifest_fault(const Manifest &m);
// A BCP 47 language tag as far as a voice needs it: a language of two or
// three letters, then subtags of one to eight letters or digits.
bool valid_language_tag(std::string_view tag);
// The time as the manifest gives it (UTC).
std::string made_text(std::int64_t unix_seconds);

// An entry of the archive as any archive library lists it.
struct EntryInfo {
    std::string name;
    std::uint64_t size = 0;  // the size it says it inflates to
    bool link = false;       // a symbolic link
    bool folder = false;     // a folder entry
    bool readable = true;    // not encrypted, packed in a way the reader knows
};
// Which entries to inflate: the index of each data file (in kDataFiles
// order) and of the manifest.
struct EntryPlan {
    std::array<int, 5> data{-1, -1, -1, -1, -1};
    int manifest = -1;
};
// Checks every entry before anything is inflated: names plain (no folders,
// no "..", no absolute paths), no links, no entry twice (names match
// without regard to case, as the game's do), every data file and the
// manifest there, readable and no larger than the most the game reads of
// it. Unknown entries are passed over. The faults, one line each, "ENTRY:
// why"; none when the plan holds.
std::vector<std::string> plan_entries(const std::vector<EntryInfo> &entries, EntryPlan &plan);
// Why an entry's name is no plain file name, or "".
std::string name_fault(std::string_view name);
// A name as a message shows it: printable, and cut short when very long.
std::string shown_name(std::string_view name);

// A set as the game plays it: the manifest and the five data files (in
// kDataFiles order).
struct SetContent {
    Manifest manifest;
    std::array<Bytes, 5> data;
};
// A hash of the five data files (64-bit FNV-1a, 16 hex digits): the same
// set has the same hash wherever its file lies.
std::string content_hash(const SetContent &set);
// The name of the folder that keeps a set's set-up and hall of fame: its
// title, made safe for a file name and cut to fit, then the content hash.
std::string save_folder_name(const SetContent &set);

}  // namespace qset
