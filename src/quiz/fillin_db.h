// The fill-in phrase file.
#pragma once

void place_fillin();
void load_fillin();
