#include "game/flow/credits.h"

uint8_t PromptHold;
