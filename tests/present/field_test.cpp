// The playfield drawing: what each face of the pieces and cells holds, where
// it is linked, and what changes from frame to frame.
#include "game/present/field_faces.h"
#include "game/versus/versus_state.h"
#include "tests/present/field_fixture.h"
#include "tests/present/ot_walk.h"

#include <set>

static uint32_t game_flags_of(uint32_t flags)
{
    *PlayWords.game_flags = flags;
    return flags;
}

// Reads the low byte, the red component; it stands for all three when the colour is grey.
static int grey_of(uint32_t word)
{
    return word & 0xFF;
}

// Packets of a range of memory that the current buffer's table links.
static int linked_within(const void *first, size_t size)
{
    int n = 0;
    const uint8_t *begin = static_cast<const uint8_t *>(first), *end = begin + size;
    // A packet counts by its start address, with the end exclusive. The range may span packets of
    // both buffers, but the walk finds those linked for the current one.
    for (const LinkedPacket &p : walk_ot(current_display_buffer)) n += p.packet >= begin && p.packet < end;
    return n;
}

static bool vertex_is(const ShortVector &v, int x, int y, int z)
{
    return v.x == x && v.y == y && v.z == z;
}

TEST_F(FieldTest, ALockedPieceDrawsNothingAndEndsTheFlash)
{
    PlayerRecord &p = PlayerRecords[0];
    give_piece(p, 4, 10, KIND_T | PIECE_LOCKED);
    // In the middle of a flash, so that a return to 0 shows the locked piece cut it short.
    p.lock_flash = 3;
    draw_field();
    EXPECT_EQ(p.lock_flash, 0);
    EXPECT_EQ(linked_within(&FieldPackets[0].active, sizeof(PieceModel)), 0);
    EXPECT_GT(linked_within(&FieldPackets[0].next, sizeof(PieceModel)), 0);
}

TEST_F(FieldTest, AFlashShowsThreeBrightFramesThenOneSound)
{
    PlayerRecord &p = PlayerRecords[0];
    give_piece(p, 4, 10);
    p.lock_flash = 1;
    struct Frame {
        int flash, grey, clut_index, sounds;
    };
    // The flash counts 2, 3, 4 with grey 255 and colour table 9, then goes to -1. From there the
    // front has its normal grey, 3 * 30 + 70 = 160 at a lock counter of 30, and its own table. The
    // sound comes on the fourth frame and is not repeated on the fifth.
    const Frame want[] = {{2, 255, 9, 0}, {3, 255, 9, 0}, {4, 255, 9, 0}, {-1, 160, KIND_T, 1}, {-1, 160, KIND_T, 1}};
    for (const Frame &f : want) {
        next_frame();
        draw_field();
        const TexturedQuadPacket &front = FieldPackets[0].active.faces[0].packet[current_display_index];
        EXPECT_EQ(p.lock_flash, f.flash);
        EXPECT_EQ(grey_of(front.code), f.grey);
        // The colour-table word is in the upper half, and its low four bits are the table's place
        // in the row.
        EXPECT_EQ((front.uv0_clut >> 16) & 0xF, unsigned(f.clut_index));
        EXPECT_EQ(sounds, f.sounds);
        // The back face never flashes.
        EXPECT_EQ(grey_of(FieldPackets[0].active.faces[1].packet[current_display_index].code), 96);
    }
}

TEST_F(FieldTest, TheActivePiecesFrontGreyFollowsTheLockCounter)
{
    PlayerRecord &p = PlayerRecords[0];
    give_piece(p, 4, 10);
    for (int counter : {30, 0, 10, 62}) {
        p.lock_counter = int16_t(counter);
        draw_field();
        int grey = grey_of(FieldPackets[0].active.faces[0].packet[0].code);
        // The grey is kept in a byte and wraps: 3 * 62 + 70 = 256 becomes 0.
        EXPECT_EQ(grey, (3 * counter + 70) % 256) << counter;
    }
    EXPECT_EQ((3 * 30 + 70) % 256, 160);
}

