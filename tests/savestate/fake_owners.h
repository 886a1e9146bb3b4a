#pragma once
// Stand-in owners for the save-state record: each keeps a few recognisable live bytes
// and notes every call made to it, so tests see which owners a capture or restore
// reached, in which order and with which variant.
#include "port/tools/savestate.h"

#include <array>
#include <cstdint>
#include <vector>

struct FakeCall {
    int block;
    char op; // 's' save, 'l' load
    int variant;
    bool operator==(const FakeCall &) const = default;
};

constexpr int FAKE_MAX_BYTES = 256;

extern std::vector<FakeCall> FakeCalls;
extern uint8_t FakeLive[STATE_BLOCK_COUNT][FAKE_MAX_BYTES];
extern uint8_t FakeGpuSnapshot[FAKE_MAX_BYTES];
extern bool FakeVramSaveFails;
extern int FakeRefusingLoad;  // the block whose load refuses, or -1
extern int FakeRefusingCheck; // the block whose check refuses, or -1
// The coroutine records each check was shown, by block (null when never checked).
extern const CoroutineSnapshot *FakeCheckedAgainst[STATE_BLOCK_COUNT];
extern int64_t FakeModelUsed;
extern const std::array<StateBlockOps, STATE_BLOCK_COUNT> FakeOwners;
extern void *FakeCurrentThread;

// The fake's byte count for a block (0 for the blocks the record copies itself).
uint64_t FakeSize(int block, int variant);
// Distinct live bytes per block, no calls noted, nothing failing; the owners bound.
void FakeReset(void);
// The live bytes of every owner as one list, for before/after comparisons.
std::vector<uint8_t> FakeLiveBytes(void);
uint32_t FakeScalar(int block);
// A coroutine body that keeps its count on its own stack and shows it in FakeStackCount
// each time it runs, so only a restored stack brings an old count back.
extern uint64_t FakeStackCount;
void FakeCountingBody(void *);
void FakeSetScalar(int block, uint32_t value);
