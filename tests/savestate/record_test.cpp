// The save-state record over stand-in owners, real coroutines and this program's own
// game sections.
#include "tests/savestate/fake_owners.h"
#include "tests/savestate/fake_sections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The order in which capture and restore alike call the owners, which is not the order of the
// block numbers. The game sections and the model length have blocks too but make no owner call, so
// they are absent here. VRAM comes last, so a failed copy of it is met after the other owners have
// been called.
const StateBlock k_save_order[] = {
    STATE_BLOCK_HW_RAM,    STATE_BLOCK_THREAD,         STATE_BLOCK_SCHED, STATE_BLOCK_MODEL, STATE_BLOCK_KANJI,
    STATE_BLOCK_ZN,        STATE_BLOCK_QUIRKS,         STATE_BLOCK_FRAME, STATE_BLOCK_INPUT, STATE_BLOCK_GPU_STATUS,
    STATE_BLOCK_RAND_SEED, STATE_BLOCK_VIDEO_STANDARD, STATE_BLOCK_GTE,   STATE_BLOCK_GS,    STATE_BLOCK_GPUSYS,
    STATE_BLOCK_VIDEO,     STATE_BLOCK_KERNEL,         STATE_BLOCK_SPU,   STATE_BLOCK_SND,   STATE_BLOCK_MUSIC,
    STATE_BLOCK_VRAM,
};

// Mode numbers in the argument order of PortStateCreate. The audio mode picks which sound owners
// are called, while vram and keep reach one owner each as its variant.
struct Modes {
    int vram, audio, keep;
};

// The calls a capture ('s') or restore ('l') of a state of these modes makes.
std::vector<FakeCall> expected_calls(Modes m, char op)
{
    // Without audio all three sound owners are skipped. MUSIC has a further condition, so one
    // audio mode calls SPU and SND but leaves MUSIC out, although its bytes are still counted.
    std::vector<FakeCall> calls;
    for (StateBlock b : k_save_order) {
        bool audio = b == STATE_BLOCK_SPU || b == STATE_BLOCK_SND || b == STATE_BLOCK_MUSIC;
        if (audio && m.audio == STATE_AUDIO_NONE) continue;
        if (b == STATE_BLOCK_MUSIC && m.audio != STATE_AUDIO_ALL) continue;
        // SPU is told the keep mode and VRAM the vram mode; the other owners see 0. For {1,
        // STATE_AUDIO_ALL, 0} that gives VRAM variant 1 and SPU variant 0.
        int variant = b == STATE_BLOCK_SPU ? m.keep : b == STATE_BLOCK_VRAM ? m.vram : 0;
        calls.push_back({b, op, variant});
    }
    return calls;
}

