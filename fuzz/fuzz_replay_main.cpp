// Without libFuzzer (GCC, or the normal and sanitizer presets): the target's seeds and a fixed
// set of mutations of them, so that every target keeps building and its seeds keep passing.
#include "fuzz/fuzz_support.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

static uint64_t g_random = 0x9E3779B97F4A7C15ull;

static uint32_t next_random(void)
{
    g_random ^= g_random << 13;
    g_random ^= g_random >> 7;
    g_random ^= g_random << 17;
    return static_cast<uint32_t>(g_random >> 11);
}

// Flips, overwrites, cuts or grows the input at random places.
static FuzzBytes mutated(FuzzBytes bytes)
{
    int edits = 1 + next_random() % 8;
    for (int e = 0; e < edits; e++) {
        uint32_t kind = next_random() % 4;
        if (bytes.empty() || kind == 3) {
            bytes.insert(bytes.begin() + (bytes.empty() ? 0 : next_random() % bytes.size()), next_random() & 0xFF);
        } else if (kind == 2) {
            bytes.resize(next_random() % bytes.size());
        } else {
            uint8_t &b = bytes[next_random() % bytes.size()];
            b = kind == 0 ? b ^ (1u << (next_random() % 8)) : next_random() & 0xFF;
        }
    }
    return bytes;
}

int main(int argc, char **argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<FuzzBytes> seeds;
    FuzzSeeds(seeds);
    if (seeds.empty()) {
        fputs("no seeds\n", stderr);
        return 1;
    }
    long inputs = 0;
    for (const FuzzBytes &seed : seeds) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        inputs++;
        for (int m = 0; m < 200; m++) {
            FuzzBytes input = mutated(seed);
            LLVMFuzzerTestOneInput(input.data(), input.size());
            inputs++;
        }
    }
    printf("fuzz replay: %ld inputs\n", inputs);
    return 0;
}
