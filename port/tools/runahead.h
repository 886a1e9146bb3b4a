#pragma once
// Run-ahead: hidden frames replayed from a captured state, and the presented-picture log.
#include <cstdint>

constexpr int PRESENT_HASH_MAX_PIXELS = 327680;

void PortRunaheadInit(void);
int PortRunaheadActive(void); // 1 while hidden frames are being computed
void PortRunaheadFrame(void);
// FNV-1a 64 over the displayed area's pixels, a whole 16-bit pixel a step; 0 for an
// empty or oversized area.
uint64_t PortPresentHash(void);