// FNV-1a in 64 bits: the xor comes before the multiply, and swapping them would give other hashes.
// The running hash goes in and out, so chained calls over two buffers equal one call over both
// laid end to end, and a length of 0 returns h unchanged.
uint64_t fnv(uint64_t h, const void *bytes, size_t n)
{
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// A coroutine body returns nothing, so its result and the state it works on pass through these two
// globals, which run_inside sets before each switch.
int g_result_inside;
SaveState *g_inside_state;

// Runs on a coroutine's stack, where a capture has to be refused. The last switch hands control
// back to run_inside instead of returning from the body.
void capture_inside(void *)
{
    g_result_inside = PortStateCapture(g_inside_state, nullptr);
    PortCoroSwitch(PortCoroMain());
}

// The restore counterpart of capture_inside, with the same way back to the main context.
void restore_inside(void *)
{
    g_result_inside = PortStateRestore(g_inside_state, nullptr);
    PortCoroSwitch(PortCoroMain());
}

// Holds at most one state, freed after the case. The sections, the owners and the coroutine pool
// are shared by the whole program, so they are set up before each case and the pool is emptied
// after it.
class Record : public testing::Test {
  protected:
    void SetUp() override
    {
        // The two sections get different fill bytes, so a mix-up of one with the other would show.
        // The thread pointer aims into the bss section, a value that a restore can be seen to
        // bring back.
        FakeReset();
        memset(FakeGameData, 0x5A, sizeof FakeGameData);
        memset(FakeGameBss, 0xA5, sizeof FakeGameBss);
        FakeCurrentThread = FakeGameBss + 8;
    }
    void TearDown() override
    {
        // Some cases never make a state, so the free has to accept null here. The pool is emptied
        // record by record because a coroutine left over would be counted in the next case's
        // capture.
        PortStateFree(state);
        for (int i = 0; i < CORO_COUNT; ++i) PortCoroFree(PortCoroPoolRecord(i));
    }
    // Creates the state and keeps the sizes line that PortStateCreate prints to stderr. It
    // overwrites the member without freeing it, so a case that calls it again must free the old
    // state first.
    SaveState *make(Modes m)
    {
        testing::internal::CaptureStderr();
        state = PortStateCreate(m.vram, m.audio, m.keep);
        sizes_line = testing::internal::GetCapturedStderr();
        return state;
    }
    void run_inside(CoroutineEntry body)
    {
        g_inside_state = state;
        // Neither 0 nor -1, so a body that never ran cannot pass for one that succeeded or was
        // refused.
        g_result_inside = 99;
        // Control comes back here when the body switches to the main context. The coroutine is
        // then still suspended in the pool, and TearDown frees it.
        PortCoroSwitch(PortCoroCreate(body, nullptr));
    }
    SaveState *state = nullptr;
    std::string sizes_line;
};

// Walks all 2 * 3 * 2 = 12 mode combinations, each with a new state and reset owners, and holds
// the owner calls, the sizes line, the byte counts and the block table against one another.
TEST_F(Record, ModeTableDecidesOwnersSizesAndCountedBytes)
{
    for (int vram : {0, 1})
        for (int audio : {0, 1, 2})
            for (int keep : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "vram " << vram << " audio " << audio << " keep " << keep);
                PortStateFree(state);
                FakeReset();
                Modes m = {vram, audio, keep};
                ASSERT_NE(make(m), nullptr);
                // Only the SPU size depends on the keep mode. With audio mode 0 all three sizes
                // are 0, and the sizes line still prints them.
                uint64_t spu = audio ? FakeSize(STATE_BLOCK_SPU, keep) : 0;
                uint64_t snd = audio ? FakeSize(STATE_BLOCK_SND, 0) : 0;
                uint64_t music = audio ? FakeSize(STATE_BLOCK_MUSIC, 0) : 0;
                std::string tail = " spu=" + std::to_string(spu) + " snd=" + std::to_string(snd) +
                                   " music=" + std::to_string(music) +
                                   " vram=" + std::to_string(FakeSize(STATE_BLOCK_VRAM, 0)) + "\n";
                EXPECT_EQ(sizes_line.substr(sizes_line.size() - tail.size()), tail);

                StateTimings t = {};
                ASSERT_EQ(PortStateCapture(state, &t), 0);
                EXPECT_EQ(FakeCalls, expected_calls(m, 's'));
                // Counts the blocks' sizes and not the calls made, so MUSIC adds its bytes even in
                // the mode where its owner is not called.
                EXPECT_EQ(t.audio_bytes, spu + snd + music);
                EXPECT_EQ(t.vram_bytes, FakeSize(STATE_BLOCK_VRAM, 0));

                // Cleared so that the list compared next holds the restore's calls alone.
                FakeCalls.clear();
                ASSERT_EQ(PortStateRestore(state, &t), 0);
                EXPECT_EQ(FakeCalls, expected_calls(m, 'l'));

                StateBlockEntry table[STATE_BLOCK_COUNT];
                PortStateBlockTable(state, table);
                // A null data pointer does not mean an empty block: outside the CPU mode VRAM has
                // no bytes in the table but still reports its full length.
                EXPECT_EQ(table[STATE_BLOCK_VRAM].data != nullptr, vram == STATE_VRAM_CPU);
                EXPECT_EQ(table[STATE_BLOCK_VRAM].length, FakeSize(STATE_BLOCK_VRAM, 0));
                EXPECT_EQ(table[STATE_BLOCK_MUSIC].data != nullptr, audio != STATE_AUDIO_NONE);
                EXPECT_EQ(table[STATE_BLOCK_SPU].length, spu);
            }
}

