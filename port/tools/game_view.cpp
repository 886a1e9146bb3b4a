/*
 * Defines the one shared PortGame record; its pointers start out null.
 */
#include "port/tools/game_view.h"

PortGameView PortGame;
