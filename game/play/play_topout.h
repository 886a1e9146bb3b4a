// The end of a game: the falling piece locks, the field greys from the
// bottom, the ranking and name entry, the GAME OVER banner, and the return
// to waiting.
#pragma once

struct PlayerRecord;

enum : unsigned char {
    STEP_TOP_OUT_GREY = 111,
    STEP_TOP_OUT_NEXT_ROW = 112,
    STEP_RANKING = 113,
    STEP_NAME_ENTRY = 114,
    STEP_BANNER_SET_UP = 115,
    STEP_BANNER = 116,
    STEP_VERSUS_WAIT = 117,
};

// Steps 110 to 117; other sub-states do nothing.
void run_top_out_step(PlayerRecord *player);

// A waiting player can no longer join from the next frame on.
void close_joining();
