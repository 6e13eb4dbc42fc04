// Running the whole game through the headless driver with fixture data.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/headless_run.h"

// The fixture data files as name -> bytes, for headless_options::files.
inline std::map<std::string, std::string> fixture_files(const FixtureOptions &options = {}) {
    char tmpl[] = "/tmp/quadrel-board-fixtures-XXXXXX";
    std::map<std::string, std::string> files;
    if (mkdtemp(tmpl) == nullptr) return files;
    FixtureOptions o = options;
    o.copy_font = false;  // the driver copies the font itself
    write_fixtures(tmpl, o);
    for (const auto &entry : std::filesystem::directory_iterator(tmpl)) {
        std::ifstream f(entry.path(), std::ios::binary);
        std::ostringstream ss;
        ss << f.rdbuf();
        files[entry.path().filename().string()] = ss.str();
    }
    std::filesystem::remove_all(tmpl);
    return files;
}

// A saved set-up form: rounds and questions as two cells each, four names of
// ten cells.
inline std::string playcfg(int rounds, int questions, const std::vector<std::string> &names) {
    char numbers[8];
    std::snprintf(numbers, sizeof numbers, "%-2d%-2d", rounds, questions);
    std::string form = numbers;
    for (size_t p = 0; p < 4; p++) {
        std::string name = p < names.size() ? names[p] : "";
        name.resize(10, ' ');
        form += name;
    }
    return form;
}

// Events of one kind with a field equal to a value.
inline std::vector<trace_event> select_events(const std::vector<trace_event> &trace,
                                              const std::string &ev) {
    std::vector<trace_event> out;
    for (const auto &e : trace)
        if (e.ev == ev) out.push_back(e);
    return out;
}
