/*
 * Runs the game's start-up and single frames inside the test process, with a test renderer in
 * place of a window. The suite starts the game once and its tests share the resulting globals:
 * display index, thread records, blank flag and counters. Most expectations are therefore relative
 * to values saved at the start of a test. The start-up test expects the state that game_start_up
 * left, so it has to come before the tests that run frames. Blanks are observed or scripted
 * through hooks passed to wait_for_vblank or installed before each vertical blank.
 */
#include "game/cabinet/coins.h"
#include "game/cabinet/eeprom_data.h"
#include "game/main/game_main.h"
#include "game/main/vblank.h"
#include "game/play/play_seams.h"
#include "game/present/display.h"
#include "game_fixture.h"
#include "port/board_io.h"
#include "port/frame_hook.h"
#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgte/gte.h"
#include "tests/sdklib/vram_renderer.h"
#include "tests/support/temp_folders.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

static int g_hook_calls;

// Counts the call and hands it on to the real hook, so the wait under test behaves as it does in
// the game.
static int counting_hook(int mode)
{
    ++g_hook_calls;
    return PortFrameHook(mode);
}

static bool same_rect(const RECT &r, int x, int y, int w, int h)
{
    return r.x == x && r.y == y && r.w == w && r.h == h;
}

// The game is started once, as the program does; the tests then run its frames.
class FrameLoop : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        char dir[] = "/tmp/skv-frame-loop-XXXXXX";
        // The name is completed in place, which is why `dir` is a writable array and is copied to
        // `home` after this call.
        ASSERT_NE(TempFolderMake(dir), nullptr);
        home = dir;
        setenv("XDG_DATA_HOME", dir, 1);
        setenv("SKV_EEPROM", (std::string(dir) + "/eeprom.bin").c_str(), 1);
        // Static, so that the pointer handed over stays valid after the set-up returns.
        static const GpuKernelHooks hooks = {ResetInterrupts, SetDmaChannelCallback, GetVideoStandard};
        Quon_GpuSetKernelHooks(&hooks);
        PortFrameHookBind(&VblankFlag);
        InstallVramRenderer();
        ResetGameThreads();
        ReleaseAllSwitches();
        // Comes last, as it runs with the environment, the hooks, the renderer, the empty thread
        // slots and the idle switches set up above.
        game_start_up();
    }
    static void TearDownTestSuite()
    {
        // The EEPROM's writer may still be making its file in the folder.
        PortEepromWait();
        std::filesystem::remove_all(home);
    }
    // Kept for the suite's tear-down, which deletes the folder. It is static because the suite's
    // set-up and tear-down run without a fixture object.
    static inline std::string home;
};

TEST_F(FrameLoop, StartUpBuildsTheDisplayAndStartsTwoThreads)
{
    EXPECT_EQ(current_display_index, 0);
    EXPECT_EQ(current_display_buffer, display_buffer(0));
    EXPECT_EQ(reinterpret_cast<uint8_t *>(display_buffer(1)) - ConsoleRamImage, 0x1ec260);
    const DisplayBufferRecord &b0 = *display_buffer(0), &b1 = *display_buffer(1);
    // Each buffer draws into one half of a 320 by 480 area and shows the other half. Buffer 0
    // draws at y 0 and shows y 240, and buffer 1 does the reverse, so a picture is not drawn where
    // it is being shown.
    EXPECT_TRUE(same_rect(b0.draw.clip, 0, 0, 320, 240));
    EXPECT_TRUE(same_rect(b0.disp.disp, 0, 240, 320, 240));
    EXPECT_TRUE(same_rect(b1.draw.clip, 0, 240, 320, 240));
    EXPECT_TRUE(same_rect(b1.disp.disp, 0, 0, 320, 240));
    for (const DisplayBufferRecord *b : {&b0, &b1}) {
        EXPECT_EQ(b->draw.isbg, 1);
        EXPECT_EQ(b->draw.dtd, 1);
        // The OR is 0 just when all three colour parts are 0, which makes the background black.
        EXPECT_EQ(b->draw.r0 | b->draw.g0 | b->draw.b0, 0);
        // The table is linked from the top down: entry 1049 points to 1048 and entry 0 to the
        // empty packet that ends the list. Higher entries are therefore drawn first.
        EXPECT_EQ(b->ot[0].next, reinterpret_cast<uint64_t>(&GpuEmptyPacket));
        EXPECT_EQ(b->ot[1049].next, reinterpret_cast<uint64_t>(&b->ot[1048]));
    }
    int32_t x, y;
    ReadGeometryOffset(&x, &y);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 128);
    EXPECT_EQ(ReadScreenDistance(), 800);
    EXPECT_EQ(game_thread_record(0)->state, THREAD_READY);
    EXPECT_EQ(game_thread_record(1)->state, THREAD_FREE);
    EXPECT_EQ(game_thread_record(2)->state, THREAD_READY);
    EXPECT_EQ(EepromBusy, 0);
    EXPECT_EQ(PlayWords.developer_flags, &DeveloperFlags);
    EXPECT_EQ(PlayWords.newly_pressed, NewlyPressed);
}