// The whole line is compared, so names, order and spacing are all fixed. Besides the model, the
// random seed, the video standard and the GPU status have no figure in it.
TEST_F(Record, SizesLineNamesEveryBlockButTheModel)
{
    ASSERT_NE(make({0, 1, 1}), nullptr);
    uint8_t *data, *bss;
    uint64_t data_size, bss_size;
    ASSERT_EQ(PortGameSections(&data, &data_size, &bss, &bss_size), 0);
    auto z = [](int b, int v = 0) { return std::to_string(FakeSize(b, v)); };
    std::string expected =
        "[savestate] sizes: game_data=" + std::to_string(data_size) + " game_bss=" + std::to_string(bss_size) +
        " hw+ram=" + z(STATE_BLOCK_HW_RAM) + " thread=" + z(STATE_BLOCK_THREAD) + " sched=" + z(STATE_BLOCK_SCHED) +
        " kanji=" + z(STATE_BLOCK_KANJI) + " zn=" + z(STATE_BLOCK_ZN) + " quirks=" + z(STATE_BLOCK_QUIRKS) +
        " frame=" + z(STATE_BLOCK_FRAME) + " input=" + z(STATE_BLOCK_INPUT) + " gte=" + z(STATE_BLOCK_GTE) +
        " gs=" + z(STATE_BLOCK_GS) + " gpusys=" + z(STATE_BLOCK_GPUSYS) + " video=" + z(STATE_BLOCK_VIDEO) +
        " kernel=" + z(STATE_BLOCK_KERNEL) + " spu=" + z(STATE_BLOCK_SPU, 1) + " snd=" + z(STATE_BLOCK_SND) +
        " music=" + z(STATE_BLOCK_MUSIC) + " vram=" + z(STATE_BLOCK_VRAM) + "\n";
    EXPECT_EQ(sizes_line, expected);
    // The sections are those of the whole test program, so they hold the fakes among other
    // variables and may be larger.
    EXPECT_GE(data_size, sizeof FakeGameData);
    EXPECT_GE(bss_size, sizeof FakeGameBss);
}

// A state that has never been captured holds nothing to load. Owner bytes, section bytes and the
// thread pointer are copied first, to show that the refusal comes before any of them is written.
TEST_F(Record, RestoreOfAFreshStateIsRefusedWithNoOwnerCalled)
{
    ASSERT_NE(make({0, 1, 1}), nullptr);
    std::vector<uint8_t> live = FakeLiveBytes();
    uint8_t data[sizeof FakeGameData];
    memcpy(data, FakeGameData, sizeof data);
    void *thread = FakeCurrentThread;

    EXPECT_EQ(PortStateRestore(state, nullptr), -1);
    EXPECT_TRUE(FakeCalls.empty());
    EXPECT_EQ(FakeLiveBytes(), live);
    EXPECT_EQ(memcmp(data, FakeGameData, sizeof data), 0);
    EXPECT_EQ(FakeCurrentThread, thread);
}

