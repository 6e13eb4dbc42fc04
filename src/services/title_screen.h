/*
 * Declares two calls that take no arguments, one of which returns an int.
 */
#pragma once

void title_screen();
int title_wait();
