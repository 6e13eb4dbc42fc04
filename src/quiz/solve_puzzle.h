// Typing the answer to the picture or fill-in puzzle.
#pragma once

// 1 match, 0 no match, -1 time ran out, 2 offer declined.
int solve_puzzle(int puzzle, int no_offer);