TEST_F(FrameLoop, OnTimeFrameCostsTwoHookCallsAndRunsTheHandler)
{
    // A flag of 0 stands for a frame that finished before its blank, so the wait has one blank to
    // wait for.
    VblankFlag = 0;
    g_hook_calls = 0;
    uint16_t blanks = VblankCounter;
    wait_for_vblank(counting_hook);
    EXPECT_EQ(g_hook_calls, 2);
    EXPECT_EQ(VblankFlag, 1);
    // The cast makes the sum wrap like the 16-bit counter: after 65535 the expected value is 0,
    // not 65536.
    EXPECT_EQ(VblankCounter, static_cast<uint16_t>(blanks + 1));
    // Leaves the flag as game_frame does at its end, so the next test does not begin with a late
    // frame.
    VblankFlag = 0;
}

TEST_F(FrameLoop, FrameRunsTheThreadsSwapsAndDrawsTheFinishedTable)
{
    uint16_t frames = FrameCounter;
    DisplayBufferRecord *building = current_display_buffer, *other = display_buffer(current_display_index ^ 1);
    // The ordering table links to the packet by its address, so the packet must outlive this
    // function's stack frame.
    alignas(8) static uint8_t tile[48];
    InitTile(tile);
    // Word 1 places the tile at 0,0 and word 2 makes it 8 by 8, with the width in the low half and
    // the height in the high half.
    PacketWords(tile)[1] = 0;
    PacketWords(tile)[2] = 8 | 8 << 16;
    AddPrimitive(&building->ot[5], tile);
    // Emptied first, so that a 0x60 found below must come from the frames run here.
    Vram.primitives.clear();
    game_frame();
    EXPECT_EQ(FrameCounter, static_cast<uint16_t>(frames + 1));
    EXPECT_EQ(VblankFlag, 0);
    EXPECT_EQ(current_display_buffer, other);
    // After the swap the new buffer's display area is the half that the finished buffer drew into,
    // while drawing moves on to the new buffer's own half.
    EXPECT_TRUE(same_rect(GpuLibrary.disp, other->disp.disp.x, other->disp.disp.y, 320, 240));
    EXPECT_TRUE(same_rect(GpuLibrary.drawEnv.clip, 0, other->draw.clip.y, 320, 240));
    EXPECT_EQ(game_thread_record(0)->state, THREAD_READY) << "the boot thread slept and was woken";
    // The queue has to be drained before the renderer's list is read, or the tile might not have
    // arrived yet.
    DrawSync(0);
    EXPECT_NE(std::find(Vram.primitives.begin(), Vram.primitives.end(), 0x60), Vram.primitives.end());

    game_frame();
    EXPECT_EQ(current_display_buffer, building);
    EXPECT_EQ(building->ot[5].next, reinterpret_cast<uint64_t>(&building->ot[4])) << "cleared for its next frame";
}

// Both player words must match exactly: an added 0x10 or 0x200 for player 1 stops the clearing. In
// the system word bit 0x01 decides, so 0x23 clears and 0x02 does not.
TEST_F(FrameLoop, CounterClearingNeedsTheExactCombination)
{
    struct Case {
        uint32_t p1, p2, system;
        bool clears;
    } cases[] = {
        {0x40, 0x08, 0x01, true},  {0x40, 0x08, 0x23, true},  {0x50, 0x08, 0x01, false},
        {0x40, 0x0C, 0x01, false}, {0x40, 0x08, 0x02, false}, {0x240, 0x08, 0x01, false},
    };
    for (const Case &c : cases) {
        ReleaseAllSwitches();
        set_player(1, c.p1);
        set_player(2, c.p2);
        set_system(c.system);
        Coins.coin_counter = 5;
        Coins.service_counter = 6;
        Coins.free_play_counter = 7;
        Coins.credits[0] = 2;
        clear_counters_on_combination();
        // The counters were set to 5, 6 and 7, so the sum is 18 when none was cleared and 0 when
        // all were. Clearing just one would give another sum and fail in either case.
        uint32_t left = Coins.coin_counter + Coins.service_counter + Coins.free_play_counter;
        EXPECT_EQ(left, c.clears ? 0u : 18u) << c.p1 << " " << c.p2 << " " << c.system;
        EXPECT_EQ(Coins.credits[0], 2);
    }
    ReleaseAllSwitches();
}