TEST_F(FieldTest, PieceCellsAreBoxesInBoxOrder)
{
    PlayerRecord &p = PlayerRecords[0];
    give_piece(p, 4, 10);
    draw_field();
    const PieceModel &m = FieldPackets[0].active;
    // A T in its first rotation: box row 1 holds columns 0 to 2, box row 2 column 1.
    const ShortVector *front = m.faces[0].vertex, *back = m.faces[1].vertex, *top = m.sides[0].vertex;
    // Column 4 gives x = 14 * 4 - 84 = -28 and row 10 gives y = 14 * 10 = 140, the top left corner
    // of the first cell. Corners run top left, top right, bottom left, bottom right.
    EXPECT_TRUE(vertex_is(front[0], -28, 140, 5) && vertex_is(front[1], -14, 140, 5));
    EXPECT_TRUE(vertex_is(front[2], -28, 126, 5) && vertex_is(front[3], -14, 126, 5));
    // The back face starts at the other x, so that its corners run the same way round when seen
    // from behind.
    EXPECT_TRUE(vertex_is(back[0], -14, 140, -5) && vertex_is(back[3], -28, 126, -5));
    EXPECT_TRUE(vertex_is(top[0], -14, 140, 5) && vertex_is(top[3], -28, 140, -5));
    // There are two faces to a cell, front then back, so index 6 is the front of the fourth cell:
    // box column 1, one row lower at y 126.
    EXPECT_TRUE(vertex_is(m.faces[6].vertex[0], -14, 126, 5));
    // There are four sides to a cell, so index 15 is the last side of the fourth cell, the right
    // one at x 0.
    EXPECT_TRUE(vertex_is(m.sides[15].vertex[0], 0, 126, 5));
    const PieceModel &n = FieldPackets[0].next;
    // The next piece, an I, at (-28, 336): its one row at box row 1.
    EXPECT_TRUE(vertex_is(n.faces[0].vertex[0], -28, 336, 5));
    EXPECT_TRUE(vertex_is(n.faces[6].vertex[1], 28, 336, 5));
    EXPECT_EQ(grey_of(n.faces[0].packet[0].code), 128);
    EXPECT_EQ(n.faces_head.count, PIECE_FACES);
    EXPECT_EQ(n.sides_head.code, MODEL_FLAT_QUAD);
}

TEST_F(FieldTest, ABigPieceHas28UnitCells)
{
    PlayerRecord &p = PlayerRecords[0];
    // Column 4 and row 12 place the piece on the ordinary 14-unit grid, at x 14 * 4 - 84 and y 14
    // * 12; just its cells are twice as large.
    give_piece(p, 4, 12, KIND_O | FORM_BIG);
    draw_field();
    const ShortVector *front = FieldPackets[0].active.faces[0].vertex;
    // Record (-28, 168); box row 1, column 1 spans x -28..0 and y 140..168.
    EXPECT_TRUE(vertex_is(front[0], -28, 168, 5)) << front[0].x << "," << front[0].y;
    EXPECT_TRUE(vertex_is(front[3], 0, 140, 5));
}

// One case for face_texture: the cell code, its use, the player and his flags, then the texel
// corner and colour-table word expected.
struct Look {
    uint16_t code;
    FaceUse use;
    int player;
    uint32_t flags;
    int u, v;
    // A colour-table word is 64 * row + x / 16, so 0x7E00 is the start of row 504. The second
    // player's tables are three rows further down, which is the 3 * 64 in the table below.
    uint16_t clut;
};

