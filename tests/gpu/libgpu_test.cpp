/*
 * Tests the public library calls: reset, settings, tracing, rectangle checks, immediate drawing,
 * and saving and loading the state as one block. Most tests make a call and then look at
 * GpuLibrary, at Printed for text sent through the print hook, or at Fake.calls and Fake.loads for
 * what reached the renderer. The message of ResetGraph goes to standard output instead, so it is
 * caught with CaptureStdout.
 */
#include "gpu_fixture.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>

class Library : public GpuTest {};

TEST_F(Library, ResetGraphPrintsTheTableAddressesForModesZeroAndThree)
{
    char want[64];
    snprintf(want, sizeof want, "ResetGraph:jtb=%08x,env=%08x\n", GPU_ADDR(&jtb), GPU_ADDR(&GpuLibrary));
    // 8 and 11 print just as 0 and 3 do, whose low three bits they share.
    for (int mode : {0, 3, 8, 11}) {
        int result = -1;
        std::string out = CaptureStdout([&] { result = ResetGraph(mode); });
        EXPECT_EQ(out, want) << "mode " << mode;
        EXPECT_TRUE(std::regex_match(out, std::regex("ResetGraph:jtb=[0-9a-f]{8},env=[0-9a-f]{8}\n")));
        EXPECT_EQ(result, 0);
    }
    for (int mode : {5, 1, 2, 4, 6, 7}) {
        int result = -1;
        EXPECT_EQ(CaptureStdout([&] { result = ResetGraph(mode); }), "") << "mode " << mode;
        EXPECT_EQ(result, 0);
    }
    EXPECT_TRUE(Printed.empty()) << "printed directly, not through the hook";
}

TEST_F(Library, FullResetLeavesTheStateInItsStartingShape)
{
    // These calls move the state away from its starting values, so that a field the reset forgets
    // will show.
    SetGraphDebug(2);
    SetGraphReverse(1);
    PutDispEnv(std::make_unique<DisplayEnvironment>().get());
    ResetGraph(5);
    const uint8_t *state = reinterpret_cast<const uint8_t *>(&GpuLibrary);
    EXPECT_EQ(GpuLibrary.type, 0);
    EXPECT_EQ(GpuLibrary.queueMode, 1);
    EXPECT_EQ(GpuLibrary.debugLevel, 0);
    EXPECT_EQ(GpuLibrary.reverse, 0);
    EXPECT_EQ(GpuLibrary.vramWidth, 1024);
    EXPECT_EQ(GpuLibrary.vramHeight, 512);
    for (int k = 8; k < 24; k++) EXPECT_EQ(state[k], 0) << k;
    // The stored display environment reads as all ones when invalid, which makes the next
    // PutDispEnv send every word.
    for (int k = 24; k < 212; k++) ASSERT_EQ(state[k], 0xFF) << k;
    for (int k = 212; k < 216; k++) EXPECT_EQ(state[k], 0) << k;
    EXPECT_STREQ(jtb.identification, "quon");
}

namespace {

int g_resets;
std::vector<int> g_dma_channels;
uint32_t g_standard;

int CountReset(void)
{
    return ++g_resets, 0;
}
GpuCallback RecordDma(int channel, GpuCallback)
{
    return g_dma_channels.push_back(channel), nullptr;
}
uint32_t Standard(void)
{
    return g_standard;
}

const GpuKernelHooks k_recording = {CountReset, RecordDma, Standard};

} // namespace

// SetGrapQue returns the old mode and touches the DMA callback only on a change: 1 to 1 records
// nothing, 1 to 0 records channel 2. The hooks go in after SetUp, so its own reset is not counted.
TEST_F(Library, ResetAsksTheKernelAndQueueModeChangeDropsTheDmaCallback)
{
    g_resets = 0;
    g_dma_channels.clear();
    Quon_GpuSetKernelHooks(&k_recording);
    ResetGraph(5);
    EXPECT_EQ(g_resets, 1);
    ResetGraph(1);
    EXPECT_EQ(g_resets, 1) << "only a full reset";
    EXPECT_EQ(SetGrapQue(1), 1);
    EXPECT_TRUE(g_dma_channels.empty()) << "same mode: nothing";
    EXPECT_EQ(SetGrapQue(0), 1);
    EXPECT_EQ(g_dma_channels, std::vector<int>{2});
    EXPECT_EQ(GpuLibrary.queueMode, 0);
}

// The setters return the previous value. Setting level 2 is reported through the hook, while going
// back to 0 is silent.
TEST_F(Library, DebugLevelAndSimpleGetters)
{
    EXPECT_EQ(SetGraphDebug(2), 0);
    EXPECT_EQ(Printed, "SetGraphDebug:level:2,type:0 reverse:0\n");
    Printed.clear();
    EXPECT_EQ(SetGraphDebug(0), 2);
    EXPECT_EQ(Printed, "");
    EXPECT_EQ(GetGraphDebug(), 0);
    EXPECT_EQ(GetGraphType(), 0);
    RECT r = {640, 0, 320, 240};
    EXPECT_EQ(DisplayStartX(&r), 640);
    GpuCallback fn = [] {};
    EXPECT_EQ(DrawSyncCallback(fn), nullptr);
    EXPECT_EQ(DrawSyncCallback(nullptr), fn);
}

