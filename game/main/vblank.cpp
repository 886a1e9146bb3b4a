/*
 * Does the work of each vertical blank. The handler packs the cabinet switches into one word,
 * player 1 in the low half and player 2 in the high, and derives new, changed and repeating inputs
 * by comparing it with the previous word. It then updates the coins, raises VblankFlag for the
 * frame loop and wakes game threads whose sleep has run out.
 */
#include "game/main/vblank.h"

#include "game/cabinet/coins.h"
#include "game/main/game_main.h"
#include "game/main/game_threads.h"
#include "port/board_io.h"
#include "port/board_memory.h"

#include <cstring>

uint32_t InputHistory[4];
uint16_t NewlyPressed[2];
uint16_t ChangedInputs[2];
uint16_t RepeatInputs[2];
uint16_t UnchangedFrames[2];
uint16_t VblankCounter;
uint8_t AuxInputRecord[8];
uint32_t LastSystemSwitches;
int32_t VblankFlag;

// Indexed by four switch bits that stand for up, down, left and right from bit 0 upwards; index 5
// gives 0x9000, up and left.
const uint16_t DirectionBitTable[16] = {
    0x0000, 0x1000, 0x4000, 0x5000, 0x8000, 0x9000, 0xC000, 0xD000,
    0x2000, 0x3000, 0x6000, 0x7000, 0xA000, 0xB000, 0xE000, 0xF000,
};
const uint16_t ButtonBitTable[8] = {0x0000, 0x0080, 0x0010, 0x0090, 0x0008, 0x0088, 0x0018, 0x0098};
const uint16_t ExtraBitTable[8] = {0x0000, 0x0040, 0x0020, 0x0060, 0x0002, 0x0042, 0x0022, 0x0062};

static uint32_t board_u32(uint32_t address)
{
    uint32_t v;
    memcpy(&v, PortBoardToHost(address), 4);
    return v;
}

static uint16_t player_word(uint32_t s, int extra, uint32_t system)
{
    // Start moves from bit 9 to bit 11, and the first coin switch lands in both players' words.
    // Switches 0x211 with nothing else held give 0x1000 | 0x0080 | 0x0800 = 0x1880.
    return static_cast<uint16_t>(DirectionBitTable[s & 0xF] | ButtonBitTable[(s >> 4) & 7] | ((s >> 9) & 1) << 11 |
                                 ExtraBitTable[extra & 7] | (system & 1) << 8);
}

static void service_pause_toggle(void)
{
    if (!(DeveloperFlags & 0xA)) return;
    uint32_t system = PortReadSystemSwitches();
    // Just the change from released to held flips the pause bit, so holding the switch flips it
    // once.
    if ((system & 0x20) && !(LastSystemSwitches & 0x20)) DeveloperFlags ^= 0x4;
    LastSystemSwitches = system;
}

uint32_t read_cabinet_inputs(void)
{
    uint32_t p1 = PortReadPlayerSwitches(1), p2 = PortReadPlayerSwitches(2);
    uint32_t p3 = PortReadPlayerSwitches(3), p4 = PortReadPlayerSwitches(4);
    uint32_t system = PortReadSystemSwitches();
    uint32_t x1 = board_u32(BOARD_SWITCH_WORD1) & 0xFFFF;
    uint32_t x2 = board_u32(BOARD_SWITCH_WORD2);
    // These board bits read 0 when pressed, hence the inversion. Bits 0 to 2 serve player 1 and
    // bits 4 to 6 player 2, with bit 6 fetched from bit 14 of the second word.
    uint32_t e = ((x1 & 0x37) | ((x2 >> 8) & 0x40)) ^ 0x77;
    int extra1 = static_cast<int>((e | (p3 >> 4)) & 7);
    int extra2 = static_cast<int>((((p4 & 0x70) | e) >> 4) & 7);
    memset(AuxInputRecord, 0, sizeof AuxInputRecord);
    service_pause_toggle();
    return player_word(p1, extra1, system) | static_cast<uint32_t>(player_word(p2, extra2, system)) << 16;
}

static void update_repeat(int player, uint16_t now, uint16_t before)
{
    UnchangedFrames[player] = now == before ? static_cast<uint16_t>(UnchangedFrames[player] + 1) : 0;
    // The subtraction wraps on purpose. A count of 0 gives 0xFFEB and passes, counts 1 to 20 give
    // 0xFFEC to 0xFFFF and fail, and 21 gives 0 and passes: an input reports at its change, pauses
    // for 20 blanks, then repeats at each blank.
    uint16_t since = static_cast<uint16_t>(UnchangedFrames[player] - REPEAT_DELAY);
    RepeatInputs[player] = since < 0xFFEC ? now : 0;
}

void count_down_sleepers(void)
{
    for (int i = 0; i < GAME_THREAD_COUNT; i++) {
        GameThreadRecord *r = game_thread_record(i);
        if (r->state != THREAD_SLEEPING) continue;
        if (--r->sleep_count == 0) r->state = THREAD_READY;
    }
}

void vblank_handler(void)
{
    // Shifted from the oldest end, so no entry is overwritten before it has been copied.
    InputHistory[3] = InputHistory[2];
    InputHistory[2] = InputHistory[1];
    InputHistory[1] = InputHistory[0];
    uint32_t cur = read_cabinet_inputs() & INPUT_PAIR_MASK;
    uint32_t prev = InputHistory[1];
    InputHistory[0] = cur;
    for (int p = 0; p < 2; p++) {
        uint16_t now = static_cast<uint16_t>(cur >> (16 * p)), before = static_cast<uint16_t>(prev >> (16 * p));
        // Releases don't show up here, but they do in ChangedInputs.
        NewlyPressed[p] = static_cast<uint16_t>(now & ~before);
        ChangedInputs[p] = static_cast<uint16_t>(now ^ before);
    }
    for (int p = 0; p < 2; p++)
        update_repeat(p, static_cast<uint16_t>(cur >> (16 * p)), static_cast<uint16_t>(prev >> (16 * p)));
    if (++VblankCounter == 0) PortTickWrapStub();
    update_coins();
    VblankFlag = static_cast<uint16_t>(VblankFlag + 1);
    count_down_sleepers();
}