// Captures after three steps of the counter, runs on and wipes everything, then restores. The mode
// keeps every block, so each owner's bytes can be compared.
TEST_F(Record, RestoreBringsBackSectionsPointerOwnersAndStacks)
{
    ASSERT_NE(make({0, 1, 1}), nullptr);
    CoroutineRecord *counter = PortCoroCreate(FakeCountingBody, nullptr);
    for (int i = 0; i < 3; ++i) PortCoroSwitch(counter);
    FakeGameData[0] = 11;
    // The last byte of the array, so a copy that stops short of its end is noticed.
    FakeGameBss[FAKE_BSS_BYTES - 1] = 22;
    std::vector<uint8_t> live = FakeLiveBytes();
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);

    PortCoroSwitch(counter);
    PortCoroSwitch(counter);
    ASSERT_EQ(FakeStackCount, 5u);
    FakeGameData[0] = 0;
    FakeGameBss[FAKE_BSS_BYTES - 1] = 0;
    FakeCurrentThread = nullptr;
    memset(FakeLive, 0, sizeof FakeLive);

    ASSERT_EQ(PortStateRestore(state, nullptr), 0);
    EXPECT_EQ(FakeGameData[0], 11);
    EXPECT_EQ(FakeGameBss[FAKE_BSS_BYTES - 1], 22);
    EXPECT_EQ(FakeCurrentThread, FakeGameBss + 8);
    // The snapshot gives each block a slot of FAKE_MAX_BYTES, so block b starts at b *
    // FAKE_MAX_BYTES. The model length is skipped because it belongs to the record and not to an
    // owner.
    for (int b = STATE_BLOCK_HW_RAM; b < STATE_BLOCK_COUNT; ++b) {
        if (b == STATE_BLOCK_MODEL_LENGTH) continue;
        SCOPED_TRACE(b);
        uint64_t n = FakeSize(b, 1);
        EXPECT_EQ(memcmp(FakeLive[b], live.data() + b * FAKE_MAX_BYTES, n), 0);
    }
    // The count was 3 at the capture and 5 before the restore. One more step gives 4 only if the
    // stack went back; a stack left alone would give 6.
    PortCoroSwitch(counter);
    EXPECT_EQ(FakeStackCount, 4u);
}

TEST_F(Record, TwoRestoresOfOneStateGiveTheSameHashes)
{
    ASSERT_NE(make({0, 1, 1}), nullptr);
    CoroutineRecord *counter = PortCoroCreate(FakeCountingBody, nullptr);
    PortCoroSwitch(counter);
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);
    DeterminismHashes at_capture, first, second;
    PortStateHashes(&at_capture);

    // Each pass disturbs the stack, a section, two owners and a scalar, so the second restore
    // starts from changed data as well. Equal hashes then show that restoring does not use up the
    // state.
    for (DeterminismHashes *after : {&first, &second}) {
        PortCoroSwitch(counter);
        FakeGameBss[100] ^= 0xFF;
        FakeLive[STATE_BLOCK_HW_RAM][0] ^= 0xFF;
        FakeLive[STATE_BLOCK_MUSIC][0] ^= 0xFF;
        FakeSetScalar(STATE_BLOCK_RAND_SEED, 12345);
        ASSERT_EQ(PortStateRestore(state, nullptr), 0);
        PortStateHashes(after);
    }
    EXPECT_EQ(memcmp(&first, &second, sizeof first), 0);
    EXPECT_EQ(memcmp(&first, &at_capture, sizeof first), 0);
    EXPECT_EQ(state->valid, 1);
}

// The scalars are changed to distinct values, so a value stored in another's block would be
// noticed.
TEST_F(Record, ScalarsKeepTheirPlacesAndTheirCallOrder)
{
    ASSERT_NE(make({0, 0, 0}), nullptr);
    FakeSetScalar(STATE_BLOCK_RAND_SEED, 0x11111111);
    FakeSetScalar(STATE_BLOCK_VIDEO_STANDARD, 1);
    FakeSetScalar(STATE_BLOCK_GPU_STATUS, 0x14802000);
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);
    StateBlockEntry table[STATE_BLOCK_COUNT];
    PortStateBlockTable(state, table);
    // Copies the four bytes out, so the block's address need not be aligned for a uint32_t.
    auto stored = [&](int b) {
        uint32_t v;
        memcpy(&v, table[b].data, 4);
        return v;
    };
    EXPECT_EQ(stored(STATE_BLOCK_RAND_SEED), 0x11111111u);
    EXPECT_EQ(stored(STATE_BLOCK_VIDEO_STANDARD), 1u);
    EXPECT_EQ(stored(STATE_BLOCK_GPU_STATUS), 0x14802000u);

    // Zeroed first, so the values read back can only have come from the state.
    for (int b : {STATE_BLOCK_RAND_SEED, STATE_BLOCK_VIDEO_STANDARD, STATE_BLOCK_GPU_STATUS}) FakeSetScalar(b, 0);
    FakeCalls.clear();
    ASSERT_EQ(PortStateRestore(state, nullptr), 0);
    EXPECT_EQ(FakeScalar(STATE_BLOCK_RAND_SEED), 0x11111111u);
    EXPECT_EQ(FakeScalar(STATE_BLOCK_VIDEO_STANDARD), 1u);
    EXPECT_EQ(FakeScalar(STATE_BLOCK_GPU_STATUS), 0x14802000u);
    std::vector<int> scalar_calls;
    // The three scalars have neighbouring block numbers, so a range picks them out. The expected
    // order has the GPU status first although its number is the highest.
    for (const FakeCall &c : FakeCalls)
        if (c.block >= STATE_BLOCK_RAND_SEED && c.block <= STATE_BLOCK_GPU_STATUS) scalar_calls.push_back(c.block);
    EXPECT_EQ(scalar_calls,
              (std::vector<int>{STATE_BLOCK_GPU_STATUS, STATE_BLOCK_RAND_SEED, STATE_BLOCK_VIDEO_STANDARD}));
}

