/*
 * Checks the words that the display calls send and the packets that the drawing environment calls
 * queue. The DisplayEnv fixture puts its own function in jtb.displayCommand and its own answer for
 * the video standard in the kernel hooks, so its tests read raw words from g_words. The DrawEnv
 * tests leave the driver in place: they read the queue with QueuedWords, and some then call
 * DrawSync to see what reached the fake renderer.
 */
#include "gpu_fixture.h"

#include <cstring>

namespace {

std::vector<uint32_t> g_words;
void RecordWord(uint32_t word)
{
    g_words.push_back(word);
}
uint32_t g_standard;
uint32_t Standard(void)
{
    return g_standard;
}
int NoReset(void)
{
    return 0;
}
GpuCallback NoDma(int, GpuCallback)
{
    return nullptr;
}
const GpuKernelHooks k_hooks = {NoReset, NoDma, Standard};

} // namespace

// The display words are caught at slot 4, before the renderer sees them.
class DisplayEnv : public GpuTest {
  protected:
    // The base SetUp has to come first, because it puts the kernel hooks back to their defaults
    // and would undo k_hooks.
    void SetUp() override
    {
        GpuTest::SetUp();
        g_standard = 0;
        Quon_GpuSetKernelHooks(&k_hooks);
        jtb.displayCommand = RecordWord;
        g_words.clear();
    }

    static DisplayEnvironment Env(int16_t w, int16_t h)
    {
        DisplayEnvironment env = {};
        env.disp = {0, 0, w, h};
        return env;
    }
};

TEST_F(DisplayEnv, FirstApplicationSendsStartRangesAndMode)
{
    DisplayEnvironment env = Env(320, 240);
    EXPECT_EQ(PutDispEnv(&env), &env);
    // Across, 608 + 320 * 8 = 3168 gives 0xC60 above 0x260; down, 16 + 240 = 256 is stored from
    // bit 10 up, which gives 0x040010.
    std::vector<uint32_t> want = {0x05000000, 0x06C60260, 0x07040010, 0x08000001};
    EXPECT_EQ(g_words, want);
    g_words.clear();
    PutDispEnv(&env);
    EXPECT_EQ(g_words, std::vector<uint32_t>{0x05000000}) << "unchanged: only the start";
}

// Switching the display off fills the stored environment with 0xFF bytes, so its sizes read as -1
// and match no real one. The next PutDispEnv therefore sends all four words again although env has
// not changed. Switching it on leaves the stored copy alone.
TEST_F(DisplayEnv, DisplayMaskOffInvalidatesTheCache)
{
    DisplayEnvironment env = Env(320, 240);
    env.disp.x = 320;
    env.disp.y = 256;
    PutDispEnv(&env);
    g_words.clear();
    SetDispMask(0);
    DisplayEnvironment read;
    ReadDisplayEnvironment(&read);
    EXPECT_EQ(read.disp.w, -1);
    EXPECT_EQ(read.screen.h, -1);
    EXPECT_EQ(read.pad1, 0xFF);
    PutDispEnv(&env);
    std::vector<uint32_t> want = {0x03000001, 0x05000000u | 320 | 256 << 10, 0x06C60260, 0x07040010, 0x08000001};
    EXPECT_EQ(g_words, want);
    g_words.clear();
    SetDispMask(1);
    EXPECT_EQ(g_words, std::vector<uint32_t>{0x03000000});
    ReadDisplayEnvironment(&read);
    EXPECT_EQ(memcmp(&read, &env, sizeof env), 0);
}

