#pragma once

int hall_of_fame();
