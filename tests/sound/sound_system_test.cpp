// The library's start-up, tick and voice output as the register writes they make.
#include "tests/sound/sound_fixture.h"

#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/spu/spu.h"

namespace {

// Checks start-up, the tick and voice output by the register writes, interrupt handlers and
// counter starts that the trace records. Most calls only queue their effect, so a test usually
// clears the trace, runs SoundTick and looks at what came out. One write to 0x188 per tick serves
// as the count of ticks. Voice states that never reach a register are read from fixed offsets of a
// saved state block. Start-up is compared with a complete list that this helper builds, in which
// order counts as much as value.
void Expect(std::vector<RegisterWrite> &out, uint32_t offset, uint16_t value)
{
    out.push_back({offset, value});
}

// The start-up's writes in the order the library is documented to make them.
std::vector<RegisterWrite> DocumentedStartUp(void)
{
    std::vector<RegisterWrite> w;
    for (uint32_t r : {0x180u, 0x182u, 0x1AAu, 0x180u, 0x182u}) Expect(w, r, 0);
    Expect(w, 0x1AC, 4);
    Expect(w, 0x184, 0);
    Expect(w, 0x186, 0);
    Expect(w, 0x18C, 0xFFFF);
    Expect(w, 0x18E, 0xFFFF);
    Expect(w, 0x198, 0);
    Expect(w, 0x19A, 0);
    Expect(w, 0x1AA, 0xC000);
    Expect(w, 0x1A2, 0xFFFE);
    for (uint32_t v = 0; v < 24; v++) {
        // Indexed by register: entry i goes to offset 2 * i of the voice, so 0x1000 lands at 0x4
        // and 0x3000 at 0x6.
        const uint16_t values[8] = {0, 0, 0x1000, 0x3000, 0x00BF, 0, 0, 0};
        for (uint32_t i = 0; i < 8; i++) Expect(w, 16 * v + 2 * i, values[i]);
    }
    Expect(w, 0x180, 0x3FFF);
    Expect(w, 0x182, 0x3FFF);
    for (uint32_t r = 0x184; r <= 0x19E; r += 2) Expect(w, r, 0);
    // A second pass over the voices with its own register order, which the comparison enforces.
    for (uint32_t v = 0; v < 24; v++) {
        // 0x200 in units of 8 bytes is 0x1000, the address of the silent block that lies below the
        // first allocatable byte.
        Expect(w, 16 * v + 0x6, 0x200);
        Expect(w, 16 * v + 0x4, 0x1000);
        Expect(w, 16 * v + 0x8, 0x80FF);
        Expect(w, 16 * v + 0x0, 0);
        Expect(w, 16 * v + 0x2, 0);
        Expect(w, 16 * v + 0xA, 0x4000);
    }
    // Voices 16-23 keep their key off through the reset.
    Expect(w, 0x18C, 0);
    // The low 8 bits of the high register stand for voices 16 to 23.
    Expect(w, 0x18E, 0x00FF);
    for (uint32_t r : {0x188u, 0x18Au, 0x198u, 0x19Au}) Expect(w, r, 0);
    Expect(w, 0x180, 0x3FFF);
    Expect(w, 0x182, 0x3FFF);
    return w;
}

TEST_F(SoundTest, StartUpWritesTheDocumentedSequence)
{
    // The processor is put back to its initial state before the trace is cleared, so only the
    // library's own writes are compared.
    Quon_SpuInit();
    TraceClear();
    SoundStartLikeTheGame();
    EXPECT_EQ(g_trace.writes, DocumentedStartUp());
}

TEST_F(SoundTest, StartUpClearsTheProcessorsAuxiliaryWords)
{
    Quon_SpuInit();
    // Fills the ten words with 0x1111 up to 0xAAAA, so each of the 20 bytes checked below starts
    // out nonzero.
    for (unsigned i = 0; i < 10; i++) Quon_SpuAuxWrite(i, (uint16_t)(0x1111 * (i + 1)));
    SoundStartLikeTheGame();
    std::vector<uint8_t> block(Quon_SpuStateSize(0));
    Quon_SpuStateSave(block.data(), 0);
    for (int i = 0; i < 20; i++) EXPECT_EQ(block[0x1EBA + i], 0) << i;
}

TEST_F(SoundTest, StartUpNtscModeOneTicksBehindTheVerticalBlank)
{
    Quon_SpuInit();
    TraceClear();
    SoundStartLikeTheGame();
    // After the fixture's own reset of line 0: the old handler taken out, the chain put in.
    EXPECT_EQ(g_trace.handlers,
              (std::vector<HandlerSet>{
                  {IRQ_VBLANK, Quon_VblankDispatch}, {IRQ_VBLANK, nullptr}, {IRQ_VBLANK, SoundTickVblankHandler}}));
    EXPECT_EQ(g_trace.counters, (std::vector<CounterStart>{{EVENT_VBLANK, 1, 0x1000}}));
    // A raised vertical blank runs the kernel's dispatch and then the tick.
    TraceClear();
    // Static, so the callback can reach it without a capture; a lambda that captures would not
    // convert to a plain function pointer. It is zeroed separately because it keeps its value if
    // the test is repeated.
    static int vblank_callbacks;
    vblank_callbacks = 0;
    SetVblankCallbackSlot(0, [] { vblank_callbacks++; });
    Quon_RaiseVblank();
    // Takes the callback out again so that later blanks do not call into this test.
    SetVblankCallbackSlot(0, nullptr);
    EXPECT_EQ(vblank_callbacks, 1);
    EXPECT_EQ(TraceWritesTo(0x188).size(), 1u);
}

// Video standard and tick mode going in; the counter, its target, the interrupt line and the kind
// of handler coming out.
struct TickModeCase {
    uint32_t standard, mode;
    uint32_t counter;
    uint16_t target;
    int line;
    bool half_rate;
};

TEST_F(SoundTest, TickModeProgramsTheCounterAndHandler)
{
    // Targets are 4233600 divided by the rate: 240 Hz gives 17640. At 60 Hz the result would be
    // 70560, too large for a 16-bit target, so the counter runs at 120 Hz (35280) and the handler
    // ticks on every second call.
    const TickModeCase cases[] = {
        {1, 1, EVENT_ROOT_COUNTER_2, 35280, IRQ_ROOT_COUNTER_2, true},    // 60 Hz on PAL: below 70, half rate
        {0, 2, EVENT_ROOT_COUNTER_2, 17640, IRQ_ROOT_COUNTER_2, false},   // 240 Hz
        {0, 3, EVENT_ROOT_COUNTER_2, 35280, IRQ_ROOT_COUNTER_2, false},   // 120 Hz
        {0, 100, EVENT_ROOT_COUNTER_2, 42336, IRQ_ROOT_COUNTER_2, false}, // 4233600 / 100
        {1, 4, EVENT_VBLANK, 1, IRQ_VBLANK, false},                       // 50 Hz on PAL: the blank
    };
    for (const TickModeCase &c : cases) {
        SoundStartLikeTheGame();
        // Start-up has just put its own tick on the vertical blank, so the kernel's dispatcher
        // goes back before the mode under test is started.
        SetInterruptHandler(IRQ_VBLANK, Quon_VblankDispatch);
        SetVideoStandard(c.standard);
        SetSoundTickMode(c.mode);
        TraceClear();
        StartSoundTick();
        // Restored before the checks, so a failing assertion cannot leave another standard set for
        // later tests.
        SetVideoStandard(0);
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(g_trace.counters, (std::vector<CounterStart>{{c.counter, c.target, 0x1000}}));
        ASSERT_FALSE(g_trace.handlers.empty());
        // Only the last handler set is compared, since starting the tick may first take an old one
        // out.
        EXPECT_EQ(g_trace.handlers.back().line, c.line);
        void (*expected)(void) = c.line == IRQ_VBLANK ? SoundTickVblankHandler
                                 : c.half_rate        ? SoundTickHalfRateHandler
                                                      : SoundTick;
        EXPECT_EQ(g_trace.handlers.back().handler, expected);
    }
    SetInterruptHandler(IRQ_VBLANK, Quon_VblankDispatch);
}

TEST_F(SoundTest, TickModeModeZeroAndRateOnlyStartNothing)
{
    // Mode 0 asks for no tick. 0x1000 added to a rate records the rate but starts neither counter
    // nor handler.
    for (uint32_t mode : {0u, 0x1000u | 60u}) {
        SoundStartLikeTheGame();
        SetSoundTickMode(mode);
        TraceClear();
        StartSoundTick();
        EXPECT_TRUE(g_trace.counters.empty()) << mode;
        EXPECT_TRUE(g_trace.handlers.empty()) << mode;
    }
}

TEST_F(SoundTest, HalfRateHandlerTicksEverySecondCall)
{
    for (int call = 0; call < 6; call++) SoundTickHalfRateHandler();
    EXPECT_EQ(TraceWritesTo(0x188).size(), 3u);
}

TEST_F(SoundTest, VoiceVolumeReachesTheRegistersAtTheNextTick)
{
    // The call only stores the volume, hence the empty trace until the tick.
    EXPECT_EQ(SetVoiceVolume(3, 127, 0), 0);
    EXPECT_TRUE(g_trace.writes.empty());
    SoundTick();
    EXPECT_EQ(TraceWritesTo(0x30), (std::vector<uint16_t>{0x3FFF}));
    EXPECT_EQ(TraceWritesTo(0x32), (std::vector<uint16_t>{0}));
    // The volume goes out once; the next tick writes only the key and send masks.
    TraceClear();
    SoundTick();
    EXPECT_TRUE(TraceWritesTo(0x30).empty());
}

TEST_F(SoundTest, VoiceVolumeIsTheSquareOfTheLevel)
{
    // Level 64 is 64 * 16383 / 127 = 8256, and 8256 squared over 16383 is 4160. Level 1 becomes
    // 129, which squares to 1.
    const struct {
        int level;
        uint16_t value;
    } cases[] = {{127, 0x3FFF}, {64, 4160}, {1, 1}, {0, 0}};
    for (const auto &c : cases) {
        SetVoiceVolume(0, c.level, c.level);
        TraceClear();
        SoundTick();
        EXPECT_EQ(TraceWritesTo(0x00), (std::vector<uint16_t>{c.value})) << c.level;
    }
    EXPECT_EQ(SetVoiceVolume(24, 1, 1), -1);
    EXPECT_EQ(SetVoiceVolume(-1, 1, 1), -1);
}

TEST_F(SoundTest, SilencingEveryVoiceWritesTheKeyOffRegistersAtOnce)
{
    SetVoiceKeys(0, 0xFFFFFF);
    EXPECT_EQ(g_trace.writes, (std::vector<RegisterWrite>{{0x18C, 0xFFFF}, {0x18E, 0x00FF}}));
    TraceClear();
    // Mode 1 writes the key on pair. Bits above voice 23 are cut off: the upper part 0x1FF goes
    // out as 0x00FF.
    SetVoiceKeys(1, 0x1FF0001);
    EXPECT_EQ(g_trace.writes, (std::vector<RegisterWrite>{{0x188, 0x0001}, {0x18A, 0x00FF}}));
    TraceClear();
    // Any mode but 0 and 1 is expected to write nothing, as 2 does here.
    SetVoiceKeys(2, 0xFFFFFF);
    EXPECT_TRUE(g_trace.writes.empty());
}

TEST_F(SoundTest, CommonAttributesWriteVolumeModes)
{
    SoundCommonAttributes a{};
    a.mask = SOUND_ATTR_MAIN_LEFT | SOUND_ATTR_MAIN_MODE_LEFT;
    // With a mode selected the volume is limited to 127, the 0x7F in the result, and the mode
    // fills the bits above it. Further down, without a mode, the same 200 goes out as it is.
    a.main_left = 200;
    a.main_mode_left = 3;
    SetSoundCommonAttributes(&a);
    EXPECT_EQ(g_trace.writes, (std::vector<RegisterWrite>{{0x180, 0xA07F}}));
    // A mode outside 1..7, or one not selected, leaves the plain volume.
    TraceClear();
    a.mask = SOUND_ATTR_MAIN_LEFT | SOUND_ATTR_MAIN_RIGHT;
    // A plain volume keeps its low 15 bits, so 0x9234 is written as 0x1234. The mode set on the
    // next line has no effect because its mask bit is not given.
    a.main_right = (int16_t)0x9234;
    a.main_mode_right = 2;
    SetSoundCommonAttributes(&a);
    EXPECT_EQ(g_trace.writes, (std::vector<RegisterWrite>{{0x180, 200}, {0x182, 0x1234}}));
    TraceClear();
    // Master volume is linear: 64 gives 8256 here, where a voice at the same level gets the
    // squared 4160.
    SetMasterVolume(127, 64);
    EXPECT_EQ(g_trace.writes, (std::vector<RegisterWrite>{{0x180, 0x3FFF}, {0x182, 8256}}));
}

TEST_F(SoundTest, CommonAttributesSwitchControlBits)
{
    uint16_t before = Quon_SpuRead(0x1AA);
    SoundCommonAttributes a{};
    a.mask = SOUND_ATTR_CD_MIX | SOUND_ATTR_EXT_REVERB | SOUND_ATTR_CD_LEFT;
    a.cd_mix = 1;
    // Any nonzero value counts as on: 5 adds a single control bit, and both switches together make
    // 0x9.
    a.ext_reverb = 5;
    a.cd_left = 0x1234;
    SetSoundCommonAttributes(&a);
    EXPECT_EQ(Quon_SpuRead(0x1AA), before | 0x9);
    EXPECT_EQ(Quon_SpuRead(0x1B0), 0x1234);
    a.cd_mix = 0;
    a.ext_reverb = 0;
    SetSoundCommonAttributes(&a);
    EXPECT_EQ(Quon_SpuRead(0x1AA), before);
}

TEST_F(SoundTest, ReleasingVoice24IsRefusedAndWritesNothing)
{
    // Voices run from 0 to 23. The tick afterwards shows that a refused call queued nothing in
    // either key off register.
    EXPECT_EQ(ReleaseVoice(24), -1);
    EXPECT_EQ(ReleaseVoice(-1), -1);
    SoundTick();
    EXPECT_EQ(TraceWritesTo(0x18C), (std::vector<uint16_t>{0}));
    EXPECT_EQ(TraceWritesTo(0x18E), (std::vector<uint16_t>{0}));
}

TEST_F(SoundTest, KeyOffIsWrittenBeforeKeyOn)
{
    int slot = TestBankOpen(&bank);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(PlayNote(9, slot, 0, 0, 60, 0, 127, 127), 9);
    // Voice 17 is bit 1 of the high register. Using a different voice from the note keeps both
    // masks nonzero, so the order of the two writes can be seen.
    ASSERT_EQ(ReleaseVoice(17), 0);
    TraceClear();
    SoundTick();
    int off = TraceFind(0x18C), off_high = TraceFind(0x18E), on = TraceFind(0x188);
    ASSERT_GE(off, 0);
    ASSERT_GE(on, 0);
    EXPECT_LT(off, on);
    EXPECT_LT(off_high, on);
    EXPECT_EQ(g_trace.writes[on].value, 1 << 9);
    EXPECT_EQ(g_trace.writes[off_high].value, 1 << 1);
}

TEST_F(SoundTest, TheLaterOfAKeyOnAndKeyOffOfOneVoiceWins)
{
    int slot = TestBankOpen(&bank);
    ASSERT_GE(slot, 0);
    PlayNote(2, slot, 0, 0, 60, 0, 127, 127);
    // Withdraws the key on that is still waiting, so one tick never carries both for the same
    // voice. The second half checks the opposite order.
    ReleaseVoice(2);
    SoundTick();
    EXPECT_EQ(TraceWritesTo(0x188), (std::vector<uint16_t>{0}));
    EXPECT_EQ(TraceWritesTo(0x18C), (std::vector<uint16_t>{1 << 2}));
    TraceClear();
    ReleaseVoice(2);
    PlayNote(2, slot, 0, 0, 60, 0, 127, 127);
    SoundTick();
    EXPECT_EQ(TraceWritesTo(0x188), (std::vector<uint16_t>{1 << 2}));
    EXPECT_EQ(TraceWritesTo(0x18C), (std::vector<uint16_t>{0}));
}

// The state byte of a voice record in the "snd" block.
uint8_t VoiceState(int voice)
{
    // Static to keep the block off the stack; each call overwrites it, and only the single byte is
    // returned.
    static uint8_t block[SOUND_STATE_SIZE];
    Quon_SoundStateSave(block);
    // Voice records are 52 bytes each from 0x1A4, with the state at byte 27. For voice 5 that is
    // 420 + 260 + 27 = 707.
    return block[0x1A4 + 52 * voice + 27];
}

// The ring position of the latest envelope poll, from 0 to 15.
uint32_t PollIndex(void)
{
    static uint8_t block[SOUND_STATE_SIZE];
    Quon_SoundStateSave(block);
    return block[0x684];
}

TEST_F(SoundTest, AVoiceSilentForSixteenTicksIsReleased)
{
    int slot = TestBankOpen(&bank);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(PlayNote(5, slot, 0, 0, 60, 0, 127, 127), 5);
    // Without the mixer the envelope register keeps the 0 that key on wrote.
    for (int tick = 1; tick <= 15; tick++) {
        SoundTick();
        EXPECT_EQ(VoiceState(5), 1) << tick;
    }
    SoundTick();
    EXPECT_EQ(VoiceState(5), 0);
}

TEST_F(SoundTest, ASoundingPollAtRingPositionThreeHoldsTheVoiceUntilItIsRewritten)
{
    int slot = TestBankOpen(&bank);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(PlayNote(5, slot, 0, 0, 60, 0, 127, 127), 5);
    while (PollIndex() != 2) SoundTick();
    // Makes the envelope register of voice 5 nonzero for exactly one poll; it is put back to 0
    // right after that tick.
    Quon_SpuWrite(16 * 5 + 0xC, 0x1234);
    SoundTick(); // polls into position 3
    Quon_SpuWrite(16 * 5 + 0xC, 0);
    // These 15 ticks fill positions 4 to 15 and then 0 to 2, leaving the sounding poll at 3 in
    // place. The tick after them overwrites it, and only then is the voice released.
    for (int tick = 1; tick <= 15; tick++) {
        SoundTick();
        EXPECT_EQ(VoiceState(5), 1) << tick;
    }
    SoundTick();
    EXPECT_EQ(PollIndex(), 3u);
    EXPECT_EQ(VoiceState(5), 0);
}

} // namespace
