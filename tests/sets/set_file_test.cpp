// The set file: hostile archives refused with one line each and nothing
// written, by the tool and by the game; the round trip folder -> set file
// -> folder byte for byte; the manifest; pack refusing an unsound folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>

#include "platform/sdl/set_places.h"
#include "platform/sets/set_archive.h"
#include "set_zip.h"
#include "sets.h"
#include "support/headless_run.h"

namespace fs = std::filesystem;

namespace {

const char *const DATA_FILES[5] = {"ques.db", "quesph.db", "picture.ndx", "picture.db",
                                   "fillin.db"};

std::string data_dir() { return quadrel_source_dir() + "/data"; }

// Each test in a fresh folder, with the cache and data homes inside it.
class SetFile : public ::testing::Test {
  protected:
    std::string root;
    void SetUp() override {
        std::string pattern = fs::temp_directory_path().string() + "/quadrelle-sets-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data-home").c_str(), 1);
        setenv("SOURCE_DATE_EPOCH", "1766000000", 1);
    }
    void TearDown() override {
        unsetenv("SOURCE_DATE_EPOCH");
        fs::remove_all(root);
    }
    std::string pack(const std::string &dir, const std::string &name,
                     const qdb::ManifestOptions &opts = {}) {
        std::string log, file = root + "/" + name;
        EXPECT_EQ(qdb::pack_command(dir, file, opts, log), 0) << log;
        return file;
    }
};

// Every hostile archive gives one line naming the file and the entry, and
// neither the tool's unpack nor the game writes anything.
TEST_F(SetFile, HostileSetFilesGiveTheirLineAndWriteNothing) {
    auto with = [](std::vector<zip_entry> extra, const char *without = nullptr) {
        std::vector<zip_entry> entries;
        for (zip_entry &e : small_set())
            if (!without || e.name != without) entries.push_back(e);
        for (zip_entry &e : extra) entries.push_back(e);
        return make_zip(entries);
    };
    auto replaced = [&](const char *name, zip_entry by) {
        std::vector<zip_entry> entries;
        for (zip_entry &e : small_set()) entries.push_back(e.name == name ? by : e);
        return make_zip(entries);
    };
    std::string zeros(1 << 20, '\0');
    std::string good = with({});
    struct {
        const char *what;
        std::string bytes;
        std::string says;  // after "FILE: "
    } cases[] = {
        {"a folder", with({{"extra/ques.db", "q"}}), "extra/ques.db: is in a folder"},
        {"a folder entry", with({{"pictures/", "", true, 040755}}), "pictures/: is in a folder"},
        {"..", with({{"../ques.db", "q"}}), "../ques.db: climbs out of its folder (..)"},
        {"an absolute path", with({{"/tmp/ques.db", "q"}}), "/tmp/ques.db: is an absolute path"},
        {"a drive letter", with({{"C:ques.db", "q"}}), "C:ques.db: is an absolute path"},
        {"a link", replaced("ques.db", {"ques.db", "/etc/passwd", true, 0120777}),
         "ques.db: is a link"},
        {"a bomb", replaced("ques.db", {"ques.db", zeros}),
         "ques.db: inflates to 1048576 bytes; the game reads at most 114945 of it"},
        {"a bomb that lies",
         set_inflated_size(replaced("picture.ndx", {"picture.ndx", zeros}), "picture.ndx", 10),
         "picture.ndx: inflates to more than 1400 bytes, the most the game reads of it"},
        {"a truncated archive", good.substr(0, good.size() / 2),
         "is no set file: not a zip archive, or a damaged or cut one"},
        {"a missing entry", with({}, "fillin.db"), "fillin.db: is missing"},
        {"a doubled entry", rename_entry(with({{"quex.db", "x"}}), "quex.db", "ques.db"),
         "ques.db: is in the set twice"},
        {"a doubled entry in capitals", with({{"QUES.DB", "x"}}), "QUES.DB: is in the set twice"},
        {"a manifest that is not text",
         replaced("manifest.txt", {"manifest.txt", std::string("format: 1\ntitle: \xff\0", 19)}),
         "manifest.txt: is not text (byte 0xFF at offset 17)"},
        {"a manifest of a later format",
         replaced("manifest.txt", {"manifest.txt", "format: 2\ntitle: Later\n"}),
         "manifest.txt: format 2 is not one this game reads (1)"},
        {"an encrypted entry", "", "ques.db: is encrypted"},
    };
    // An encrypted ques.db, where libzip can encrypt (else that case is left out).
    {
        std::string path = root + "/enc.zip";
        put(path, good);
        int e = 0;
        zip_t *za = zip_open(path.c_str(), 0, &e);
        ASSERT_NE(za, nullptr);
        zip_int64_t i = zip_name_locate(za, "ques.db", 0);
        bool encrypted =
            zip_file_set_encryption(za, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256, "pw") == 0;
        ASSERT_EQ(zip_close(za), 0);
        if (encrypted) cases[sizeof cases / sizeof cases[0] - 1].bytes = slurp(path);
        fs::remove(path);
    }
    // The good archive is taken, so each case's fault is its own.
    qset::ReadResult ok = qset::read_set(qset::Bytes(good.begin(), good.end()), "good.quadrelle");
    ASSERT_TRUE(ok.set) << (ok.errors.empty() ? "" : ok.errors[0]);
    EXPECT_EQ(ok.set->manifest.language, "en-US");  // when the manifest names none

    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes.empty()) continue;
        std::string file = root + "/bad.quadrelle";
        put(file, c.bytes);
        qset::ReadResult r = qset::read_set_file(file);
        EXPECT_FALSE(r.set);
        ASSERT_EQ(r.errors.size(), 1u) << r.errors[0] << "\n" << r.errors.back();
        EXPECT_EQ(r.errors[0].find(file + ": " + c.says), 0u) << r.errors[0];
        EXPECT_EQ(r.errors[0].find('\n'), std::string::npos);

        std::string log;
        EXPECT_EQ(qdb::unpack_command(file, root + "/out", log), 1);
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        EXPECT_NE(log.find("nothing written"), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(root + "/out"));

        file_places p = choose_set_file_places(file, nullptr);
        EXPECT_TRUE(p.data_dirs.empty());
        EXPECT_EQ(p.error, r.errors[0]);
        EXPECT_FALSE(fs::exists(root + "/cache"));
        EXPECT_FALSE(fs::exists(root + "/data-home"));
    }
}

