#pragma once
// The 16 PCM voices of the DSP sound chip, one step each per sample.
#include <cstdint>

#include "port/music/dsp.h"

// Advances every PCM voice by one sample and sets its output; returns the sum
// of output x echo send over the voices, wrapped at 32 bits.
uint32_t DspPcmVoices(DspState *dsp);