TEST_F(Library, EveryCallIsTracedAtLevelTwo)
{
    OrderingTableEntry ot[1];
    ClearOTag(ot, 1);
    DrawEnvironment env = {};
    auto hex = [](const void *p) {
        char s[16];
        snprintf(s, sizeof s, "%08x", GPU_ADDR(p));
        return std::string(s);
    };
    GpuCallback fn = [] {};
    struct Case {
        std::function<void()> call;
        std::string line;
    } cases[] = {
        {[] { ResetGraph(1); }, "ResetGraph(1)...\n"},
        {[] { SetGraphReverse(0); }, "SetGraphReverse(0)...\n"},
        {[] { SetGrapQue(1); }, "SetGrapQue(1)...\n"},
        {[&] { DrawSyncCallback(fn); }, "DrawSyncCallback(" + hex(reinterpret_cast<const void *>(fn)) + ")...\n"},
        {[] { SetDispMask(1); }, "SetDispMask(1)...\n"},
        {[] { DrawSync(0); }, "DrawSync(0)...\n"},
        {[&] { DrawOTag(ot); }, "DrawOTag(" + hex(ot) + ")...\n"},
        {[&] { PutDrawEnv(&env); }, "PutDrawEnv(" + hex(&env) + ")...\n"},
        {[&] { DrawOTagEnv(ot, &env); }, "DrawOTagEnv(" + hex(ot) + ",&08x)...\n"},
    };
    // The cases rely on the level staying at 2. That is why the first one resets with mode 1: a
    // full reset would put the level back to 0 and silence the rest.
    SetGraphDebug(2);
    for (const Case &c : cases) {
        Printed.clear();
        c.call();
        EXPECT_EQ(Printed, c.line);
    }
}

// Level 0 prints nothing, level 1 reports rectangles that are empty or leave the 1024x512 area,
// and level 2 prints a good one too. 500 + 13 = 513 is one row too many, while 1024x512 at 0,0
// just fits.
TEST_F(Library, RectanglesAreCheckedByDebugLevel)
{
    struct Case {
        int level;
        RECT rect;
        std::string printed;
    } cases[] = {
        {0, {1000, 0, 64, 16}, ""},
        {1, {1000, 0, 64, 16}, "LoadImage:bad RECT(1000,0)-(64,16)\n"},
        {1, {0, 0, 1024, 512}, ""},
        {1, {0, 0, 0, 4}, "LoadImage:bad RECT(0,0)-(0,4)\n"},
        {1, {0, -1, 4, 4}, "LoadImage:bad RECT(0,-1)-(4,4)\n"},
        {1, {0, 500, 4, 13}, "LoadImage:bad RECT(0,500)-(4,13)\n"},
        {2, {0, 0, 16, 16}, "LoadImage:(0,0)-(16,16)\n"},
    };
    // Large enough for the 1024x512 case; static keeps this megabyte off the stack.
    static uint16_t pixels[1024 * 512];
    for (const Case &c : cases) {
        SetGraphDebug(c.level);
        Printed.clear();
        Fake.loads.clear();
        RECT rect = c.rect;
        LoadImage(&rect, pixels);
        EXPECT_EQ(Printed, c.printed);
    }
    SetGraphDebug(1);
    Printed.clear();
    Fake.loads.clear();
    // 1000 + 64 = 1064 passes column 1024, and the fake receives two loads for it.
    RECT wrap = {1000, 0, 64, 16};
    LoadImage(&wrap, pixels);
    EXPECT_EQ(Fake.loads.size(), 2u) << "a bad rectangle is still loaded";
}

TEST_F(Library, DrawPrimitiveDecodesAtOnceAfterAFullFlush)
{
    // Exactly the packet's size: a packed body must not be read as slots.
    std::unique_ptr<uint32_t[]> quad(new uint32_t[4 + 5]());
    InitFlatQuad(quad.get());
    RECT rect = {0, 0, 1, 1};
    ClearImage(&rect, 0, 0, 0);
    Fake.calls.clear();
    DrawPrimitive(quad.get());
    // The queued mask and fill come out first, then the sync, and only then the quad, so drawing
    // keeps the order of the calls.
    std::vector<std::string> calls = {"mask 0 0",    "flushBuffer",  "fill 0,0 1x1 rgb 0,0,0",
                                      "flushBuffer", "exequeSync 0", "prim 28 n=5"};
    EXPECT_EQ(Fake.calls, calls);
    EXPECT_EQ(GpuQueue.used, 1);
    EXPECT_EQ(GpuQueue.count, 0) << "not queued";
    Fake.calls.clear();
    struct {
        PacketHeader head;
        uint64_t slots[2];
    } area;
    InitDrawOffsetPacket(&area, std::vector<int16_t>{3, 4}.data());
    DrawPrimitive(&area);
    // Nothing is queued this time, so only the sync comes before the offset, which is read from
    // 64-bit slots instead of packed words.
    std::vector<std::string> slotted = {"exequeSync 0", "offset 3,4"};
    EXPECT_EQ(Fake.calls, slotted);
}

