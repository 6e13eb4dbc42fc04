// Running the whole game through the headless driver with fixture data.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/headless_run.h"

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