// A folder packed, unpacked and packed again: the same data files, byte
// for byte, and the same set file (the time it was made aside, which
// SOURCE_DATE_EPOCH holds here).
TEST_F(SetFile, RoundTripFolderSetFileFolderByteForByte) {
    qdb::ManifestOptions opts;
    opts.title = "The standard set";
    opts.author = "The Quadrelle developers";
    opts.licence = "MIT";
    opts.language = "en-GB";
    std::string first = pack(data_dir(), "first.quadrelle", opts);
    std::string log;
    ASSERT_EQ(qdb::unpack_command(first, root + "/unpacked", log), 0) << log;
    for (const char *f : DATA_FILES)
        EXPECT_EQ(slurp(root + "/unpacked/" + f), slurp(data_dir() + "/" + f)) << f;
    // The manifest comes along, so packing again keeps title and author.
    std::string second = pack(root + "/unpacked", "second.quadrelle");
    EXPECT_EQ(slurp(first), slurp(second));
    ASSERT_EQ(qdb::unpack_command(second, root + "/again", log), 0) << log;
    for (const char *f : DATA_FILES)
        EXPECT_EQ(slurp(root + "/again/" + f), slurp(data_dir() + "/" + f)) << f;
    qset::ReadResult r = qset::read_set_file(second);
    ASSERT_TRUE(r.set);
    EXPECT_EQ(r.set->manifest.title, "The standard set");
    EXPECT_EQ(r.set->manifest.author, "The Quadrelle developers");
    EXPECT_EQ(r.set->manifest.licence, "MIT");
    EXPECT_EQ(r.set->manifest.language, "en-GB");
    EXPECT_EQ(r.set->manifest.made, "2025-12-17T19:33:20Z");
    // Any archive tool sees a zip: the type's entry first and stored.
    std::string bytes = slurp(second);
    EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(bytes.substr(30, 35), "mimetypeapplication/x-quadrelle-set");
}

