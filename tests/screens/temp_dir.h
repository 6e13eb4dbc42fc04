// Runs each test in a fresh empty directory (the game reads and writes its
// files in the current directory).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Gives each test a private working directory. SetUp remembers the current directory and moves the
// whole process into a new one under /tmp, so the relative names passed to write_file and
// read_file land there. TearDown goes back before deleting it.
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        char tmpl[] = "/tmp/quadrel-screens-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::error_code ec;
        // Owner rights come back first, since entries cannot be removed from a directory its owner
        // may not write; the error_code forms keep a failure from throwing.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    static void write_file(const std::string &name, const std::vector<uint8_t> &bytes) {
        std::ofstream f(name, std::ios::binary);
        f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    static void write_file(const std::string &name, const std::string &text) {
        write_file(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    static std::vector<uint8_t> read_file(const std::string &name) {
        // A file that cannot be opened reads as an empty vector, just like an empty file.
        std::ifstream f(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path dir_, old_;
};
