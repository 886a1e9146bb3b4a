#pragma once
// The mixer written the plain way, one frame at a time with every register
// read where it is used: the yardstick the fast mixer must match bit for bit.

#include <cstdint>

void ModelSpuMix(int16_t *buffer, int frames);
