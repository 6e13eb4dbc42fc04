// The picture files.
#pragma once

void load_picture(int random_pick);
void decode_labels(int puzzle);
// The two label lines above a puzzle's panel (0 the picture, 1 the fill-in),
// in colour 15, or in colour 9 when erase is 1.
void show_puzzle_labels(int panel, int erase);