// Widths up to 280, 352, 400, 560 and beyond give 0, 1, 0x40, 2 and 3. A height above 256 for
// standard 0, or above 288 for standard 1, adds 0x24, and standard 1 adds 8 of its own: 320x289
// gives 1 + 0x24 + 8 = 0x2D. The rgb24 flag adds 0x10 and reverse adds 0x80.
TEST_F(DisplayEnv, ModeWordFollowsSizeAndFlags)
{
    struct Case {
        int16_t w, h;
        uint8_t isinter, isrgb24;
        uint32_t standard;
        int reverse;
        uint32_t mode;
    } cases[] = {
        {320, 240, 0, 0, 0, 0, 0x08000001}, {320, 480, 0, 0, 0, 0, 0x08000025}, {256, 240, 0, 0, 0, 0, 0x08000000},
        {280, 256, 0, 0, 0, 0, 0x08000000}, {281, 257, 0, 0, 0, 0, 0x08000025}, {352, 240, 0, 0, 0, 0, 0x08000001},
        {353, 240, 0, 0, 0, 0, 0x08000040}, {400, 240, 0, 0, 0, 0, 0x08000040}, {401, 240, 0, 0, 0, 0, 0x08000002},
        {560, 240, 0, 0, 0, 0, 0x08000002}, {561, 240, 0, 0, 0, 0, 0x08000003}, {640, 480, 1, 0, 0, 0, 0x08000027},
        {320, 240, 0, 1, 0, 0, 0x08000011}, {320, 288, 0, 0, 1, 0, 0x08000009}, {320, 289, 0, 0, 1, 0, 0x0800002D},
        {320, 240, 0, 0, 0, 1, 0x08000081},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " inter " << int(c.isinter) << " rgb24 "
                                        << int(c.isrgb24) << " standard " << c.standard);
        // The reset makes the stored environment invalid, so a case sends its mode even when it
        // equals the one before. Reverse has to be set after it, since a full reset puts it back
        // to 0.
        ResetGraph(5);
        jtb.displayCommand = RecordWord;
        GpuLibrary.reverse = static_cast<uint8_t>(c.reverse);
        g_standard = c.standard;
        DisplayEnvironment env = Env(c.w, c.h);
        env.isinter = c.isinter;
        env.isrgb24 = c.isrgb24;
        g_words.clear();
        PutDispEnv(&env);
        EXPECT_EQ(g_words.back(), c.mode);
        EXPECT_EQ(env.pad0, c.standard) << "the standard is written back";
    }
}

// Each step of screen.x moves the start by 10 from 608, held to 500..3290. The end comes from the
// start before clamping: x -11 gives 498, sent as 500, and 498 + 2560 = 3058. It stays at least 80
// past the start, so width 1 gives 688, but never above 3290. Rows work alike with a gap of 2: y
// -20 starts at 16 and ends at -4 + 240 = 236.
TEST_F(DisplayEnv, ScreenRangesAreClamped)
{
    struct Case {
        RECT screen;
        uint32_t standard;
        int x1, x2, y1, y2;
    } cases[] = {
        {{0, 0, 0, 0}, 0, 608, 3168, 16, 256},   {{-10, 0, 0, 0}, 0, 508, 3068, 16, 256},
        {{-11, 0, 0, 0}, 0, 500, 3058, 16, 256}, {{300, 0, 0, 0}, 0, 3290, 3290, 16, 256},
        {{0, 0, 1, 0}, 0, 608, 688, 16, 256},    {{5, 0, 0, 0}, 0, 658, 3218, 16, 256},
        {{1, 0, 0, 0}, 0, 618, 3178, 16, 256},   {{0, 0, 0, 1}, 0, 608, 3168, 16, 18},
        {{0, -20, 0, 0}, 0, 608, 3168, 16, 236}, {{0, 300, 0, 0}, 0, 608, 3168, 256, 258},
        {{0, 0, 0, 0}, 1, 608, 3168, 19, 259},   {{0, 300, 0, 100}, 1, 608, 3168, 310, 312},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "," << c.screen.y << " " << c.screen.w << "x" << c.screen.h
                                        << " standard " << c.standard);
        ResetGraph(5);
        jtb.displayCommand = RecordWord;
        g_standard = c.standard;
        DisplayEnvironment env = Env(320, 240);
        env.screen = c.screen;
        g_words.clear();
        PutDispEnv(&env);
        ASSERT_EQ(g_words.size(), 4u);
        EXPECT_EQ(g_words[1], 0x06000000u | (c.x1 & 0xFFE) | c.x2 << 12);
        EXPECT_EQ(g_words[2], 0x07000000u | c.y1 | c.y2 << 10);
    }
}

// Each call returns the previous setting and sends its word without waiting for PutDispEnv.
TEST_F(DisplayEnv, ReverseIsSentAsAModeWordAtOnce)
{
    EXPECT_EQ(SetGraphReverse(1), 0);
    EXPECT_EQ(SetGraphReverse(0), 1);
    std::vector<uint32_t> want = {0x08000080, 0x08000000};
    EXPECT_EQ(g_words, want);
}

class DrawEnv : public GpuTest {};

