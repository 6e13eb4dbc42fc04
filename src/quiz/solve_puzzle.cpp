// placeholder bodies until this module is written
#include "quiz/solve_puzzle.h"

int solve_puzzle(int, int) { return 0; }
