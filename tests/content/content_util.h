// Helpers for the content tool's tests: a scratch directory and a complete,
// valid set of the five data files to spoil one fault at a time.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qdb.h"

namespace content_test {

namespace fs = std::filesystem;

// Gives tests a throwaway folder and a full set of text and PNG sources to put in it. A test makes
// the folder first, has write_sources fill it through qdb's writers, and reads files back with
// read_text; the folder goes when its object does. The sources are built by rule from a running
// number, so the same counts give the same files.
struct ScratchDir {
    fs::path path;
    ScratchDir() {
        char tmpl[] = "/tmp/quadrelle-content-XXXXXX";
        // mkdtemp replaces the X's in tmpl itself, so path is taken from tmpl after the call; when
        // it fails, path stays empty.
        if (mkdtemp(tmpl)) path = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal in ec instead of throwing out of the
        // destructor.
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::string str() const { return path.string(); }
};

// A file that cannot be read gives the same empty string as an empty file.
inline std::string read_text(const std::string& path) {
    std::optional<qdb::Bytes> b = qdb::read_file(path);
    return b ? std::string(b->begin(), b->end()) : std::string();
}

// A picture of flat bands, one colour per band.
inline qdb::Picture banded_picture(int bands) {
    qdb::Picture p;
    // Gives 1, 4, 7, 10, 13, 0, 3, 6: eight different colours.
    for (int i = 0; i < 8; ++i) p.palette[i] = static_cast<std::uint8_t>((i * 3 + 1) & 15);
    p.pixels.resize(qdb::kPicturePixels);
    for (int y = 0; y < qdb::kPictureHeight; ++y)
        for (int x = 0; x < qdb::kPictureWidth; ++x)
            p.pixels[y * qdb::kPictureWidth + x] =
                static_cast<std::uint8_t>((x * bands / qdb::kPictureWidth + y / 60) % 8);
    return p;
}

// Writes sources for n questions, phrases and pictures (the PNGs too).
inline void write_sources(const std::string& dir, int questions, int phrases, int pictures) {
    fs::create_directories(fs::path(dir) / "pictures");
    std::string q;
    for (int n = 0; n < questions; ++n) {
        if (n) q += "\n";
        q += "category: " + std::string(qdb::category_name(n % 14)) + "\n";
        if (n % 3 == 0) q += "topic: topic " + std::to_string(n % 4) + "\n";
        q += "Q: Question number " + std::to_string(n) + "?\n";
        if (n % 5 == 0) q += "say: Question number " + std::to_string(n) + " spoken?\n";
        q += "A: Right " + std::to_string(n) + "\nW: Wrong one\nW: Wrong two\n";
        if (n % 7 == 0) q += "say: wrong to\n";
        q += "W: Wrong three\n";
    }
    qdb::write_text(dir + "/questions.txt", q);
    std::string p;
    // Two letters number the phrases without digits: 0 ends in "aa", 1 in "ba", 26 in "ab".
    for (int n = 0; n < phrases; ++n)
        p += "GEOGRAPHY  PLACE     phrase number " +
             std::string(1, static_cast<char>('a' + n % 26)) +
             std::string(1, static_cast<char>('a' + n / 26)) + "\n";
    qdb::write_text(dir + "/phrases.txt", p);
    std::string pics;
    for (int n = 0; n < pictures; ++n) {
        std::string answer = "picture " + std::string(1, static_cast<char>('a' + n % 26)) +
                             std::string(1, static_cast<char>('a' + n / 26));
        std::string png = qdb::picture_file_name(n, answer);
        qdb::write_picture_png(dir + "/" + png, banded_picture(n % 9 + 1));
        char line[160];
        std::snprintf(line, sizeof line, "%-36s%-11s%-10s%s\n", png.c_str(), "NATURE", "ANIMAL",
                      answer.c_str());
        pics += line;
    }
    qdb::write_text(dir + "/pictures.txt", pics);
}

}  // namespace content_test
