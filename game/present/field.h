#pragma once
// The playfields in 3D: each cell a small box, the active piece, the next
// piece and the ghost, outlines along the stack, a darkening back panel and
// a frame that reacts to items. Everything goes through the model renderer
// into the display buffer being built, one packet per buffer for each face.
#include "game/present/packets.h"

#include <cstdint>

struct PlayerRecord;

constexpr int FIELD_FACES = 200;
constexpr int FIELD_SIDES = 800;
constexpr int FIELD_LINES = 400;
constexpr int PIECE_FACES = 8;
constexpr int PIECE_SIDES = 16;
constexpr int FRAME_QUADS = 8;
// The block texture's 4-bit page at (320, 0), subtractive when blended.
constexpr uint16_t BLOCK_PAGE = 0x45;

struct PieceModel {
    ModelGroupHeader faces_head;
    TexturedQuadItem faces[PIECE_FACES];
    ModelGroupHeader sides_head;
    FlatQuadItem sides[PIECE_SIDES];
    ModelGroupHeader end;
};

struct FrameModel {
    ModelGroupHeader flat_head;
    FlatQuadItem flat[FRAME_QUADS];
    ModelGroupHeader shaded_head;
    GouraudQuadItem shaded[FRAME_QUADS];
    ModelGroupHeader end;
};

struct FieldTemplates {
    ModelGroup<TexturedQuadItem, FIELD_FACES> faces;
    ModelGroup<FlatQuadItem, FIELD_SIDES> sides;
    LineRecord lines[2][FIELD_LINES];
    FrameModel frame;
    DrawModeRecord mode[2];
    PieceModel active;
    PieceModel next;
    PieceModel ghost;
};
extern FieldTemplates FieldPackets[2];

// What the piece drawing takes: world x of the box's left edge, world y of
// the bottom of its row 0.
struct PieceDrawRecord {
    int16_t x;
    int16_t y;
    uint16_t code;
    uint16_t rotation;
};

void init_field_packets(void);
void draw_field(void);
void set_field_camera(PlayerRecord *player);
void draw_active_piece(const PieceDrawRecord *piece, PieceModel *model, PlayerRecord *player);
void draw_next_piece(const PieceDrawRecord *piece, PieceModel *model, PlayerRecord *player);
void draw_ghost_piece(const PieceDrawRecord *piece, PieceModel *model, PlayerRecord *player);
void draw_field_blocks(PlayerRecord *player);
void draw_field_frame(PlayerRecord *player);
// The row the active piece would land on.
int ghost_row(const PlayerRecord *player);
