// Secret start commands that request the special modes, and a waiting
// player joining with START.
#pragma once

#include <cstdint>

struct PlayerRecord;

constexpr int MODE_COMMANDS = 6;

// Position reached in each sequence, per player.
extern uint32_t ModeCommandProgress[MODE_COMMANDS][2];

void enter_mode_commands(PlayerRecord *player);
void join_player(PlayerRecord *player);
// Each mode request in `requests` becomes the player's mode flag and leaves the
// shadow flags; the flags of modes not requested are cleared.
void transfer_mode_requests(PlayerRecord *player, uint32_t requests);
int player_in_normal_mode(const PlayerRecord *player);
void clear_player_modes(PlayerRecord *player);
void clear_mode_command_progress(int index);
