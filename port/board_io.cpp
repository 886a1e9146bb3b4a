/*
 * Packs the input bytes held in board memory into active-high switch words, and keeps the output
 * latches and four control registers in statics.
 */
#include "port/board_io.h"

#include "port/board_memory.h"

static uint8_t g_latch_counter;
static uint8_t g_latch_lockout;
static uint32_t g_registers[4];

static const uint32_t k_player_bytes[4] = {BOARD_INPUT_P1, BOARD_INPUT_P2, BOARD_INPUT_P3, BOARD_INPUT_P4};

static uint32_t input(uint32_t address)
{
    return *static_cast<const uint8_t *>(PortBoardToHost(address));
}

// Bits 0-7 are the player's own byte, bit 8 comes from the test byte and bit 9 from the coin byte.
// For player 2 those are test bit 5 and coin bit 1. Inputs are active low, hence the complement; a
// player outside 1-4 reads as nothing pressed.
uint32_t PortReadPlayerSwitches(int player)
{
    if (player < 1 || player > 4) return 0;
    uint32_t b = input(k_player_bytes[player - 1]);
    uint32_t t = input(BOARD_INPUT_TEST);
    uint32_t s = input(BOARD_INPUT_COINS);
    uint32_t word = b | ((t >> (3 + player)) & 1) << 8 | ((s >> (player - 1)) & 1) << 9;
    return ~word & 0x3FF;
}

uint32_t PortReadSystemSwitches(void)
{
    // Test bits 0-3 land in bits 4-7 and coin bits 4-7 in bits 0-3; the mask drops the rest.
    return ~(input(BOARD_INPUT_TEST) << 4 | input(BOARD_INPUT_COINS) >> 4) & 0xFF;
}

void PortCounterOutputSet(uint32_t bits)
{
    g_latch_counter |= static_cast<uint8_t>(bits);
}

void PortCounterOutputClear(uint32_t bits)
{
    g_latch_counter &= static_cast<uint8_t>(~bits);
}

void PortLockoutOutputSet(uint32_t bits)
{
    g_latch_lockout |= static_cast<uint8_t>(bits);
}

void PortLockoutOutputClear(uint32_t bits)
{
    g_latch_lockout &= static_cast<uint8_t>(~bits);
}

uint8_t PortCounterOutputs(void)
{
    return g_latch_counter;
}

uint8_t PortLockoutOutputs(void)
{
    return g_latch_lockout;
}

uint32_t PortBoardRegisterRead(uint32_t index)
{
    return index < 4 ? g_registers[index] : 0;
}

uint32_t PortBoardRegisterWrite(uint32_t index, uint32_t value)
{
    if (index < 4) g_registers[index] = value;
    return 0;
}

void PortTickWrapStub(void) {}
