#pragma once
// What every operator screen shares: its thread words, player 1's and player 2's
// input words, the text print and the way back to the menu.
#include "game/main/game_threads.h"
#include "game/main/vblank.h"
#include "game/operator/test_menu.h"

#include <cstdint>

inline uint16_t *test_words(void)
{
    return CurrentGameThread->words;
}

inline uint16_t held_word(int player)
{
    return static_cast<uint16_t>(InputHistory[0] >> (16 * player));
}

inline uint16_t pressed_word(int player)
{
    return NewlyPressed[player];
}

inline bool holds(int player, uint16_t bits)
{
    return (held_word(player) & bits) == bits;
}

inline void put_text(int x, int y, const char *text, int colour)
{
    OperatorIo.draw_text(x, y, text, colour);
}

// Back to the menu: state 2 and the screen's words up to the in-test flag cleared.
void leave_screen(void);
// Draws the exit line; leaves in the frame player 1 holds START and SHOT1 (true then).
bool common_exit(void);
// The live settings differ from the region's defaults.
bool settings_changed(uint16_t coin, uint16_t game);

// One step through 0..last, wrapping; a value past the range steps down to the last or up to 0.
constexpr int cycle_step(int value, int last, int step)
{
    if (step < 0) return value <= 0 || value > last ? last : value - 1;
    return value >= last ? 0 : value + 1;
}
