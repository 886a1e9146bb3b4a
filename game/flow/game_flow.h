#pragma once
// The game-flow thread: its set-up, its per-frame step and the in-game states
// below it (the game start, the normal game, the versus match), the play screen
// they share and the music chosen by level.
#include "game/present/packets.h"

#include <cstdint>

struct PlayerRecord;

extern uint8_t GameTopState;
extern uint8_t GameSubState;
extern uint8_t GamePhase;
// Read by everyone during a frame; changes go to the shadow and reach it at the next frame.
extern uint32_t GameFlags;
extern uint32_t GameFlagsShadow;
// 0, 10, 20 by level; 30, 40, 50 the special steps; 255 at a game's start.
extern uint8_t MusicLevelState;
// 1 after a normal game ended: the attract sequence then begins at the ranking.
extern uint32_t ShowRankingNext;

enum : uint8_t { SUB_STATE_START = 0, SUB_STATE_NORMAL = 1, SUB_STATE_VERSUS = 2 };
enum : uint8_t { MUSIC_AT_START = 255 };

constexpr int FRAME_SPRITES = 16;

struct PlayScreenFrameRecord {
    uint32_t count;
    DrawModeRecord mode[2];
    SpriteRecord sprite[2][FRAME_SPRITES];
};
extern PlayScreenFrameRecord PlayScreenFrame;

// The state bytes and the byte after them, cleared as one word.
void clear_flow_state(void);

void game_flow_thread(void);
void game_flow_setup(void);
void game_flow_frame(void);
void run_game_state(void);
void start_game(void);
void run_normal_game(void);
void select_music_by_level(void);
void draw_play_screen(PlayScreenFrameRecord *frame);
void init_frame_sprites(PlayScreenFrameRecord *frame);
