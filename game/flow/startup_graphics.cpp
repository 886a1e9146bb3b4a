#include "game/flow/startup_graphics.h"

void load_base_graphics(void) {}