TEST_F(FieldTest, CodesPickTheirSquareAndColourTable)
{
    const Look table[] = {
        {KIND_J, FACE_FIELD, 0, 0, 10, 10, 0x7E00 + KIND_J},
        {KIND_J, FACE_FIELD, 1, 0, 10, 10, 0x7E00 + 3 * 64 + KIND_J},
        {KIND_J, FACE_FIELD, 0, PF_MODE_MONO, 10, 10, 0x7E00 + 1},
        {KIND_S | FORM_GREY, FACE_FIELD, 0, 0, 10, 10, 0x7E00 + 1},
        {KIND_S | FORM_HARD, FACE_FIELD, 1, 0, 50, 10, 0x7E00 + 3 * 64 + 9},
        {KIND_S | FORM_BREAK_KEEP_ROW, FACE_FIELD, 0, 0, 70, 10, 0x7E00 + 10},
        {KIND_S | FORM_CHANGING, FACE_FIELD, 1, 0, 10, 10, 0x7E00 + 3 * 64 + KIND_S},
        {KIND_S | FORM_CHANGING, FACE_PIECE, 1, 0, 10, 10, 0x7E00 + 5},
        {KIND_L | FORM_BIG, FACE_PIECE, 0, 0, 10, 10, 0x7E00 + KIND_L},
        // Items: id in bits 11-15; page 1, 2 and 4 move to rows 0, 1 and 2 of the player's three.
        {KIND_Z | PIECE_ITEM_MARK | 1 << 11, FACE_FIELD, 0, 0, 10, 20, 0x7E00 + KIND_Z},
        {KIND_Z | PIECE_ITEM_MARK | 8 << 11, FACE_FIELD, 1, 0, 80, 20, 0x7E00 + 4 * 64 + KIND_Z},
        {KIND_Z | PIECE_ITEM_MARK | 15 << 11, FACE_FIELD, 0, 0, 70, 30, 0x7E00 + 2 * 64 + KIND_Z},
        {KIND_Z | PIECE_ITEM_MARK | 19 << 11, FACE_PIECE, 0, 0, 20, 40, 0x7E00 + KIND_Z},
        // An id past the table keeps the plain square.
        {KIND_Z | PIECE_ITEM_MARK | 25u << 11, FACE_FIELD, 0, 0, 10, 10, 0x7E00 + KIND_Z},
    };
    for (const Look &l : table) {
        SCOPED_TRACE(l.code);
        PlayerRecord &p = PlayerRecords[l.player];
        p.flags = l.flags;
        // The last argument, 5, shows in the case of a changing piece, which expects table 5. The
        // same code as a field cell takes its kind's own table.
        FaceTexture t = face_texture(&p, l.code, l.use, 5);
        EXPECT_EQ(t.u, l.u);
        EXPECT_EQ(t.v, l.v);
        EXPECT_EQ(t.clut, l.clut);
    }
}

TEST_F(FieldTest, TurnedFieldsMoveTheFrontSquareOneTexel)
{
    // The texel column of the front square is 9 when moved and 10 otherwise. The ghost follows the
    // reversed flag alone. The pieces' fronts also depend on the turn: -2048 moves them without
    // the flag, and 2048 keeps them at 10 even with it.
    struct Inset {
        bool reversed;
        int16_t turn_z;
        bool front, ghost;
    };
    const Inset table[] = {
        {false, 0, false, false}, {false, -2048, true, false}, {false, 2048, false, false},
        {true, 0, true, true},    {true, 2048, false, true},
    };
    PlayerRecord &p = PlayerRecords[0];
    for (const Inset &k : table) {
        give_piece(p, 4, 16);
        // Assigned and not ORed, because give_piece adds to the flags and the reversed bit of the
        // previous round would remain.
        p.flags = PF_IN_GAME | PF_SHOW_SHADOW | (k.reversed ? uint32_t(PF_MODE_REV) : 0u);
        p.view.rotation2[2] = k.turn_z;
        draw_field();
        const FieldTemplates &t = FieldPackets[0];
        int want_front = k.front ? 9 : 10, want_ghost = k.ghost ? 9 : 10;
        EXPECT_EQ(t.active.faces[0].packet[0].uv0_clut & 0xFF, unsigned(want_front)) << k.reversed << k.turn_z;
        EXPECT_EQ(t.next.faces[0].packet[0].uv0_clut & 0xFF, unsigned(want_front));
        // The back face stays at column 10 in all the cases.
        EXPECT_EQ(t.active.faces[1].packet[0].uv0_clut & 0xFF, 10u);
        EXPECT_EQ(t.ghost.faces[0].packet[0].uv0_clut & 0xFF, unsigned(want_ghost));
    }
}

