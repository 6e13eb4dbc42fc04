// The headless backend's own entry points (quadrel-headless and in-process
// tests use them; game code never does).
#pragma once

// Parses the driver's options (see README) and prepares the run.
void headless_start(int argc, char **argv);