class SysState : public GpuTest {};

// The block holds 216 bytes of state, 392 zero bytes, 40 constant bytes and the 48-byte empty
// packet, 696 in all. Filling it with 0xEE beforehand exposes a byte that the save leaves
// unwritten.
TEST_F(SysState, BlockLayout)
{
    EXPECT_EQ(Quon_GpuSysStateSize(), 696);
    uint8_t block[696];
    memset(block, 0xEE, sizeof block);
    Quon_GpuSysStateSave(block);
    EXPECT_EQ(memcmp(block, &GpuLibrary, 216), 0);
    EXPECT_EQ(block[1], 1);
    EXPECT_EQ(block[4] | block[5] << 8, 1024);
    EXPECT_EQ(block[6] | block[7] << 8, 512);
    for (int k = 24; k < 212; k++) ASSERT_EQ(block[k], 0xFF) << k;
    for (int k = 216; k < 608; k++) ASSERT_EQ(block[k], 0) << "unused console pieces " << k;
    uint64_t constant[5];
    memcpy(constant, block + 608, sizeof constant);
    EXPECT_EQ(constant[0], 0x4FFFFFFu);
    EXPECT_EQ(constant[1], 0x80000000u);
    EXPECT_EQ(constant[2] | constant[3] | constant[4], 0u);
    uint64_t empty[6];
    memcpy(empty, block + 648, sizeof empty);
    EXPECT_EQ(empty[0], PACKET_END);
    EXPECT_EQ(empty[1], 4u);
    EXPECT_EQ(empty[2] | empty[3] | empty[4] | empty[5], 0u);
}

TEST_F(SysState, LoadRestoresWhatWasSaved)
{
    DrawEnvironment env = {};
    env.clip = {0, 0, 320, 240};
    PutDrawEnv(&env);
    uint8_t saved[696];
    Quon_GpuSysStateSave(saved);
    // The debug level and the stored display environment change after the save, so the load has
    // something to undo.
    SetGraphDebug(1);
    DisplayEnvironment disp = {};
    PutDispEnv(&disp);
    EXPECT_EQ(Quon_GpuSysStateLoad(saved), 1);
    uint8_t again[696];
    Quon_GpuSysStateSave(again);
    EXPECT_EQ(memcmp(saved, again, sizeof saved), 0);
    EXPECT_EQ(GetGraphDebug(), 0);
}

// Each case flips one bit in a part whose contents are fixed and also sets byte 2, the debug
// level, to 7. A level that is still 0 afterwards shows that the refused block was not partly
// copied.
TEST_F(SysState, DamagedBlockIsRefusedAndChangesNothing)
{
    uint8_t good[696];
    Quon_GpuSysStateSave(good);
    struct Case {
        const char *what;
        int offset;
    } cases[] = {{"empty packet's end", 648},
                 {"empty packet's length", 656},
                 {"empty packet's slots", 690},
                 {"constant block", 608}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t bad[696];
        memcpy(bad, good, sizeof bad);
        bad[c.offset] ^= 0x10;
        bad[2] = 7;
        std::string log = CaptureLog([&] { EXPECT_EQ(Quon_GpuSysStateLoad(bad), 0); });
        EXPECT_NE(log.find("[E]"), std::string::npos);
        EXPECT_NE(log.find("gpusys block is damaged, not loaded"), std::string::npos) << log;
        EXPECT_EQ(GetGraphDebug(), 0);
        EXPECT_EQ(GpuEmptyPacket.head.next, PACKET_END);
        EXPECT_EQ(GpuEmptyPacket.head.length, 4u);
    }
}

static void SetDrawCallback(void) {}
// Must not be given to DrawSyncCallback anywhere in this program, because the refusal below
// depends on the library not knowing it.
static void NeverSetDrawCallback(void) {}

// A callback in the block is accepted if DrawSyncCallback was given it earlier, even though it has
// since been replaced by null. The second load carries an address that was never set and is
// refused as a whole, so the callback and the debug level stay as they were.
TEST_F(SysState, ADrawCallbackIsLoadedOnlyWhenTheProgramSetIt)
{
    DrawSyncCallback(SetDrawCallback);
    uint8_t block[696];
    Quon_GpuSysStateSave(block);
    DrawSyncCallback(nullptr);
    EXPECT_EQ(Quon_GpuSysStateLoad(block), 1);
    EXPECT_EQ(GpuLibrary.drawCallback, SetDrawCallback);

    GpuCallback never = NeverSetDrawCallback;
    memcpy(block + offsetof(GpuLibraryState, drawCallback), &never, sizeof never);
    block[2] = 7;
    std::string log = CaptureLog([&] { EXPECT_EQ(Quon_GpuSysStateLoad(block), 0); });
    EXPECT_NE(log.find("names a draw callback"), std::string::npos) << log;
    EXPECT_EQ(GpuLibrary.drawCallback, SetDrawCallback);
    EXPECT_EQ(GetGraphDebug(), 0);
    DrawSyncCallback(nullptr);
}
