/*
 * Supplies load_base_graphics with an empty body, so calling it changes nothing.
 */
#include "game/startup_graphics.h"

void load_base_graphics(void) {}