// Fills rows first to last, both included, in columns 1 to 10. Columns 0 and 11 are the walls and
// are left alone.
static void fill_rows(PlayerRecord &p, int first, int last)
{
    for (int r = first; r <= last; r++)
        for (int c = 1; c <= 10; c++) p.field.cell[r][c] = KIND_O;
}

TEST_F(FieldTest, TheGhostLandsOnTheStack)
{
    PlayerRecord &p = PlayerRecords[0];
    fill_rows(p, 1, 3);
    give_piece(p, 4, 15);
    p.flags |= PF_SHOW_SHADOW;
    // The cells of a T lie one and two rows below its record. With rows 1 to 3 full, its lowest
    // cell rests in row 4, so the record is at row 6, drawn at y 14 * 6 = 84.
    EXPECT_EQ(ghost_row(&p), 6);
    draw_field();
    EXPECT_TRUE(vertex_is(FieldPackets[0].ghost.faces[0].vertex[0], -28, 84, 5));
    EXPECT_EQ(grey_of(FieldPackets[0].ghost.faces[0].packet[0].code), 42);
    EXPECT_GT(linked_within(&FieldPackets[0].ghost, sizeof(PieceModel)), 0);
    // Resting on the stack, the ghost is at the piece's own row.
    give_piece(p, 4, 6);
    EXPECT_EQ(ghost_row(&p), 6);
}

TEST_F(FieldTest, HidingTheGhostHidesTheOutlinesToo)
{
    PlayerRecord &p = PlayerRecords[0];
    game_flags_of(GF_PLAYING_P1);
    // A single cell with nothing around it has an outline on each of its four sides.
    p.field.cell[2][5] = KIND_J;
    give_piece(p, 4, 15);
    p.flags |= PF_SHOW_SHADOW;
    draw_field();
    const FieldTemplates &t = FieldPackets[0];
    EXPECT_EQ(linked_within(&t.lines[0], sizeof t.lines[0]), 4);
    next_frame();
    p.flags |= PF_HIDE_SHADOW;
    draw_field();
    EXPECT_EQ(linked_within(&t.ghost, sizeof t.ghost), 0);
    // The second frame builds buffer 1, so its lines are in the other half of the array.
    EXPECT_EQ(linked_within(&t.lines[1], sizeof t.lines[1]), 0);
    // The ghost needs the show flag.
    next_frame();
    // Both flags are cleared, so that a missing ghost here is due to the show flag and not to the
    // hide flag.
    p.flags &= ~(PF_HIDE_SHADOW | PF_SHOW_SHADOW);
    draw_field();
    EXPECT_EQ(linked_within(&t.ghost, sizeof t.ghost), 0);
}

TEST_F(FieldTest, AFullFieldUsesEveryCellFaceAndNoOutline)
{
    PlayerRecord &p = PlayerRecords[0];
    game_flags_of(GF_PLAYING_P1);
    p.flags = PF_IN_GAME;
    fill_rows(p, 1, 20);
    // draw_field_blocks uses the player's field matrix, which the set-up has zeroed, so the camera
    // has to be set first.
    set_field_camera(&p);
    draw_field_blocks(&p);
    const FieldTemplates &t = FieldPackets[0];
    // One face for each of the 20 * 10 cells fills the list to its capacity. The end record after
    // it must still hold its code, or a reader of the model would run on.
    EXPECT_EQ(t.faces.head.count, FIELD_FACES);
    EXPECT_EQ(t.faces.end.code, MODEL_END);
    EXPECT_EQ(linked_within(&t.lines[0], sizeof t.lines[0]), 0);
    // Top faces of row 20 and the panel; no bottom or side face between cells.
    EXPECT_EQ(t.sides.head.count, 10 + 1);
}

