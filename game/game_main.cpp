/*
 * Supplies a main function that returns at once, doing nothing.
 */
#include "game/game_main.h"

void game_main(void) {}
