#pragma once
// A renderer that records every call as a line of text, so tests compare what
// the queue and driver asked for. Primitive lengths follow the packet layouts.
#include "quon/libgpu/renderer.h"

#include <cstdint>
#include <string>
#include <vector>

struct FakeRenderer {
    std::vector<std::string> calls;
    // What each loadImage received, pixel for pixel.
    std::vector<std::vector<uint16_t>> loads;
    // Read-backs recorded but not yet finished, and the value written into each pixel.
    std::vector<std::pair<uint16_t *, int>> pending;
    uint16_t storeValue = 0x1234;
    bool recordStaging = false;
};

extern FakeRenderer Fake;

// Installs the fake with an empty record; returns its interface.
const GpuRenderer *InstallFakeRenderer(void);
// Slots a primitive occupies, as a renderer decodes it.
int FakePrimitiveLength(const uint64_t *slot, int left);
// Calls recorded so far without the resetStaging/flushBuffer bookkeeping.
std::vector<std::string> DrawingCalls(void);
