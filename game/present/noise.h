#pragma once
// The presentation's 16-bit pseudo-random state, stepped once a frame by the boot.
#include <cstdint>

extern uint16_t NoiseState;

// s := (s, or 1 when s is 0) x 176 mod 32749.
void step_noise_generator(void);
