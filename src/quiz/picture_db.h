// The picture files.
#pragma once

void load_picture(int random_pick);
void decode_labels(int puzzle);
