// Names for the cases of a parameterised test, in the order of its values:
//   INSTANTIATE_TEST_SUITE_P(Suite, Test, ::testing::Values(A, B), case_names({"A", "B"}));
#pragma once
#include <string>
#include <vector>

inline auto case_names(std::vector<std::string> names) {
    return [names](const auto &info) { return names.at(info.index); };
}
