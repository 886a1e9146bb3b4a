// Music commands through the sound latch and sound effects through a stand-in for the
// sound library.
#include "game/cabinet/eeprom_data.h"
#include "game/cabinet/sound_requests.h"
#include "game/flow/boot.h"
#include "game/main/game_main.h"
#include "port/board_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks what the game's sound requests send out. Music commands wait in MusicQueue until
// pump_music_queue, run once per frame, puts them on the board's latch a byte at a time. Effects,
// bank changes and volume go straight to the functions in SoundLib, replaced here by recorders
// that add one line per call to g_calls. Repeating effects are scheduled first and played by later
// ticks. The fixture sets up the shared queue, voice and bank state again before each test.
static std::vector<std::string> g_calls;
// What the recorders answer when a bank is opened and transferred. The fixture does not reset
// them, so a test that opens banks sets both first.
static int g_open_result, g_transfer_result;

static std::string join(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
}

static SoundLibrary recording_library(void)
{
    SoundLibrary lib = {};
    lib.play_note = [](int voice, int bank, int program, int tone, int note, int fine, int left, int right) {
        g_calls.push_back("note " + join({voice, bank, program, tone, note, fine, left, right}));
        return voice;
    };
    lib.open_bank_header = [](void *, int slot) {
        g_calls.push_back("open " + std::to_string(slot));
        return g_open_result;
    };
    lib.transfer_bank_body = [](const void *, int slot) {
        g_calls.push_back("transfer " + std::to_string(slot));
        return g_transfer_result;
    };
    lib.bank_transfer_status = [](int wait) {
        g_calls.push_back("status " + std::to_string(wait));
        return 0;
    };
    lib.close_bank = [](int slot) { g_calls.push_back("close " + std::to_string(slot)); };
    lib.set_voice_keys = [](int on, uint32_t voices) { g_calls.push_back("keys " + join({on, int(voices)})); };
    lib.set_main_volume = [](int l, int r, int lm, int rm) { g_calls.push_back("main " + join({l, r, lm, rm})); };
    return lib;
}

// Looks the latch up in the board's memory at each call and returns a reference, so tests can both
// clear and read it.
static uint16_t &latch(void)
{
    return *static_cast<uint16_t *>(PortBoardToHost(BOARD_SOUND_LATCH));
}

struct Sound : testing::Test {
    Sound()
    {
        g_calls.clear();
        SoundLib = recording_library();
        MusicQueue = {};
        // 0xffff marks an empty slot; zeroing alone would leave slots that hold command 0.
        for (uint16_t &s : MusicQueue.slots) s = 0xffff;
        NextEffectVoice = 8;
        for (SoundBankSlot &s : SoundBankSlots) s = {-1, nullptr};
        // Id 5 is the bank, the second number in the notes expected below.
        SoundBankSlots[0] = {5, &SoundEffects};
        AttractActive = 0;
        CoinSettings = 224;
        DeveloperFlags = 0;
    }
    // What the latch shows after each of n frames; the music board takes each byte.
    std::vector<int> frames(int n)
    {
        std::vector<int> seen;
        for (int i = 0; i < n; i++) {
            // A frame in which the pump writes nothing then shows as 0xffff, which no single byte
            // can be.
            latch() = 0xffff;
            pump_music_queue();
            seen.push_back(latch());
        }
        return seen;
    }
};

TEST_F(Sound, EachCommandTakesThreeFrames)
{
    queue_music_command(0x1234);
    queue_music_command(0x00ff);
    // A command's first frame writes nothing, the second its high byte, the third its low byte. A
    // high byte of 0x00 is sent like any other.
    EXPECT_EQ(frames(7), (std::vector<int>{0xffff, 0x12, 0x34, 0xffff, 0x00, 0xff, 0xffff}));
    EXPECT_EQ(MusicQueue.slots[0], 0xffff);
    EXPECT_EQ(MusicQueue.slots[1], 0xffff);
}

TEST_F(Sound, AFullQueueRefusesTheEighthCommand)
{
    // The queue holds seven, 0x101 to 0x107, and 0x108 is dropped. Seven commands take 21 frames,
    // so the last 3 of the 24 show nothing.
    for (int i = 1; i <= 8; i++) queue_music_command(static_cast<uint16_t>(0x100 + i));
    std::vector<int> seen = frames(3 * 8);
    std::vector<int> want;
    for (int i = 1; i <= 7; i++) want.insert(want.end(), {0xffff, 1, i});
    want.insert(want.end(), {0xffff, 0xffff, 0xffff});
    EXPECT_EQ(seen, want);
}

TEST_F(Sound, QuietCabinetsDropCommandsAndEffects)
{
    // Developer flag 0x10 drops music but leaves effects. While AttractActive is set, bit 0x40 of
    // the coin settings decides both: 0x40 alone lets them through, and 0xbf, all the other low
    // bits, does not. With AttractActive clear the setting has no say.
    struct Case {
        uint32_t developer;
        uint8_t attract;
        uint16_t coin_settings;
        bool music, effect;
    } cases[] = {
        {0, 0, 0, true, true},    {0x10, 0, 0xff, false, true}, {0, 1, 0x00, false, false},
        {0, 1, 0x40, true, true}, {0, 1, 0xbf, false, false},
    };
    for (const Case &c : cases) {
        DeveloperFlags = c.developer;
        AttractActive = c.attract;
        CoinSettings = c.coin_settings;
        MusicQueue = {};
        g_calls.clear();
        NextEffectVoice = 8;
        queue_music_command(0x409);
        EXPECT_EQ(MusicQueue.write, c.music ? 1 : 0) << c.developer << " " << int(c.attract);
        play_sound_effect(0, 3, -1);
        play_sound_effect(0, 7, -1); // the coin sound always plays
        ASSERT_EQ(g_calls.size(), c.effect ? 2u : 1u);
        // A dropped effect uses up no voice, so the coin sound then gets voice 8 instead of 9.
        EXPECT_EQ(g_calls.back(), c.effect ? "note 9,5,0,7,64,0,127,127" : "note 8,5,0,7,64,0,127,127");
    }
}

