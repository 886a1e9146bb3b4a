#include "quon/kernel/rand.h"

// Saved with the state: replays depend on every draw advancing this one seed.
static uint32_t g_rand_seed;

int Quon_Rand(void)
{
    g_rand_seed = g_rand_seed * 1103515245u + 12345u;
    return (int)((g_rand_seed >> 16) & 0x7FFFu);
}

void Quon_RandSeedSet(uint32_t seed)
{
    g_rand_seed = seed;
}

void Quon_RandSeed(uint32_t seed)
{
    g_rand_seed = seed;
}

uint32_t Quon_RandSeedGet(void)
{
    return g_rand_seed;
}