TEST_F(FieldTest, ACheckerboardNeedsFewerThan400Lines)
{
    PlayerRecord &p = PlayerRecords[0];
    game_flags_of(GF_PLAYING_P1);
    p.flags = PF_IN_GAME;
    // Half of the 200 cells are filled and no two of them share an edge, so the outlines are as
    // many as they can get: 100 cells with four sides each give 400 at most. The line array must
    // hold what this pattern needs.
    for (int r = 1; r <= 20; r++)
        for (int c = 1; c <= 10; c++)
            if ((r + c) % 2) p.field.cell[r][c] = KIND_L;
    set_field_camera(&p);
    draw_field_blocks(&p);
    int linked = linked_within(&FieldPackets[0].lines[0], sizeof FieldPackets[0].lines[0]);
    EXPECT_GT(linked, 300);
    EXPECT_LT(linked, FIELD_LINES);
    EXPECT_EQ(FieldPackets[0].faces.head.count, 100);
}

// One cell with four outlines around it, seen through a matrix that puts the
// whole field at one depth.
static int lines_at_depth(PlayerRecord &p, int32_t z, int *entry)
{
    p.field.cell[2][5] = KIND_J;
    FieldMatrix m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, 0, {0, 0, z}};
    p.field_matrix = m;
    // The buffer is not switched between calls, so packets of the previous depth must be dropped
    // before counting.
    PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
    draw_field_blocks(&p);
    int n = 0;
    for (const LinkedPacket &l : walk_ot(current_display_buffer))
        if (l.packet >= reinterpret_cast<const uint8_t *>(&FieldPackets[0].lines[0]) &&
            l.packet < reinterpret_cast<const uint8_t *>(&FieldPackets[0].lines[1]))
            n++, *entry = l.entry;
    // entry holds the place of the last line found, which is enough because all four lie at one
    // depth. It is left unchanged when none is linked.
    return n;
}

TEST_F(FieldTest, OutlinesOutsideTheDepthRangeAreNotLinked)
{
    PlayerRecord &p = PlayerRecords[0];
    game_flags_of(GF_PLAYING_P1);
    p.flags = PF_IN_GAME;
    // Both ends at depth z + 5: the line's entry is 4 + (z + 5) / 8.
    struct Depth {
        int32_t z;
        int lines, entry;
    };
    // The values stand on both sides of each limit. 387 + 5 = 392 gives entry 4 + 49 = 53, and
    // 8179 + 5 = 8184 gives 4 + 1023 = 1027. Depths of 384 and 8192 are already outside.
    for (Depth d : {Depth{379, 0, 0}, Depth{387, 4, 53}, Depth{8179, 4, 1027}, Depth{8187, 0, 0}}) {
        int entry = 0;
        EXPECT_EQ(lines_at_depth(p, d.z, &entry), d.lines) << d.z;
        if (d.lines) {
            EXPECT_EQ(entry, d.entry) << d.z;
        }
    }
}

