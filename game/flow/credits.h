#pragma once
// The credits thread's prompt hold.
#include <cstdint>

extern uint8_t PromptHold;