// Recomputes each hash by hand from live memory; no state is needed. The order of the chained
// parts is part of each definition, and changing it changes the hash.
TEST_F(Record, HashesFollowTheirDefinitions)
{
    const uint64_t basis = 0xcbf29ce484222325ull;
    FakeSetScalar(STATE_BLOCK_RAND_SEED, 0x01020304);
    FakeSetScalar(STATE_BLOCK_VIDEO_STANDARD, 1);
    FakeSetScalar(STATE_BLOCK_GPU_STATUS, 0xA0B0C0D0);
    DeterminismHashes h;
    uint64_t combined = PortStateHashes(&h);

    uint8_t *data, *bss;
    uint64_t data_size, bss_size;
    ASSERT_EQ(PortGameSections(&data, &data_size, &bss, &bss_size), 0);
    // The pointer's own eight bytes are hashed, not what it points to, so this hash depends on
    // where the program lies in memory.
    uint64_t pointer = reinterpret_cast<uint64_t>(FakeCurrentThread);
    EXPECT_EQ(h.globals, fnv(fnv(fnv(basis, data, data_size), bss, bss_size), &pointer, 8));
    EXPECT_EQ(h.hw_ram, fnv(basis, FakeLive[STATE_BLOCK_HW_RAM], FakeSize(STATE_BLOCK_HW_RAM, 0)));
    // Starts from the hash of the coroutine stacks instead of the basis, then adds the thread and
    // scheduler blocks.
    uint64_t coros = fnv(PortCoroStackHash(), FakeLive[STATE_BLOCK_THREAD], FakeSize(STATE_BLOCK_THREAD, 0));
    EXPECT_EQ(h.coros, fnv(coros, FakeLive[STATE_BLOCK_SCHED], FakeSize(STATE_BLOCK_SCHED, 0)));
    // Seed, GPU status, standard: neither the order of the block numbers nor that of the calls.
    const uint32_t scalars[3] = {0x01020304, 0xA0B0C0D0, 1};
    uint64_t quon = fnv(basis, scalars, sizeof scalars);
    for (int b : {STATE_BLOCK_GTE, STATE_BLOCK_GS, STATE_BLOCK_GPUSYS, STATE_BLOCK_VIDEO, STATE_BLOCK_KERNEL})
        quon = fnv(quon, FakeLive[b], FakeSize(b, 0));
    EXPECT_EQ(h.quon, quon);
    EXPECT_EQ(h.music, fnv(basis, FakeLive[STATE_BLOCK_MUSIC], FakeSize(STATE_BLOCK_MUSIC, 0)));
    const uint64_t five[5] = {h.globals, h.hw_ram, h.coros, h.quon, h.music};
    EXPECT_EQ(h.combined, fnv(basis, five, sizeof five));
    EXPECT_EQ(combined, h.combined);
}