TEST_F(FieldTest, AnEmptyFieldStillDrawsItsPanelAndFrame)
{
    PlayerRecord &p = PlayerRecords[0];
    FieldShade[0] = 60;
    draw_field();
    const FieldTemplates &t = FieldPackets[0];
    EXPECT_EQ(t.faces.head.count, 0);
    ASSERT_EQ(t.sides.head.count, 1);
    const FlatQuadPacket &panel = t.sides.items[0].packet[0];
    // 0x2A is a flat four-point polygon, 0x28, with the blending bit.
    EXPECT_EQ(panel.code >> 24, 0x2Au);
    // The shade is a percentage of 255: 60 gives 153.
    EXPECT_EQ(grey_of(panel.code), 60 * 255 / 100);
    // The left edge of column 1 is 14 - 84 = -70, and the top of row 20 is 14 * 21 = 294.
    EXPECT_TRUE(vertex_is(t.sides.items[0].vertex[0], -70, 294, 0));
    EXPECT_EQ(linked_within(&t.sides.items[0], sizeof t.sides.items[0]), 1);
    EXPECT_GE(linked_within(&t.frame, sizeof t.frame), 4);
    std::vector<LinkedPacket> mode = entry_packets(current_display_buffer, OT_BACKGROUND);
    ASSERT_EQ(mode.size(), 1u);
    // Bits 5 and 6 of this drawing-mode word hold 2, the subtracting blend.
    EXPECT_EQ(mode[0].words()[0], 0xE1000440u);
    (void)p;
}

// Screen x of the field's middle through a player's field matrix.
static int32_t screen_x_of_middle(const PlayerRecord &p)
{
    TransformMatrix m;
    // Copies the field matrix byte by byte into the library's type, so the two must have the same
    // layout.
    memcpy(&m, &p.field_matrix, sizeof m);
    SetRotationMatrix(&m);
    SetTranslationVector(&m);
    // Rows 1 to 20 reach from y 14 to 294, so the middle is at 154; x 0 is midway between the
    // walls.
    ShortVector v = {0, 154, 0, 0};
    LoadVertex0(&v);
    PerspectiveTransformCore();
    uint32_t xy;
    ReadScreenXY(&xy);
    // The low half of the word is x, and the cast keeps a point left of the screen negative.
    return int16_t(xy);
}

TEST_F(FieldTest, TheAttractShowsPlayerOnesFieldToTheLeftWithoutAGhost)
{
    *PlayWords.attract_active = 1;
    // Both players get a piece and the shadow flag, so that the missing ghost and the missing
    // second field are due to the attract mode.
    for (PlayerRecord &p : PlayerRecords) {
        give_piece(p, 4, 15);
        p.flags |= PF_SHOW_SHADOW;
    }
    draw_field();
    EXPECT_LT(screen_x_of_middle(PlayerRecords[0]), 160 - 60);
    EXPECT_EQ(linked_within(&FieldPackets[0].ghost, sizeof(PieceModel)), 0);
    EXPECT_GT(linked_within(&FieldPackets[0].active, sizeof(PieceModel)), 0);
    EXPECT_EQ(linked_within(&FieldPackets[1], sizeof FieldPackets[1]), 0);
}

TEST_F(FieldTest, TheLayoutDecidesWhichFieldsAreDrawnAndWhere)
{
    struct Case {
        uint32_t flags;
        bool first, second;
    };
    for (Case c : {Case{0, true, false}, Case{GF_PLAYING_P2, false, true}, Case{GF_TWO_FIELDS, true, true},
                   Case{GF_VERSUS, true, true}, Case{0x8000, true, true}}) {
        // Gives each case an empty table, so that a field drawn in the case before is not counted.
        next_frame();
        game_flags_of(c.flags);
        draw_field();
        EXPECT_EQ(linked_within(&FieldPackets[0], sizeof FieldPackets[0]) > 0, c.first) << c.flags;
        EXPECT_EQ(linked_within(&FieldPackets[1], sizeof FieldPackets[1]) > 0, c.second) << c.flags;
    }
    game_flags_of(GF_TWO_FIELDS);
    draw_field();
    EXPECT_LT(screen_x_of_middle(PlayerRecords[0]), 100);
    EXPECT_GT(screen_x_of_middle(PlayerRecords[1]), 220);
    game_flags_of(0);
    draw_field();
    EXPECT_EQ(screen_x_of_middle(PlayerRecords[0]), 160);
    // Per-player offsets in 1/4096 units.
    game_flags_of(0x8000);
    // An offset of 100 whole units. Without it the second field would not be tested as moved by
    // its own entry.
    VersusFieldOffsets[1] = 100 << 12;
    draw_field();
    EXPECT_GT(screen_x_of_middle(PlayerRecords[1]), 200);
    // A global outside the player records, put back so that it does not shift the fields of other
    // tests.
    VersusFieldOffsets[1] = 0;
}

