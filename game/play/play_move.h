// How the falling piece moves: collision, rotation with its kick, auto-shift,
// gravity, the lock delay, and the two ways a piece leaves play.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Rows fallen per frame by level, in 1/65536 row.
struct GravityLevels {
    int32_t value[1001];
};
extern const GravityLevels GravityTable;

constexpr int32_t GRAVITY_20G = 0x140000;
constexpr int16_t LOCK_DELAY = 30;

int piece_collides(const PlayerRecord *player, int x, int y, int rotation);
int rotate_piece(PlayerRecord *player, int x, int y, int rotation);
uint16_t read_shift_input(PlayerRecord *player, int index);
void lock_piece(PlayerRecord *player);
void shatter_piece(PlayerRecord *player);
int field_is_empty(const PlayerRecord *player);

// Gravity of a level; levels past the table (only during the ending) fall
// at its last entry.
int32_t gravity_for_level(unsigned level);

// The spawn's initial rotation and the gravity of the spawn frame.
void place_spawned_piece(PlayerRecord *player);

// The falling step's rotation (new presses and the forced rotation).
void rotate_falling_piece(PlayerRecord *player);

// Moves the piece one column for a shift result of read_shift_input.
void shift_falling_piece(PlayerRecord *player, uint16_t shift);

// Gravity, soft drop, landing and the lock counter of one falling frame.
void drop_falling_piece(PlayerRecord *player);

// Held and newly pressed input words of a player.
uint16_t held_input(int index);
uint16_t pressed_input(int index);
