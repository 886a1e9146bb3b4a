#pragma once
// The pan mix of the DSP sound chip: every voice's output into both
// channels' dry and wet paths, weighed by the DSP ROM's pan tables.
#include <cstdint>

#include "port/music/dsp.h"

struct DspPanSums {
    int64_t dry[2]; // [0] left, [1] right
    int64_t wet[2];
};

// The sums for this sample's voice outputs, with the echo sample n entering
// the left channel's dry path and the right channel's wet path.
DspPanSums DspPan(const DspState *dsp, int32_t n);