// The model may use less than its block can hold, so the 40 bytes it reports are stored as a
// 64-bit length in a block of their own, and the restore reports the same figure.
TEST_F(Record, ModelLengthBlockHoldsWhatTheModelSaveReturned)
{
    ASSERT_NE(make({0, 1, 1}), nullptr);
    FakeModelUsed = 40;
    StateTimings t = {};
    ASSERT_EQ(PortStateCapture(state, &t), 0);
    StateBlockEntry table[STATE_BLOCK_COUNT];
    PortStateBlockTable(state, table);
    uint64_t length;
    memcpy(&length, table[STATE_BLOCK_MODEL_LENGTH].data, 8);
    EXPECT_EQ(length, 40u);
    EXPECT_EQ(t.model_length, 40u);
    ASSERT_EQ(PortStateRestore(state, &t), 0);
    EXPECT_EQ(t.model_length, 40u);
}

TEST_F(Record, TimingsCountStacksOnCaptureOnly)
{
    ASSERT_NE(make({0, 1, 1}), nullptr);
    CoroutineRecord *counter = PortCoroCreate(FakeCountingBody, nullptr);
    PortCoroSwitch(counter);
    StateTimings t = {};
    ASSERT_EQ(PortStateCapture(state, &t), 0);
    EXPECT_EQ(t.coroutines_used, 1);
    EXPECT_EQ(t.coroutine_bytes, state->coroutines->data_length);
    EXPECT_GT(t.coroutine_bytes, 0u);
    EXPECT_EQ(t.data_bytes, state->size[STATE_BLOCK_GAME_DATA]);
    EXPECT_EQ(t.hw_ram_bytes, FakeSize(STATE_BLOCK_HW_RAM, 0));
    // The phases must add up to the total. The tolerance grows with it: a total of 1000 us allows
    // a difference of 0.001001 us.
    double sum = 0;
    for (double p : t.phase_us) {
        EXPECT_GE(p, 0.0);
        sum += p;
    }
    EXPECT_NEAR(sum, t.total_us, 1e-6 * (1 + t.total_us));
    // The same struct is passed again, so the zeros show that a restore overwrites the capture's
    // coroutine figures.
    ASSERT_EQ(PortStateRestore(state, &t), 0);
    EXPECT_EQ(t.coroutines_used, 0);
    EXPECT_EQ(t.coroutine_bytes, 0u);
}

TEST_F(Record, TimingLineHasEveryFigure)
{
    // Seven phase times, the total, then the counts in field order. The total is printed in both
    // units: 1234.56 us becomes 1234.6 us and 1.235 ms.
    StateTimings t = {{1.25, 2.5, 3.75, 4.0, 5.5, 6.0, 7.0}, 1234.56, 100, 200, 300, 400, 3, 500, 600, 700};
    testing::internal::CaptureStderr();
    PortStatePrintTimings("save", &t);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[savestate] save total=1234.6 us (1.235 ms) | globals=1.2 us (100+200 B), hw+ram=2.5 us (300 B), "
              "coros=3.8 us (3 active, 400 B), port=4.0 us (model=500 B), quon=5.5 us, audio=6.0 us (600 B), "
              "vram=7.0 us (700 B)\n");
}

// The first capture makes the state valid, so the 0 afterwards is the failed one's doing. The
// earlier contents are given up as well, since the other owners have saved again by the time VRAM
// fails.
TEST_F(Record, FailedVramCopyLeavesTheStateNotValid)
{
    ASSERT_NE(make({0, 1, 1}), nullptr);
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);
    FakeVramSaveFails = true;
    EXPECT_EQ(PortStateCapture(state, nullptr), -1);
    EXPECT_EQ(state->valid, 0);
    FakeCalls.clear();
    EXPECT_EQ(PortStateRestore(state, nullptr), -1);
    EXPECT_TRUE(FakeCalls.empty());
}

TEST_F(Record, CaptureOffTheMainContextFailsAndLeavesTheStateNotValid)
{
    ASSERT_NE(make({0, 1, 1}), nullptr);
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);
    // The capture before this succeeded, so the refusal must clear the valid mark and not merely
    // leave it unset.
    run_inside(capture_inside);
    EXPECT_EQ(g_result_inside, -1);
    EXPECT_EQ(state->valid, 0);
}

