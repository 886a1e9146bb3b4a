#pragma once
// The chip's normal operation written the plain way, every step as the chip's
// arithmetic defines it, in 64 bits where a sum can grow: the yardstick the
// chip must match bit for bit.
#include "port/music/dsp.h"

// One call of PortDspSample; the start-up and refresh states are the chip's own.
void ModelDspSample(DspState *dsp, int16_t out[2]);
