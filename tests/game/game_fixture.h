#pragma once
// Every game-core test starts with empty thread slots, a free coroutine pool,
// zeroed thread records and idle cabinet switches.
#include "game/main/game_threads.h"
#include "port/board_memory.h"
#include "port/coro.h"
#include "port/thread.h"

#include <gtest/gtest.h>

#include <cstring>

inline void ResetGameThreads()
{
    for (int i = 0; i < CORO_COUNT; ++i) PortCoroFree(PortCoroPoolRecord(i));
    const uint8_t zero[THREAD_STATE_SIZE] = {};
    PortThreadStateLoad(zero);
    memset(game_thread_record(0), 0, sizeof(GameThreadRecord) * GAME_THREAD_COUNT);
    CurrentGameThread = nullptr;
}

// Active-low input bytes all released; both extra switch words idle.
inline void ReleaseAllSwitches()
{
    for (uint32_t a :
         {BOARD_INPUT_P1, BOARD_INPUT_P2, BOARD_INPUT_P3, BOARD_INPUT_P4, BOARD_INPUT_TEST, BOARD_INPUT_COINS})
        *static_cast<uint8_t *>(PortBoardToHost(a)) = 0xFF;
    for (uint32_t a : {BOARD_SWITCH_WORD1, BOARD_SWITCH_WORD2}) {
        uint8_t *p = static_cast<uint8_t *>(PortBoardToHost(a));
        p[0] = p[1] = 0xFF;
    }
}

inline uint8_t &board_byte(uint32_t address)
{
    return *static_cast<uint8_t *>(PortBoardToHost(address));
}

inline void set_bit_low(uint8_t &byte, int bit, bool pressed)
{
    byte = static_cast<uint8_t>(pressed ? byte & ~(1 << bit) : byte | (1 << bit));
}

// The port's active-high 10-bit player word, written as the board's active-low bytes.
inline void set_player(int player, uint32_t word)
{
    static const uint32_t bytes[4] = {BOARD_INPUT_P1, BOARD_INPUT_P2, BOARD_INPUT_P3, BOARD_INPUT_P4};
    board_byte(bytes[player - 1]) = static_cast<uint8_t>(~word);
    set_bit_low(board_byte(BOARD_INPUT_COINS), player - 1, word & 0x200);
}

inline void set_system(uint32_t word)
{
    set_bit_low(board_byte(BOARD_INPUT_COINS), 4, word & 0x01);
    set_bit_low(board_byte(BOARD_INPUT_COINS), 5, word & 0x02);
    set_bit_low(board_byte(BOARD_INPUT_TEST), 0, word & 0x10);
    set_bit_low(board_byte(BOARD_INPUT_TEST), 1, word & 0x20);
}

// Extra switch word bits as pressed (active high here, stored active low).
inline void set_extra(uint32_t address, uint16_t pressed)
{
    uint16_t v = static_cast<uint16_t>(~pressed);
    memcpy(PortBoardToHost(address), &v, 2);
}

class GameTest : public testing::Test {
  protected:
    void SetUp() override
    {
        ResetGameThreads();
        ReleaseAllSwitches();
    }
    void TearDown() override
    {
        ResetGameThreads();
    }
};