// The script of the developer pause, one step per vertical blank.
static int g_blanks;
// The display's y at each blank; entry 0 belongs to blank 1.
static std::vector<int> g_shown_y;

// Runs before each vertical blank. Player 1's start bit goes down at blank 3, which grants a
// single frame, and up at blank 4. At blank 8 the pause bit 0x4 is cleared, which lets the game
// run on.
static int pause_script(void)
{
    ++g_blanks;
    g_shown_y.push_back(GpuLibrary.disp.y);
    if (g_blanks == 3) set_player(1, 0x200);
    if (g_blanks == 4) set_player(1, 0);
    if (g_blanks == 8) DeveloperFlags &= ~0x4u;
    return 0;
}

TEST_F(FrameLoop, DeveloperPauseHoldsThePictureAndGrantsSingleFrames)
{
    ReleaseAllSwitches();
    Quon_SetPreVblankHook(pause_script);
    g_blanks = 0;
    g_shown_y.clear();
    uint16_t handled = VblankCounter, frames = FrameCounter;
    int32_t index = current_display_index;
    DeveloperFlags = 0x4;

    // Takes blanks 1 to 4: the picture is held until the press at blank 3 grants a frame, and the
    // buffers have been swapped once by the time it returns.
    game_frame();
    EXPECT_EQ(PauseState, PAUSE_ONE_FRAME);
    EXPECT_EQ(g_blanks, 4);
    EXPECT_EQ(current_display_index, index ^ 1);
    EXPECT_EQ(NewlyPressed[0], 0);

    // Takes blanks 5 to 9. It is held again until the script lifts the pause at blank 8, and the
    // second swap brings back the first index.
    game_frame();
    EXPECT_EQ(FrameCounter, static_cast<uint16_t>(frames + 2)) << "exactly one frame was granted";
    EXPECT_EQ(PauseState, PAUSE_RUNNING);
    EXPECT_EQ(g_blanks, 9) << "one redraw after the pause was lifted";
    EXPECT_EQ(current_display_index, index);
    EXPECT_EQ(VblankCounter, static_cast<uint16_t>(handled + g_blanks)) << "the handler ran at every blank";
    // Within each held stretch the shown area never moves.
    for (int i = 2; i < 4; i++) EXPECT_EQ(g_shown_y[i], g_shown_y[1]) << i;
    // Entries 5 to 8 are blanks 6 to 9, the second held stretch. Blank 5 is left out, as the swap
    // may still show there.
    for (int i = 6; i < 9; i++) EXPECT_EQ(g_shown_y[i], g_shown_y[5]) << i;

    game_frame();
    EXPECT_EQ(current_display_index, index ^ 1);
    EXPECT_EQ(g_blanks, 10);
    // The hook is global and would go on running the script during later tests.
    Quon_SetPreVblankHook(nullptr);
}

TEST_F(FrameLoop, LateFrameWaitsForTheNextBlank)
{
    VblankFlag = 0;
    // Lets one blank pass before the wait starts, which makes the frame late: the flag is already
    // 1, and the wait must go on to the next blank and leave 2.
    VerticalSync(0);
    ASSERT_EQ(VblankFlag, 1);
    // The frame's own draw waits saw this blank come and owe no skip. Set here, not left from
    // the cases before: a case may run alone in a process of its own.
    const int32_t seen_this_blank[2] = {1, 0};
    PortFrameStateLoad(seen_this_blank);
    g_hook_calls = 0;
    wait_for_vblank(counting_hook);
    EXPECT_EQ(VblankFlag, 2);
    EXPECT_EQ(g_hook_calls, 1);
    VblankFlag = 0;
}
