// The title screen; title_wait is its pause of 80 x 30 ms, which a key other
// than F9 or F10 cuts short (it returns 1).
#pragma once

void title_screen();
int title_wait();
