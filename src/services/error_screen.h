// The one place the game reports failures.
#pragma once
#include <cstdint>

// Codes 1-5: a data file cannot be opened (returns on Enter so the caller
// opens it again). Codes 6 and 8: fatal, never returns.
void error_screen(uint8_t code);
