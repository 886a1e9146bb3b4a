#pragma once
// Numbers in the first ROM font: two double-buffered digit banks linked into
// the display buffer being built once a frame, and the time format.
#include "game/present/packets.h"

#include <cstdint>

struct PlayerRecord;

constexpr int SMALL_DIGIT_ROOM = 32;
constexpr int BIG_DIGIT_ROOM = 32;
// Colour table of digits and panel sprites of a player in 20G (video memory (992, 16)).
constexpr uint16_t CLUT_20G = 0x43E;

struct DigitBanks {
    SpriteRecord small[2][SMALL_DIGIT_ROOM];
    SpriteRecord big[2][BIG_DIGIT_ROOM];
    DrawModeRecord small_mode[2];
    DrawModeRecord big_mode[2];
    uint16_t small_count[2];
    uint16_t big_count[2];
};
extern DigitBanks Digits;

void init_digit_banks(void);
void flush_number_sprites(void);
// Digits and "?" of a text; every other character but a line feed only moves
// the pen. A player in 20G gets its own colour.
void draw_small_digits(int x, int y, const char *text, const PlayerRecord *player);
// Digits and ":" of a text.
void draw_big_digits(int x, int y, const char *text, const PlayerRecord *player);
// Minutes, seconds and hundredths of a frame count (one hour wraps), in a
// buffer the next call overwrites.
const char *format_frame_time(uint32_t frames);
// The colour table of a player's digits and panel sprites.
uint16_t player_clut(const PlayerRecord *player);
bool player_in_20g(const PlayerRecord *player);
