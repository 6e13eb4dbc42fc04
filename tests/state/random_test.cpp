// The game's random numbers: the classic sequence and its whole range.
#include "state/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(Random, ClassicSequenceAndRange) {
    seed_random(1);
    std::vector<int> first;
    for (int i = 0; i < 4; i++) first.push_back(next_random());
    EXPECT_EQ(first, (std::vector<int>{16838, 5758, 10113, 17515}));
    seed_random(65534);
    int lo = 32767, hi = 0;
    for (int i = 0; i < 100000; i++) {
        int r = next_random();
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 32767);
}

}  // namespace