TEST_F(Sound, EffectsRotateOverVoicesEightToTwentyThree)
{
    std::vector<std::string> want;
    for (int i = 0; i < 18; i++) {
        play_sound_effect(0, 0, -1);
        want.push_back("note " + join({8 + i % 16, 5, 0, 0, 60, 0, 127, 127}));
    }
    // A voice chosen by the caller leaves the rotation alone: 18 effects took it from 8 through 23
    // and round to 10, where it stays.
    play_sound_effect(0, 1, 3);
    want.push_back("note 3,5,0,1,60,0,127,127");
    EXPECT_EQ(g_calls, want);
    EXPECT_EQ(NextEffectVoice, 10);
}

TEST_F(Sound, EffectRowsGiveTheNote)
{
    struct Case {
        int effect;
        const char *call;
    } cases[] = {
        {8, "note 1,5,0,8,64,0,40,40"},    {16, "note 1,5,0,6,63,0,127,127"}, {17, "note 1,5,0,4,56,0,127,127"},
        {24, "note 1,5,1,6,64,0,127,127"}, {25, "note 1,5,1,7,60,0,127,127"}, {34, "note 1,5,1,10,54,0,127,127"},
        {40, "note 1,5,2,5,60,0,127,127"},
    };
    for (const Case &c : cases) {
        g_calls.clear();
        play_sound_effect(0, c.effect, 1);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0], c.call) << c.effect;
    }
    g_calls.clear();
    // Effects run from 0 to 40, so the ids on either side are refused, as are a slot with no table
    // and a slot number out of range.
    play_sound_effect(0, 41, 1);
    play_sound_effect(0, -1, 1);
    play_sound_effect(1, 0, 1); // no table
    play_sound_effect(8, 0, 1);
    EXPECT_TRUE(g_calls.empty());
    play_sound_effect_scaled(0, 9, 2, 50, 33);
    // Half of 127 is 63.5, which is rounded down; 33 goes through as the fine pitch.
    EXPECT_EQ(g_calls.back(), "note 2,5,0,9,64,33,63,63");
}

TEST_F(Sound, OpeningABankRetriesAndClosesTheOldOne)
{
    struct Case {
        int open, transfer;
        int result, id;
        int opens;
    } cases[] = {{3, 3, 0, 3, 1}, {-1, 0, 1, -1, 4}, {3, 4, 1, -1, 4}};
    // The transfer must answer with the id that the open gave, so 3 followed by 4 is a failure. A
    // failing bank is tried four times in all and leaves id -1, while the effect table is set
    // either way.
    for (const Case &c : cases) {
        SoundBankSlots[0] = {7, nullptr};
        g_calls.clear();
        g_open_result = c.open;
        g_transfer_result = c.transfer;
        EXPECT_EQ(open_sample_bank(0, nullptr, nullptr, &SoundEffects), c.result);
        EXPECT_EQ(SoundBankSlots[0].id, c.id);
        EXPECT_EQ(SoundBankSlots[0].effects, &SoundEffects);
        EXPECT_EQ(g_calls[0], "close 7");
        int opens = 0;
        for (const std::string &s : g_calls) opens += s == "open -1";
        EXPECT_EQ(opens, c.opens);
    }
    g_open_result = g_transfer_result = 2;
    g_calls.clear();
    open_sample_bank(0, nullptr, nullptr, &SoundEffects);
    // No close comes first, because the last case left id -1 in the slot. The transfer uses the id
    // just opened, and the status call waits for it.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"open -1", "transfer 2", "status 1"}));
    close_sample_bank(0);
    EXPECT_EQ(g_calls.back(), "close 2");
    EXPECT_EQ(SoundBankSlots[0].id, -1);
}

TEST_F(Sound, WrappersReachTheLibrary)
{
    stop_all_voices();
    set_master_volume_level(90);
    // 16777215 is 0xffffff, one bit for each of the 24 voices.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"keys 0,16777215", "main 90,90,0,0"}));
    SoundLib = {};
    EXPECT_EQ(release_voice(3), -1) << "no library: refused";
    // Must return without calling anything, as the library's entries are now empty.
    stop_all_voices();
}

TEST_F(Sound, RepeatingSoundsFadeAndSlowDown)
{
    // The fixture does not reset the repeat slots, so the test does.
    clear_repeat_sounds();
    schedule_repeat_sound(0, 2, 3, 4, 30, 5);
    schedule_repeat_sound(0, 2, 1, 1, 0, 0);
    schedule_repeat_sound(0, 2, 1, 1, 0, 0); // no free slot
    for (int i = 0; i < 12; i++) tick_repeat_sounds();
    // The first sound plays three times. Its volume drops by 30 percent of full each time, 100, 70
    // and 40 percent of 127, rounded down to 127, 88 and 50, and its fine pitch falls by 5, from
    // 10 to 0. The second sound plays once, on voice 9 in between.
    std::vector<std::string> want = {"note 8,5,0,2,60,10,127,127", "note 9,5,0,2,60,0,127,127",
                                     "note 10,5,0,2,60,5,88,88", "note 11,5,0,2,60,0,50,50"};
    EXPECT_EQ(g_calls, want);
    // A countdown of -1 means the slot is free again; 12 ticks are enough to finish both sounds.
    EXPECT_EQ(RepeatSounds[0].countdown, -1);
    EXPECT_EQ(RepeatSounds[1].countdown, -1);
}