TEST_F(FieldTest, TheFrameTurnsRedAtOnceAndEasesBackToGrey)
{
    PlayerRecord &p = PlayerRecords[0];
    // The item is on the opponent, yet it is this player's frame that turns red.
    PlayerRecords[1].busy_item = 9;
    draw_field();
    // Blue is the high byte, so 0x7D7DFA is red 250 with green and blue at 125. The loop covers
    // both buffers, which must change together.
    for (const GouraudQuadRecord &q : FieldPackets[0].frame.shaded[0].packet) EXPECT_EQ(q.c0 & 0xFFFFFF, 0x7D7DFAu);
    PlayerRecords[1].busy_item = 0;
    std::vector<int> green;
    for (int i = 0; i < 9; i++) {
        next_frame();
        draw_field();
        green.push_back((FieldPackets[0].frame.shaded[0].packet[0].c0 >> 8) & 0xFF);
    }
    // Each frame goes half the way to 250, rounded down: (125 + 250) / 2 = 187, then (187 + 250) /
    // 2 = 218. Because of the rounding it settles at 249.
    EXPECT_EQ(green, (std::vector<int>{187, 218, 234, 242, 246, 248, 249, 249, 249}));
    // Items 15 and 17 make it green, a self item blue.
    p.busy_item = 17;
    draw_field();
    EXPECT_EQ(FieldPackets[0].frame.shaded[1].packet[1].c0 & 0xFFFFFF, 0x4B964Bu);
    p.busy_item = 5;
    draw_field();
    EXPECT_EQ(FieldPackets[0].frame.shaded[0].packet[0].c1 & 0xFFFFFF, 0x9B4B4Bu);
}

TEST_F(FieldTest, BuildingOneBufferLeavesTheOthersPacketsAlone)
{
    PlayerRecord &p = PlayerRecords[0];
    game_flags_of(GF_PLAYING_P1);
    fill_rows(p, 1, 4);
    p.field.cell[6][3] = KIND_S;
    give_piece(p, 4, 15);
    p.flags |= PF_SHOW_SHADOW;
    draw_field();
    next_frame();
    // The packets' bodies (their words after the link header) of buffer 0.
    auto bodies = [](const FieldTemplates &t) {
        std::vector<uint32_t> out;
        for (const PieceModel *m : {&t.active, &t.next, &t.ghost}) {
            // Copies the words from the first to the last named member, so the members between
            // them must lie without gaps. The link word before them is left out, as it belongs to
            // the ordering table.
            for (const TexturedQuadItem &i : m->faces) out.insert(out.end(), &i.packet[0].code, &i.packet[0].uv3 + 1);
            for (const FlatQuadItem &i : m->sides) out.insert(out.end(), &i.packet[0].code, &i.packet[0].xy3 + 1);
        }
        for (const TexturedQuadItem &i : t.faces.items) out.insert(out.end(), &i.packet[0].code, &i.packet[0].uv3 + 1);
        for (const FlatQuadItem &i : t.sides.items) out.insert(out.end(), &i.packet[0].code, &i.packet[0].xy3 + 1);
        for (const LineRecord &l : t.lines[0]) out.insert(out.end(), &l.code, &l.xy1 + 1);
        return out;
    };
    std::vector<uint32_t> before = bodies(FieldPackets[0]);
    // Moves the piece three rows down, as y has 16 fraction bits. With the new cell below, faces
    // and outlines all differ, so a write to the wrong buffer would show.
    p.y -= 3 << 16;
    p.field.cell[7][8] = KIND_Z;
    draw_field();
    EXPECT_EQ(bodies(FieldPackets[0]), before);
}
