/*
 * Puts the game into a known idle state before a test and stands in for the hardware around it.
 * EEPROM reads and writes go through two callbacks to FlowEeprom, so a test can plant settings
 * there before the game reads them. Seams are reset before they are aimed, and reset again on the
 * way out. Trailer and EEPROM helpers fill in what boot code reads, and the music helper empties
 * the queue as it reports it.
 */
#include "tests/flow/flow_fixture.h"

#include "game/attract/demo.h"
#include "game/main/game_threads.h"
#include "game/records/rankings.h"
#include "port/board_memory.h"

uint8_t FlowEeprom[2048];

static int image_read(void *buffer, int length, uint32_t offset)
{
    // A transfer may end exactly at the array's end: offset 2040 with length 8 passes, offset 2041
    // returns 0 and copies nothing.
    if (offset + static_cast<uint32_t>(length) > sizeof FlowEeprom) return 0;
    memcpy(buffer, FlowEeprom + offset, static_cast<size_t>(length));
    return length;
}

static int image_write(const void *buffer, int length, uint32_t offset)
{
    if (offset + static_cast<uint32_t>(length) > sizeof FlowEeprom) return 0;
    memcpy(FlowEeprom + offset, buffer, static_cast<size_t>(length));
    return length;
}

void FlowTest::SetUp()
{
    GameTest::SetUp();
    InstallVramRenderer();
    init_display(320, 240, 800);
    init_text_layers();
    reset_play_seams();
    aim_cabinet_seams();
    aim_flow_seams();
    EepromIo = {image_read, image_write, draw_text};
    memset(FlowEeprom, 0xFF, sizeof FlowEeprom);
    set_trailer(0, 0);
    MusicQueue.write = MusicQueue.read = MusicQueue.pump = 0;
    memset(&Coins, 0, sizeof Coins);
    memset(PlayerRecords, 0, sizeof PlayerRecords);
    CoinSettings = GameSettings = 0;
    RegionCode = 0;
    DeveloperFlags = 0;
    AttractActive = 0;
    PromptHold = 0;
    GameFlags = GameFlagsShadow = 0;
    InputHistory[0] = 0;
    NewlyPressed[0] = NewlyPressed[1] = 0;
    VblankCounter = 0;
}

void FlowTest::TearDown()
{
    reset_play_seams();
    GameTest::TearDown();
}

std::vector<uint16_t> FlowTest::queued_music()
{
    std::vector<uint16_t> out;
    // The indices wrap in a ring of eight slots, so read 7 is followed by 0.
    for (; MusicQueue.read != MusicQueue.write; MusicQueue.read = (MusicQueue.read + 1) & 7)
        out.push_back(MusicQueue.slots[MusicQueue.read]);
    return out;
}

void FlowTest::set_trailer(uint8_t flags, uint8_t region)
{
    uint8_t *t = static_cast<uint8_t *>(PortBoardToHost(PROGRAM_ROM_TRAILER));
    memcpy(t, "SKVT", 4);
    t[4] = t[5] = 0;
    t[6] = flags;
    t[7] = region;
}

void FlowTest::set_eeprom_settings(uint16_t coin_settings, uint16_t game_settings)
{
    memset(FlowEeprom, 0, sizeof FlowEeprom);
    memcpy(FlowEeprom, "SKVTSKVT", 8);
    // Each settings word is stored twice, at 8 and 10 for coins, at 12 and 14 for the game.
    for (int i = 0; i < 2; i++) {
        memcpy(FlowEeprom + 8 + 2 * i, &coin_settings, 2);
        memcpy(FlowEeprom + 12 + 2 * i, &game_settings, 2);
    }
}

void FlowTest::run_frame()
{
    run_game_threads();
    vblank_handler();
}

void aim_attract_words(void)
{
    PlayWords.developer_flags = &DeveloperFlags;
    PlayWords.input_history = &InputHistory[0];
    PlayWords.newly_pressed = NewlyPressed;
    PlayWords.attract_active = &AttractActive;
    aim_demo_seams();
}
