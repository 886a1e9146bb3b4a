#pragma once
// Normal operation of the DSP sound chip, shared by its state machine.
#include "port/music/dsp.h"

// One output sample in stereo mode 1 (wet path filtered) or 2 (both paths).
void DspNormalSample(DspState *dsp, int mode);
