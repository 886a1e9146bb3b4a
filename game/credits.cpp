/*
 * Holds one byte, zero at start-up until something writes it.
 */
#include "game/credits.h"

uint8_t PromptHold;
