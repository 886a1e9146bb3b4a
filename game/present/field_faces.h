#pragma once
// The faces the field drawing writes: texture squares and colour tables of
// cells and pieces, and the writes into the current buffer's packets.
#include "game/present/field.h"

struct PlayerRecord;

// A face's 8 x 8 texel square at (u, v) in the block page and its colour table.
struct FaceTexture {
    int u, v;
    uint16_t clut;
};

enum FaceUse { FACE_FIELD, FACE_PIECE };

// The square and colour table of a cell or piece code; `piece_index` is the
// colour a changing-form piece shows this frame.
FaceTexture face_texture(const PlayerRecord *player, uint16_t code, FaceUse use, int piece_index);
// The front faces' square moves one texel up and left on a turned field.
bool front_inset(const PlayerRecord *player);
uint16_t block_clut(int row, int index);

typedef int16_t Corners[4][3];

void put_textured_face(TexturedQuadItem &item, const Corners &corners, int grey, FaceTexture texture, bool inset);
void put_flat_face(FlatQuadItem &item, const Corners &corners, int grey, bool semi);
// Marks a quad the renderer will drop (all corners at one point).
void hide_face(ShortVector *vertex);
// Loads the player's field matrix into the geometry engine.
void load_field_matrix(const PlayerRecord *player);
void init_frame_model(FrameModel &frame);
