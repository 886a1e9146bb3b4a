#pragma once
// The program's one pseudo-random sequence; main thread only.

#include <cstdint>

int Quon_Rand(void); // 0..32767
void Quon_RandSeedSet(uint32_t seed);
// The SDK's own seeding entry: the same seed.
void Quon_RandSeed(uint32_t seed);
uint32_t Quon_RandSeedGet(void);
