#pragma once
// A player's ending after level 999: the staff roll for the top grade, the
// result message with fireworks for anyone else. Each runs in the player's
// own column and hands play back through the player's flags.
#include "game/present/packets.h"

#include <cstdint>

struct PlayerRecord;

constexpr int STAFF_ROWS = 38;
constexpr int STAFF_LINES = 37;

struct StaffRollRow {
    uint16_t present;
    uint16_t u, v;
    int16_t gap; // extra pixels above the row
    uint8_t r, g, b;
};
extern const StaffRollRow StaffRollTable[STAFF_ROWS];

struct EndingRecord {
    uint8_t state;
    int16_t timer;
    int16_t press_count;
    int16_t scroll;
    uint16_t layout; // 0 one field, 1 player 1 of two, 2 player 2 of two
    int16_t x;       // left edge of the ending's column
    int16_t speed;
    uint8_t closing[3];           // the closing picture's colour
    GouraudQuadRecord mask[2][2]; // buffer; top, bottom
    DrawModeRecord mask_mode[2];
};
extern EndingRecord Endings[2];

// Line sprites, the closing picture and their draw mode, per player and buffer.
struct StaffRollSprites {
    SpriteRecord line[2][2][STAFF_LINES];
    SpriteRecord closing[2][2];
    DrawModeRecord mode[2][2];
};
extern StaffRollSprites StaffRoll;

void setup_staff_roll(void);
void start_player_ending(PlayerRecord *player);
// The ending record of player 0 or 1; null for any other index. Nothing calls it.
EndingRecord *ending_record(int player_index);
// 1 while the ending runs, 0 once it is over or before it has begun.
int run_player_ending(PlayerRecord *player);
int show_result_message(PlayerRecord *player);
int run_staff_roll(PlayerRecord *player);

// What both endings return while they run: 1, asking for the hand-back bit
// once the finished bit is gone.
int ending_runs(PlayerRecord *player);
// The end of an ending: the finished and hand-back bits (and `also_cleared`)
// cleared, then the hand-back bit set; 0.
int hand_back(PlayerRecord *player, uint32_t also_cleared);
