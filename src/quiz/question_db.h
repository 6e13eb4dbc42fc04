// The question files and the game's random numbers.
#pragma once
#include <cstdint>

int roll(int n);  // 1..n
void load_questions();