TEST_F(Record, RestoreOffTheMainContextChangesNothing)
{
    ASSERT_NE(make({0, 1, 1}), nullptr);
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);
    // Values that differ from the captured ones, so even a partial restore would show.
    FakeGameData[1] = 77;
    FakeLive[STATE_BLOCK_HW_RAM][0] = 77;
    FakeCalls.clear();
    run_inside(restore_inside);
    EXPECT_EQ(g_result_inside, -1);
    EXPECT_EQ(FakeGameData[1], 77);
    EXPECT_EQ(FakeLive[STATE_BLOCK_HW_RAM][0], 77);
    EXPECT_TRUE(FakeCalls.empty());
}

TEST_F(Record, AnOwnerRefusingItsBlockFailsTheRestore)
{
    ASSERT_NE(make({0, 1, 1}), nullptr);
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);
    // Refuses during the load itself, not in the check beforehand. The owners earlier in the order
    // have been called by then; SCHED must be the last call, so none follows a refusal.
    FakeRefusingLoad = STATE_BLOCK_SCHED;
    FakeCalls.clear();
    EXPECT_EQ(PortStateRestore(state, nullptr), -1);
    ASSERT_FALSE(FakeCalls.empty());
    EXPECT_EQ(FakeCalls.back(), (FakeCall{STATE_BLOCK_SCHED, 'l', 0}));
}

// Any owner's refusal, the last one's too, is known before the first byte changes: the
// sections, the owners and the stacks stay as the running game left them.
TEST_F(Record, ARefusedBlockIsFoundBeforeAnythingChanges)
{
    // Owners from the start, middle and end of the order, so a check that stops early would miss
    // one.
    for (int refusing : {STATE_BLOCK_THREAD, STATE_BLOCK_KANJI, STATE_BLOCK_KERNEL, STATE_BLOCK_MUSIC}) {
        SCOPED_TRACE(refusing);
        PortStateFree(state);
        FakeReset();
        ASSERT_NE(make({0, 1, 1}), nullptr);
        CoroutineRecord *counter = PortCoroCreate(FakeCountingBody, nullptr);
        PortCoroSwitch(counter);
        FakeGameData[0] = 11;
        ASSERT_EQ(PortStateCapture(state, nullptr), 0);
        PortCoroSwitch(counter);
        FakeGameData[0] = 12;
        FakeLive[STATE_BLOCK_HW_RAM][0] ^= 0xFF;
        const std::vector<uint8_t> live = FakeLiveBytes();
        FakeRefusingCheck = refusing;
        FakeCalls.clear();

        EXPECT_EQ(PortStateRestore(state, nullptr), -1);
        EXPECT_TRUE(FakeCalls.empty());
        EXPECT_EQ(FakeGameData[0], 12);
        EXPECT_EQ(FakeLiveBytes(), live);
        PortCoroSwitch(counter);
        // One step before the capture, one after it and this one make 3; a restored stack would
        // give 2.
        EXPECT_EQ(FakeStackCount, 3u) << "the stack ran on from where it was";
        // The thread block is checked against the coroutines held in the state, the ones it would
        // be loaded with.
        EXPECT_EQ(FakeCheckedAgainst[STATE_BLOCK_THREAD], state->coroutines);
        // Freed in each pass, so the next capture does not include this counter too.
        PortCoroFree(counter);
    }
}

TEST_F(Record, AnOwnerWithoutOperationsHasAnEmptyBlock)
{
    std::array<StateBlockOps, STATE_BLOCK_COUNT> owners = FakeOwners;
    // An entry with no operations set stands for an owner with nothing to save: its size is 0, it
    // is passed over in both directions and it does not make either one fail.
    owners[STATE_BLOCK_KANJI] = {};
    PortStateBindOwners(owners.data(), &FakeCurrentThread);
    ASSERT_NE(make({0, 1, 1}), nullptr);
    EXPECT_NE(sizes_line.find(" kanji=0 "), std::string::npos) << sizes_line;
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);
    ASSERT_EQ(PortStateRestore(state, nullptr), 0);
    for (const FakeCall &c : FakeCalls) EXPECT_NE(c.block, STATE_BLOCK_KANJI);
    StateBlockEntry table[STATE_BLOCK_COUNT];
    PortStateBlockTable(state, table);
    EXPECT_EQ(table[STATE_BLOCK_KANJI].length, 0u);
}

} // namespace
