#pragma once

void setup_game();
