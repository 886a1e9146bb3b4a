/*
 * Steps a small multiplicative generator whose results stay below 32749.
 */
#include "game/present/noise.h"

uint16_t NoiseState;

void step_noise_generator(void)
{
    uint32_t s = NoiseState ? NoiseState : 1;
    NoiseState = static_cast<uint16_t>(s * 176 % 32749);
}
