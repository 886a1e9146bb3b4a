#include "game/versus/versus_match.h"

void run_versus_match(void) {}
