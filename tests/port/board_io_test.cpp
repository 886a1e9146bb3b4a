/*
 * Checks how the board's input bytes become switch words, and which output registers hold what is
 * written to them. A pressed switch is a 0 bit in the input bytes and a 1 bit in the words. Both
 * the inputs and the registers are shared state, so each test puts back idle values at its end.
 */
#include "port/board_io.h"
#include "port/board_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

static void set_inputs(uint8_t p1, uint8_t p2, uint8_t test, uint8_t coins)
{
    const uint32_t addresses[6] = {BOARD_INPUT_P1, BOARD_INPUT_P2,   BOARD_INPUT_P3,
                                   BOARD_INPUT_P4, BOARD_INPUT_TEST, BOARD_INPUT_COINS};
    // Players 3 and 4 are held at 0xFF, nothing pressed.
    const uint8_t values[6] = {p1, p2, 0xFF, 0xFF, test, coins};
    for (int i = 0; i < 6; i++) *static_cast<uint8_t *>(PortBoardToHost(addresses[i])) = values[i];
}

TEST(BoardSwitches, ActiveHighWords)
{
    // The coin byte feeds both words. Its low bits are the start buttons, bit 0 for player 1 and
    // bit 1 for player 2, shown as 0x200 in the player word; its upper four bits are coins 1 to 4,
    // moved down to bits 0..3 of the system word. So 0xEE, with bits 0 and 4 low, gives 0x200 and
    // 0x01. Player numbers 0 and 5 read as 0.
    struct Case {
        uint8_t p1, p2, test, coins;
        int player;
        uint32_t player_word, system_word;
    } cases[] = {
        {0xFF, 0xFF, 0xFF, 0xFF, 1, 0x000, 0x00}, {0xEE, 0xFF, 0xFF, 0xFF, 1, 0x011, 0x00}, // up and A
        {0xFF, 0xFF, 0xFF, 0xEE, 1, 0x200, 0x01},                                           // start 1 and coin 1
        {0xFF, 0xFF, 0xEF, 0xFF, 1, 0x100, 0x00}, // byte 4 bit 4 is player 1's extra button
        {0xFF, 0x00, 0xDF, 0xFD, 2, 0x3FF, 0x00}, {0xFF, 0xFF, 0xFE, 0x7F, 2, 0x000, 0x18}, // test switch and coin 4
        {0xFF, 0xFF, 0xFF, 0xFF, 0, 0x000, 0x00}, {0x00, 0x00, 0x00, 0x00, 5, 0x000, 0xFF},
    };
    for (const Case &c : cases) {
        set_inputs(c.p1, c.p2, c.test, c.coins);
        EXPECT_EQ(PortReadPlayerSwitches(c.player), c.player_word) << c.player << " " << int(c.coins);
        EXPECT_EQ(PortReadSystemSwitches(), c.system_word) << int(c.test) << " " << int(c.coins);
    }
    set_inputs(0xFF, 0xFF, 0xFF, 0xFF);
}

TEST(BoardRegisters, OnlyFourAreKept)
{
    EXPECT_EQ(PortBoardRegisterWrite(2, 0x267), 0u);
    EXPECT_EQ(PortBoardRegisterRead(2), 0x267u);
    EXPECT_EQ(PortBoardRegisterWrite(4, 7), 0u);
    EXPECT_EQ(PortBoardRegisterRead(4), 0u);
    // Only the low 8 bits count: 0x103 sets 0x03, and clearing 0x01 leaves 0x02.
    PortCounterOutputSet(0x103);
    PortCounterOutputClear(0x01);
    EXPECT_EQ(PortCounterOutputs(), 0x02);
    PortBoardRegisterWrite(2, 0);
    PortCounterOutputClear(0xFF);
}
