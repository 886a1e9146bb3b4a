// The board's memory and I/O map, the sound latch, its clocks and budgets.
#include "tests/music/music_fixture.h"

#include "port/board_memory.h"
#include "port/input.h"

#include <cstdlib>
#include <string>

#include <set>

namespace {

uint8_t ProgramPattern(uint32_t offset)
{
    return (uint8_t)(offset * 7 + (offset >> 12));
}

// A program that never takes an interrupt and never reads the latch.
std::vector<uint8_t> Idle(void)
{
    Z80Asm a;
    a.di();
    a.label("loop");
    a.jr("loop");
    return a.assemble();
}

TEST_F(MusicTest, MemoryMap)
{
    MusicStart(Idle(), ProgramPattern);
    const struct {
        uint16_t address;
        int value; // -1: the program byte at the same offset
    } reads[] = {{0x0010, -1}, {0x7FFF, -1}, {0x8000, -1}, {0xBFFF, -1}, {0xC000, 0}, {0xCFFF, 0},
                 {0xD000, 0},  {0xD003, 0},  {0xD006, 0},  {0xD008, 0},  {0xEFFF, 0}};
    for (const auto &r : reads)
        EXPECT_EQ(PortMusicRead(r.address), r.value < 0 ? ProgramPattern(r.address) : r.value) << std::hex << r.address;
    // Bank 3: the window shows the program from 0x14000.
    PortMusicWrite(0xD003, 0x13);
    EXPECT_EQ(g_music.bank, 3u);
    EXPECT_EQ(PortMusicRead(0x8000), ProgramPattern(0x14000));
    EXPECT_EQ(PortMusicRead(0xBFFF), ProgramPattern(0x17FFF));
    // Banks 6 to 15 lie past the 128 KB of program: zeros.
    for (uint8_t bank = 6; bank < 16; bank++) {
        PortMusicWrite(0xD003, bank);
        EXPECT_EQ(PortMusicRead(0x9234), 0) << (int)bank;
    }
    PortMusicWrite(0xD003, 0);
    // The program cannot be written; work RAM can.
    PortMusicWrite(0x1234, 0xAA);
    EXPECT_EQ(PortMusicRead(0x1234), ProgramPattern(0x1234));
    PortMusicWrite(0xF123, 0x5A);
    EXPECT_EQ(PortMusicRead(0xF123), 0x5A);
    EXPECT_EQ(g_music.ram[0x123], 0x5A);
    // The DSP's status byte, and its data and register ports.
    EXPECT_EQ(PortMusicRead(0xD007), PortDspStatus(&g_music.chip));
    PortMusicWrite(0xD000, 0x12);
    PortMusicWrite(0xD001, 0x34);
    PortMusicWrite(0xD002, 0x01);
    EXPECT_EQ(g_music.chip.pcm[0].address, 0x1234);
}

TEST_F(MusicTest, ALatchWordOtherThanFFFFIsACommandByteAndAnNmi)
{
    MusicStart(Idle());
    PortMusicFrame();
    EXPECT_EQ(g_music.nmi_pending, 0);
    MusicSetLatch(0x00FF);
    PortMusicFrame();
    EXPECT_EQ(g_music.latch, 0xFF);
    EXPECT_EQ(g_music.nmi_pending, 1);
    EXPECT_EQ(MusicLatch(), 0xFFFF);
    // Unread by the program, the next byte takes its place.
    MusicSetLatch(0x0004);
    PortMusicFrame();
    EXPECT_EQ(g_music.latch, 0x04);
    EXPECT_EQ(g_music.nmi_pending, 1);
}

// Stores what ports 0x00, 0x01 and 0x1200 read, and counts interrupts.
std::vector<uint8_t> Listener(void)
{
    Z80Asm a;
    a.di();
    a.ld(SP, (uint16_t)0xFFF0);
    a.im(1);
    a.ei();
    a.label("loop");
    a.halt();
    a.jr("loop");
    a.org(0x0038);
    a.push(AF);
    a.ld_a_mem(0xF010);
    a.inc(A);
    a.ld_mem_a(0xF010);
    a.pop(AF);
    a.ei();
    a.reti();
    a.org(0x0066);
    a.push(AF);
    a.in_a(0x01);
    a.ld_mem_a(0xF001);
    a.ld(A, (uint8_t)0x12);
    a.in_a(0x00); // port 0x1200: low byte 0
    a.ld_mem_a(0xF000);
    a.ld_a_mem(0xF011);
    a.inc(A);
    a.ld_mem_a(0xF011);
    a.pop(AF);
    a.retn();
    return a.assemble();
}

TEST_F(MusicTest, TheProgramReadsTheLatchOnPortZeroAndTheTimerInterrupts)
{
    MusicStart(Listener());
    g_music.ram[1] = 0x77;
    MusicSetLatch(0x00A5);
    PortMusicFrame();
    EXPECT_EQ(g_music.ram[0], 0xA5);
    EXPECT_EQ(g_music.ram[1], 0x00);
    EXPECT_EQ(g_music.ram[0x11], 1); // one NMI
    EXPECT_EQ(g_music.nmi_pending, 0);
    // 133720 or 133721 ticks a blank at one interrupt every 32000.
    EXPECT_EQ(g_music.ram[0x10], 4);
    EXPECT_EQ(g_music.int_pending, 0);
    for (int frame = 0; frame < 9; frame++) PortMusicFrame();
    EXPECT_EQ(g_music.ram[0x10], 41); // 1337209 ticks in ten blanks
    EXPECT_EQ(g_music.ram[0x11], 1);
}

TEST_F(MusicTest, BudgetsAlternateAroundTheirMeans)
{
    MusicStart(Idle());
    long ticks = 0, samples = 0;
    std::set<int> tick_budgets, sample_budgets;
    for (int frame = 0; frame < 200; frame++) {
        int before = g_music.interrupt_counter;
        PortMusicFrame();
        int budget =
            4 * MUSIC_TIMER_TICKS + (g_music.interrupt_counter - before + MUSIC_TIMER_TICKS) % MUSIC_TIMER_TICKS;
        tick_budgets.insert(budget);
        sample_budgets.insert(g_music.sample_count);
        ticks += budget;
        samples += g_music.sample_count;
    }
    EXPECT_EQ(tick_budgets, (std::set<int>{133720, 133721}));
    EXPECT_EQ(sample_budgets, (std::set<int>{401, 402}));
    EXPECT_EQ(ticks, 26744181); // 200 x 133720.90586935738, the fraction carried
    EXPECT_NEAR((double)samples, 200 * 24038.4615 / 59.8260978565, 1.0);
}

TEST_F(MusicTest, TheCommandLogShowsEachByteWithItsBlank)
{
#ifdef _WIN32
    setenv("SKV_MUSIC_LOG", "1", 1); // Windows keeps no empty variables
#else
    setenv("SKV_MUSIC_LOG", "", 1); // set, even empty, turns the log on
#endif
    MusicStart(Idle());
    unsetenv("SKV_MUSIC_LOG");
    MusicSetLatch(0x0004);
    testing::internal::CaptureStderr();
    PortMusicFrame();
    PortMusicFrame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[music] " + std::to_string(PortVblankCount()) + ": 04\n");
    MusicStart(Idle());
    MusicSetLatch(0x0012);
    testing::internal::CaptureStderr();
    PortMusicFrame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(MusicTest, AStoppedBoardDoesNothing)
{
    MusicBoardState saved = g_music;
    g_music.running = 0;
    MusicSetLatch(0x0012);
    PortMusicFrame();
    EXPECT_EQ(MusicLatch(), 0x0012);
    g_music.running = saved.running;
    MusicSetLatch(0xFFFF);
}

} // namespace
