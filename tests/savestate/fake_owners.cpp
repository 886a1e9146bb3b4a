/*
 * Builds a table of save, load, check and size functions over static byte arrays and binds it as
 * the owners a save state calls. Such a function is not passed its block number, so templates
 * stamp out one set per block with the number built in. A test calls FakeReset first, sets the
 * failure switches or live bytes, runs a capture or restore, then reads FakeCalls and FakeLive.
 * All of this is global state, so whatever one test changes lasts until the next FakeReset.
 */
#include "tests/savestate/fake_owners.h"

#include <cstring>
#include <utility>

std::vector<FakeCall> FakeCalls;
uint8_t FakeLive[STATE_BLOCK_COUNT][FAKE_MAX_BYTES];
uint8_t FakeGpuSnapshot[FAKE_MAX_BYTES];
bool FakeVramSaveFails;
int FakeRefusingLoad = -1;
int FakeRefusingCheck = -1;
const CoroutineSnapshot *FakeCheckedAgainst[STATE_BLOCK_COUNT];
int64_t FakeModelUsed;
void *FakeCurrentThread;

static bool copied_by_record(int block)
{
    return block <= STATE_BLOCK_CURRENT_THREAD || block == STATE_BLOCK_MODEL_LENGTH;
}

// Block 4, say, would take 8 * 5 = 40 bytes unless an earlier line claims it. No result may pass
// FAKE_MAX_BYTES, since save and load copy this many bytes to or from one FakeLive row.
uint64_t FakeSize(int block, int variant)
{
    if (copied_by_record(block)) return 0;
    if (block >= STATE_BLOCK_RAND_SEED && block <= STATE_BLOCK_GPU_STATUS) return 4;
    if (block == STATE_BLOCK_SPU) return variant ? 96 : 32;
    return 8 * (block + 1);
}

template <int B>
static uint64_t fake_size(int variant)
{
    return FakeSize(B, variant);
}

template <int B>
static int64_t fake_save(void *block, int variant)
{
    // Noted before the failure test, so a refused save still appears in FakeCalls.
    FakeCalls.push_back({B, 's', variant});
    if (B == STATE_BLOCK_VRAM && FakeVramSaveFails) return -1;
    // For the GPU variant the bytes go to FakeGpuSnapshot and the block pointer is left unused.
    uint8_t *to = B == STATE_BLOCK_VRAM && variant == STATE_VRAM_GPU ? FakeGpuSnapshot : static_cast<uint8_t *>(block);
    memcpy(to, FakeLive[B], FakeSize(B, variant));
    return B == STATE_BLOCK_MODEL ? FakeModelUsed : 0;
}

template <int B>
static int fake_load(const void *block, int variant)
{
    FakeCalls.push_back({B, 'l', variant});
    if (B == FakeRefusingLoad) return -1;
    const uint8_t *from =
        B == STATE_BLOCK_VRAM && variant == STATE_VRAM_GPU ? FakeGpuSnapshot : static_cast<const uint8_t *>(block);
    memcpy(FakeLive[B], from, FakeSize(B, variant));
    return 0;
}

template <int B>
static int fake_check(const void *, int, const CoroutineSnapshot *coroutines)
{
    FakeCheckedAgainst[B] = coroutines;
    return B == FakeRefusingCheck ? -1 : 0;
}

template <int B>
static constexpr StateBlockOps fake(void)
{
    if (copied_by_record(B)) return {};
    return {fake_size<B>, fake_save<B>, fake_load<B>, fake_check<B>};
}

template <int... B>
static constexpr auto table(std::integer_sequence<int, B...>)
{
    return std::array<StateBlockOps, sizeof...(B)>{fake<B>()...};
}

const std::array<StateBlockOps, STATE_BLOCK_COUNT> FakeOwners =
    table(std::make_integer_sequence<int, STATE_BLOCK_COUNT>{});

void FakeReset(void)
{
    // Block 2 starts 33, 34, 35; the cast wraps values past 255.
    for (int b = 0; b < STATE_BLOCK_COUNT; ++b)
        for (int i = 0; i < FAKE_MAX_BYTES; ++i) FakeLive[b][i] = static_cast<uint8_t>(b * 16 + i + 1);
    memset(FakeGpuSnapshot, 0, sizeof FakeGpuSnapshot);
    FakeCalls.clear();
    FakeVramSaveFails = false;
    FakeRefusingLoad = -1;
    FakeRefusingCheck = -1;
    for (const CoroutineSnapshot *&c : FakeCheckedAgainst) c = nullptr;
    FakeModelUsed = 16;
    PortStateBindOwners(FakeOwners.data(), &FakeCurrentThread);
}

std::vector<uint8_t> FakeLiveBytes(void)
{
    const uint8_t *p = &FakeLive[0][0];
    return std::vector<uint8_t>(p, p + sizeof FakeLive);
}

uint32_t FakeScalar(int block)
{
    uint32_t v;
    memcpy(&v, FakeLive[block], 4);
    return v;
}

void FakeSetScalar(int block, uint32_t value)
{
    memcpy(FakeLive[block], &value, 4);
}

uint64_t FakeStackCount;

void FakeCountingBody(void *)
{
    // Each new coroutine starts from 1 on its own stack.
    uint64_t count = 0;
    for (;;) {
        FakeStackCount = ++count;
        PortCoroSwitch(PortCoroMain());
    }
}
