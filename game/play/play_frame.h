// One frame of one player: the player states and, while playing, the play
// steps from spawn to the next spawn.
#pragma once

#include <cstdint>

struct PlayerRecord;

enum : uint8_t {
    PLAYER_GREY_OUT = 0,
    PLAYER_WAITING = 1,
    PLAYER_RESET = 2,
    PLAYER_START = 3,
    PLAYER_PLAYING = 4,
};

enum : uint8_t {
    STEP_START = 0,
    STEP_SPAWN = 10,
    STEP_FALLING = 20,
    STEP_LOCK = 30,
    STEP_CLEAR_DELAY = 40,
    STEP_COLLAPSE = 50,
    STEP_ARE = 60,
    STEP_RISE = 70,
    STEP_RISE_PAUSE = 80,
    STEP_RISE_END = 81,
    STEP_READY_IN = 90,
    STEP_READY_HOLD = 91,
    STEP_READY_OUT = 92,
    STEP_BETWEEN_BANNERS = 93,
    STEP_GO_IN = 94,
    STEP_GO_HOLD = 95,
    STEP_GO_OUT = 96,
    STEP_PRE_SPAWN = 100,
    STEP_TOP_OUT = 110,
};

void update_player(PlayerRecord *player);
void play_frame(PlayerRecord *player);
void grey_out_field(PlayerRecord *player);

// Shared by the play steps and the top-out steps.
bool game_frozen();
// The leave bit sends the player to the reset state; true when it did.
bool leave_requested(PlayerRecord *player);
// Every non-zero cell of columns 0..10 of the row turns grey.
void grey_field_row(PlayerRecord *player, int row);
