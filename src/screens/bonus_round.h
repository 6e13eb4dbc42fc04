#pragma once

void bonus_round();
