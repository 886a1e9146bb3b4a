#pragma once
// The game data the tools read. The port links no game code, so start-up aims these
// at the game's own records.
#include <cstdint>

struct DisplayBufferRecord;
struct PlayerRecord;
struct PieceShapes;

struct PortGameView {
    DisplayBufferRecord *const *current_display; // the record the game builds next
    const DisplayBufferRecord *display[2];
    const PlayerRecord *player; // player 1
    const uint8_t *attract;
    const PieceShapes *shapes;
};

extern PortGameView PortGame;
