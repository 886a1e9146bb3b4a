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
int player_in_normal_mode(const PlayerRecord *player);
void clear_player_modes(PlayerRecord *player);
void clear_mode_command_progress(int index);