TEST_F(DrawEnv, EnvironmentPacketWithoutBackground)
{
    DrawEnvironment env = {};
    env.clip = {0, 0, 320, 240};
    env.tpage = 10;
    env.dtd = 1;
    env.dfe = 1;
    EXPECT_EQ(PutDrawEnv(&env), &env);
    // The far corner is inclusive, 319 | 239 << 10 = 0x3BD3F. The mode word is tpage 10 with dtd
    // as 0x200 and dfe as 0x400, which makes 0x60A.
    std::vector<uint32_t> want = {0xE3000000, 0xE403BD3F, 0xE5000000, 0xE100060A, 0xE2000000, 0xE6000000};
    EXPECT_EQ(QueuedWords(), want);
    EXPECT_EQ(env.packet.head.next, PACKET_END);
    EXPECT_EQ(env.packet.head.length, 6u);
    DrawEnvironment stored;
    ReadDrawEnvironment(&stored);
    EXPECT_EQ(memcmp(&stored, &env, sizeof env), 0);
    DrawSync(0);
    std::vector<std::string> calls = {"areaStart 0,0",     "areaEnd 319,239",       "offset 0,0",
                                      "drawMode E100060A", "textureWindow 0 0 0 0", "mask 0 0"};
    EXPECT_EQ(DrawingCalls(), calls);
}

TEST_F(DrawEnv, BackgroundIsAFillOfTheClampedArea)
{
    DrawEnvironment env = {};
    env.clip = {0, 0, 1024, 512};
    env.isbg = 1;
    env.r0 = 1, env.g0 = 2, env.b0 = 3;
    PutDrawEnv(&env);
    std::vector<uint32_t> words = QueuedWords();
    ASSERT_EQ(words.size(), 9u);
    EXPECT_EQ(words[6], 0x02030201u);
    EXPECT_EQ(words[7], 0u);
    // The background adds three words after the six of the environment, and its size stops at
    // 1023x511 even for a full 1024x512 clip.
    EXPECT_EQ(words[8], 1023u + (511u << 16));
    DrawSync(0);
    EXPECT_EQ(DrawingCalls().back(), "fill 0,0 1023x511 rgb 1,2,3");
}

// The end is x + w - 1 of the clip as given, clamped only afterwards: -5 + 10 - 1 = 4, where
// clamping x first would give 9. Likewise 10 - 20 - 1 = -11 becomes 0.
TEST_F(DrawEnv, AreaWordsClampTheClip)
{
    struct Case {
        RECT clip;
        uint32_t start, end;
    } cases[] = {
        {{-5, -5, 10, 10}, 0xE3000000, 0xE4000000u | 4 | 4 << 10},
        {{1000, 500, 100, 100}, 0xE3000000u | 1000 | 500 << 10, 0xE4000000u | 1023 | 511 << 10},
        {{10, 10, -20, 0}, 0xE3000000u | 10 | 10 << 10, 0xE4000000u | 0 | 9 << 10},
        {{2000, 0, 1, 1}, 0xE3000000u | 1023, 0xE4000000u | 1023},
    };
    for (const Case &c : cases) {
        // Empties the queue of the previous case, so that words 0 and 1 belong to this one.
        Quon_GpuFlush();
        DrawEnvironment env = {};
        env.clip = c.clip;
        PutDrawEnv(&env);
        EXPECT_EQ(QueuedWords()[0], c.start) << c.clip.x << "," << c.clip.y;
        EXPECT_EQ(QueuedWords()[1], c.end) << c.clip.x << "," << c.clip.y;
    }
}

TEST_F(DrawEnv, DrawOTagEnvQueuesTheEnvironmentThenTheTable)
{
    OrderingTableEntry ot[2];
    ClearOTagR(ot, 2);
    struct {
        PacketHeader head;
        uint32_t words[3];
    } tile = {};
    InitTile(&tile);
    AddPrimitive(&ot[1], &tile);
    DrawEnvironment env = {};
    DrawOTagEnv(&ot[1], &env);
    EXPECT_EQ(env.packet.head.next, reinterpret_cast<uintptr_t>(&ot[1]));
    std::vector<uint32_t> words = QueuedWords();
    // Six words of the environment, three of the tile and four more, as many as the length of
    // GpuEmptyPacket.
    ASSERT_EQ(words.size(), 6u + 3u + 4u);
    EXPECT_EQ(words[0], 0xE3000000u);
    EXPECT_EQ(words[6], 0x60000000u);
}
