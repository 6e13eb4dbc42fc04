// The set-up screen: its form of players and options, kept in playcfg.dat.
#pragma once
#include <cstdint>

void setup_game();

// The form's 44 cells, each a one-character string; also the 44 bytes of
// playcfg.dat in the same order.
extern char setup_cell[44][2];
// Fills the cells from playcfg.dat (spaces where the file has no byte).
void load_setup_form();
// Writes the cells to playcfg.dat; a failed save is silent. A playcfg.dat
// that the last load found but could not read in full is left as it is.
void save_setup_form();
// Value of the two-cell number field that starts at the given cell.
uint8_t setup_field_value(int first_cell);
// Where Up and Down take the cursor from a cell.
int setup_cell_up(int cell);
int setup_cell_down(int cell);
// Counts the players and sets last_player and player_name from the cells.
void apply_setup_names();