// A folder that check faults, or a manifest that cannot be written, makes
// no set file.
TEST_F(SetFile, PackRefusesAnUnsoundFolderAndABadManifest) {
    fs::create_directories(root + "/set");
    for (const char *f : DATA_FILES) fs::copy_file(data_dir() + "/" + f, root + "/set/" + f);
    std::string fillin = slurp(root + "/set/fillin.db");
    fillin[2] = 'Q';  // a capital in the first phrase
    put(root + "/set/fillin.db", fillin);
    std::string log;
    EXPECT_EQ(qdb::pack_command(root + "/set", root + "/x.quadrelle", {}, log), 1);
    EXPECT_NE(log.find("fillin.db: entry 0: the phrase holds 'Q'"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(root + "/x.quadrelle"));

    put(root + "/set/fillin.db", slurp(data_dir() + "/fillin.db"));
    struct {
        qdb::ManifestOptions opts;
        const char *says;
    } cases[] = {
        {{std::nullopt, std::nullopt, std::nullopt, "english"}, "language 'english' is no"},
        {{"", std::nullopt, std::nullopt, std::nullopt}, "the title is empty"},
        {{std::string(81, 't'), std::nullopt, std::nullopt, std::nullopt}, "the title has 81"},
        {{"two\nlines", std::nullopt, std::nullopt, std::nullopt}, "not one line of text"},
    };
    for (const auto &c : cases) {
        log.clear();
        EXPECT_EQ(qdb::pack_command(root + "/set", root + "/x.quadrelle", c.opts, log), 1);
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(root + "/x.quadrelle"));
    }
}

TEST(SetManifest, ReadsWhatItWritesAndPassesOverUnknownKeys) {
    qset::Manifest m;
    m.title =
        "Klasse 4b: Hauptst\xc3\xa4"
        "dte";
    m.author = "Frau M\xc3\xbcller";
    m.licence = "CC BY-SA 4.0";
    m.language = "de-DE";
    m.made = "2026-12-18T08:00:00Z";
    qset::Manifest back;
    std::string why;
    ASSERT_TRUE(qset::parse_manifest(qset::manifest_text(m), back, why)) << why;
    EXPECT_EQ(back.title, m.title);
    EXPECT_EQ(back.author, m.author);
    EXPECT_EQ(back.licence, m.licence);
    EXPECT_EQ(back.language, m.language);
    EXPECT_EQ(back.made, m.made);
    ASSERT_TRUE(
        qset::parse_manifest("# a note\r\nFormat: 1\r\nshape: round\r\n", back, why, "class-quiz"))
        << why;
    EXPECT_EQ(back.title, "class-quiz");
    EXPECT_EQ(back.language, "en-US");
    for (const char *bad :
         {"title: x\n", "format: 1\nformat: 1\n", "format: one\n",
          "format: 1\ntitle: a\ntitle: b\n", "format: 1\nno colon\n", "format: 1\nlanguage: 12\n"})
        EXPECT_FALSE(qset::parse_manifest(bad, back, why)) << bad;
    for (const char *tag : {"en-US", "fr", "pt-BR", "zh-Hans-CN", "es-419", "gsw"})
        EXPECT_TRUE(qset::valid_language_tag(tag)) << tag;
    for (const char *tag : {"", "e", "english", "en_US", "en-", "-en", "en--US", "en-toolongtag"})
        EXPECT_FALSE(qset::valid_language_tag(tag)) << tag;
}

}  // namespace
