// Every kind stepped frame by frame: lifetimes and freezing, the random
// numbers each takes and in which order, colours and places of what it draws.
#include "game/effects/effect_draw.h"
#include "game/effects/effect_kinds.h"
#include "game/present/fonts.h"
#include "quon/kernel/rand.h"
#include "quon/libgte/gte.h"
#include "tests/effects/effect_fixture.h"

#include <cmath>

// Colour words hold red in the lowest byte, then green, then blue. The top byte is the packet's
// command code, which rgb_of drops.
static int red_of(uint32_t word)
{
    return word & 0xFF;
}
static int blue_of(uint32_t word)
{
    return (word >> 16) & 0xFF;
}
static uint32_t rgb_of(uint32_t word)
{
    return word & 0xFFFFFF;
}

// The cast to int16_t restores the sign, so points left of or above the screen come out negative.
static int xy_x(uint32_t xy)
{
    return int16_t(xy & 0xFFFF);
}
static int xy_y(uint32_t xy)
{
    return int16_t(xy >> 16);
}

// Steps of the program's generator between two seeds.
static int rand_steps(uint32_t from, uint32_t to)
{
    // Replays the generator from one seed until it reaches the other, so equal seeds give 0. After
    // 100000 steps it gives up with -1, a count that no table row expects.
    for (int n = 0; n < 100000; n++) {
        if (from == to) return n;
        from = from * 1103515245u + 12345u;
    }
    return -1;
}

struct Lifetime {
    const char *name;
    uint8_t kind;
    // Set before the first frame. For the star it is the whole lifetime, while the square ends
    // before its 55 have run out.
    int16_t val_a;
    int run_frames;   // from the first run frame to the one that ends it
    bool held_by_0x1; // freezing with GameFlags 0x1 stops it
    bool held_by_0x2;
};

class Lifetimes : public EffectTest {
  protected:
    // The position 5,10 is a field cell. The ring replaces it with screen coordinates in its first
    // frame.
    EffectObject *spawn_row(const Lifetime &row)
    {
        PlayerRecords[0].lines = 12;
        EffectObject *o = spawn(row.kind, 3, &PlayerRecords[0]);
        o->val_a = row.val_a;
        o->pos_x = 5;
        o->pos_y = 10;
        return o;
    }
    // Run frames until the object ends, or -1; whether its last frame drew.
    int run_until_end(EffectObject *o, int limit, bool *drew)
    {
        // The frame that starts the object is not counted, so the result is the number of frames
        // run after it, including the one that ends it.
        frame();
        for (int n = 1; n <= limit; n++) {
            // Banner and number draw through the text layers, whose glyphs lie outside the
            // object's slot, so glyph counts are taken as drawing too. The value left in drew is
            // that of the last frame run.
            std::vector<LinkedPacket> linked = frame();
            *drew = linked_from(linked, o) > 0 || big_glyphs > 0 || menu_glyphs > 0;
            if (o->state == EFFECT_ENDING) return n;
        }
        return -1;
    }
};

TEST_F(Lifetimes, EachKindLivesItsFramesAndStandsStillOnlyUnderItsOwnFreezeTest)
{
    // The totals include opening and closing frames: fireworks 1 + 60 + 1 = 62, the number 40 + 1
    // = 41. The freeze columns show that the ring ignores both flags and that four kinds stop for
    // 0x2 alone.
    static const Lifetime k_rows[] = {
        {"ring", EFFECT_ITEM_RING, 0, 24, false, false},
        {"star", EFFECT_ITEM_STAR, 65, 65, false, true},
        {"square, 44 frames although its timer says 55", EFFECT_ITEM_SQUARE, 55, 44, false, true},
        {"fireworks: lighting, 60 timer frames, closing", EFFECT_FIREWORKS, 0, 62, false, true},
        {"bravo: fireworks, then 200 frames", EFFECT_BRAVO, 0, 201, false, true},
        {"grade flash: 4 + 5 + 41 frames of pulses", EFFECT_GRADE_FLASH, 0, 53, true, true},
        {"number: 40 shown, the last 20 darkening", EFFECT_NUMBER_POPUP, 2, 41, true, true},
    };
    for (const Lifetime &row : k_rows)
        for (uint32_t flags : {0u, 1u, 2u}) {
            SCOPED_TRACE(std::string(row.name) + ", flags " + std::to_string(flags));
            clear_effect_pool();
            set_flags(flags);
            EffectObject *o = spawn_row(row);
            bool held = (flags == 1 && row.held_by_0x1) || (flags == 2 && row.held_by_0x2), drew = false;
            // The limit of 300 is well past the longest life, 201, so -1 can only mean that the
            // object was held.
            EXPECT_EQ(run_until_end(o, 300, &drew), held ? -1 : row.run_frames);
            if (held) {
                // Holding an object stops its timer but not its drawing.
                EXPECT_TRUE(drew);
            }
        }
}

TEST_F(EffectTest, SparksGatherPastTheirTimerUntilTheLastHasArrivedFrozenOrNot)
{
    int lengths[2];
    for (int run = 0; run < 2; run++) {
        clear_effect_pool();
        // Both runs start from the same seed, so their sparks are alike and the two lengths can be
        // compared exactly. The only difference left is the second run's freeze flags.
        Quon_RandSeedSet(99);
        set_flags(run ? 0x3 : 0);
        EffectObject *o = spawn(EFFECT_ITEM_GATHER, 1);
        o->val_a = 45;
        frame();
        int n = 0;
        while (o->state != EFFECT_ENDING && n < 400) {
            frame();
            n++;
        }
        lengths[run] = n;
        // The object may end only when each spark is back in state 0, which is why it outlasts its
        // timer of 45.
        for (const GatherParticle &p : o->work.gather.particle) EXPECT_EQ(p.state, 0);
    }
    EXPECT_GT(lengths[0], 45);
    EXPECT_LT(lengths[0], 400);
    EXPECT_EQ(lengths[1], lengths[0]);
}

// Each buffer's quad holds its own brightness, so a spark brightens one step in two frames.
TEST_F(EffectTest, ASparksBrightnessStepsOnlyInTheFramesOfItsBuffer)
{
    EffectObject *o = spawn(EFFECT_ITEM_GATHER, 1);
    o->val_a = 45;
    frame();
    frame(); // the sparks appear, black and not drawn
    const ItemGatherWork &w = o->work.gather;
    ASSERT_EQ(w.particle[0].state, 1);
    // Colours come in pairs because two frames, one for each buffer, show the same step. Red goes
    // 96, 144, 168: each rise is half the one before, 48 and then 24.
    static const uint32_t k_colours[] = {rgb_word(96, 24, 1),  rgb_word(96, 24, 1),  rgb_word(144, 36, 2),
                                         rgb_word(144, 36, 2), rgb_word(168, 42, 2), rgb_word(168, 42, 2)};
    for (uint32_t want : k_colours) {
        // The buffer number has to be read before frame(), which switches to the other buffer
        // before it returns.
        int b = effect_buffer();
        std::vector<LinkedPacket> linked = frame();
        ASSERT_EQ(w.particle[0].state, 1);
        EXPECT_EQ(rgb_of(w.quad[b][0].code), want) << "buffer " << b;
        bool drawn = false;
        // Matching by address shows that the quad of this very buffer was linked, not merely some
        // packet of the object.
        for (const LinkedPacket &p : linked) drawn |= p.packet == reinterpret_cast<const uint8_t *>(&w.quad[b][0]);
        EXPECT_TRUE(drawn);
    }
}

TEST_F(EffectTest, ABurstKeepsItsSlotAfterItsParticlesAreSpent)
{
    EffectObject *o = spawn(EFFECT_BURST);
    std::vector<LinkedPacket> linked;
    // 400 frames leave every line and spark in state 2, spent. The object goes on running and
    // links a single mode packet, so it does not give back its slot by itself.
    for (int i = 0; i < 400; i++) linked = frame();
    EXPECT_EQ(o->live, 1);
    EXPECT_EQ(o->state, EFFECT_RUNNING);
    for (const BurstParticle &l : o->work.burst.line) EXPECT_EQ(l.state, 2);
    for (const BurstParticle &s : o->work.burst.spark) EXPECT_EQ(s.state, 2);
    ASSERT_EQ(linked_from(linked, o), 1);
    EXPECT_EQ(linked[0].code(), 0xE1);
}

struct RandUse {
    const char *name;
    uint8_t kind;
    // Numbers taken in the object's first frame, counted as generator steps between the seeds
    // before and after it.
    int in_start;
    int in_next_two; // the first two run frames; a burst moves in buffer 0's only
};

TEST_F(EffectTest, EachKindTakesItsRandomNumbersInItsOwnFrames)
{
    // The order matters as well as the totals, since all objects draw on one generator: a number
    // taken a frame early would change what the others get. The burst's 2 * (27 + 8) = 70 fall in
    // just one of its two counted frames.
    static const RandUse k_rows[] = {
        {"block", EFFECT_BLOCK_BREAK, 1, 0},   {"ring", EFFECT_ITEM_RING, 0, 0},
        {"gather", EFFECT_ITEM_GATHER, 0, 32}, {"burst", EFFECT_BURST, 0, 2 * (27 + 8)},
        {"star", EFFECT_ITEM_STAR, 32, 0},     {"square", EFFECT_ITEM_SQUARE, 0, 0},
        {"fireworks", EFFECT_FIREWORKS, 2, 1}, {"grade flash", EFFECT_GRADE_FLASH, 0, 0},
    };
    for (const RandUse &row : k_rows) {
        SCOPED_TRACE(row.name);
        clear_effect_pool();
        // Each row runs three frames, an odd number, so without this the rows would start on
        // alternating buffers.
        if (current_display_index) next_frame();
        EffectObject *o = spawn(row.kind, 0, &PlayerRecords[0]);
        o->val_a = 45;
        uint32_t seed = Quon_RandSeedGet();
        frame();
        EXPECT_EQ(rand_steps(seed, Quon_RandSeedGet()), row.in_start);
        seed = Quon_RandSeedGet();
        frame();
        frame();
        EXPECT_EQ(rand_steps(seed, Quon_RandSeedGet()), row.in_next_two);
    }
}

class Determinism : public EffectTest {
  protected:
    // The words of every packet the objects linked in a run of frames.
    static std::vector<uint32_t> run_mix(uint32_t seed)
    {
        // Clearing the pool and setting the seed puts both the slots and the random numbers back
        // to the same start for each run.
        clear_effect_pool();
        Quon_RandSeedSet(seed);
        for (uint8_t kind :
             {EFFECT_BLOCK_BREAK, EFFECT_ITEM_GATHER, EFFECT_BURST, EFFECT_ITEM_STAR, EFFECT_FIREWORKS}) {
            EffectObject *o = spawn(kind, 0, &PlayerRecords[1]);
            o->val_a = 45;
            o->val_b = 4;
            o->val_c = 3;
            o->pos_x = 100;
            o->pos_y = 90;
        }
        std::vector<uint32_t> words;
        // The steps are called directly instead of through frame(), which would advance
        // frame_count. Fireworks look at that counter, so a second run starting at 41 instead of 1
        // would shift their trails at other times. The 40 frames are an even number, so the next
        // run also starts on the same buffer.
        for (int f = 0; f < 40; f++) {
            run_objects();
            for (const LinkedPacket &p : walk_ot(current_display_buffer)) {
                // The list position is recorded with the words, so a change in drawing order
                // counts as a difference too.
                words.push_back(uint32_t(p.entry));
                const PacketHeader *head = reinterpret_cast<const PacketHeader *>(p.packet);
                // For a slotted packet twice the header's length is read, otherwise the length
                // itself.
                size_t n = PacketIsSlotted(p.code()) ? 2 * head->length : head->length;
                words.insert(words.end(), p.words(), p.words() + n);
            }
            next_frame();
        }
        return words;
    }
};

TEST_F(Determinism, OneSeedGivesTheSameParticlesTwice)
{
    std::vector<uint32_t> first = run_mix(4242), second = run_mix(4242), other = run_mix(4243);
    // Two empty lists would also be equal, so the run must first prove that it drew something. The
    // other seed then shows that the numbers really reach the packets.
    EXPECT_GT(first.size(), 1000u);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
}

// Runs only the starting step and does not switch buffers, so the caller sees the values as first
// set. A test that goes on with frame() has to call next_frame() first.
static EffectObject *started_block(int row, int column, int code, int big = 0)
{
    EffectObject *o = alloc_object();
    o->kind = EFFECT_BLOCK_BREAK;
    o->param = uint8_t(big);
    o->val_a = int16_t(row);
    o->val_b = int16_t(column);
    o->val_c = int16_t(code);
    o->owner = &PlayerRecords[0];
    o->live = 1;
    run_objects();
    return o;
}

TEST_F(EffectTest, ABreakingCellFliesSidewaysAwayFromTheMiddleColumn)
{
    struct Case {
        int column, sign;
    };
    // Column 5 must come before column 1: its speed is kept in previous, and the outer column has
    // to be faster. Both speeds are negative, hence the changed signs in that comparison.
    const Case cases[] = {{6, 0}, {5, -1}, {1, -1}, {7, 1}, {10, 1}};
    int previous = 0;
    for (const Case &c : cases) {
        clear_effect_pool();
        const BlockBreakWork &w = started_block(3, c.column, 2)->work.block;
        EXPECT_EQ((w.vx > 0) - (w.vx < 0), c.sign) << "column " << c.column;
        if (c.column == 6) {
            EXPECT_EQ(w.vz, 163840);
        }
        if (c.column == 1) {
            EXPECT_GT(-w.vx, -previous);
        }
        if (c.column == 5) previous = w.vx;
        // The start takes a random number, so the upward speed is held to a range, from 272384 up
        // to but not including 276992.
        EXPECT_GE(w.vy, 19 * 14336);
        EXPECT_LT(w.vy, 19 * 14336 + 4608);
        // Cells are 14 wide and positions have 16 fraction bits. The middle of column 5 is at 14 *
        // 5 - 77 = -7, and that of row 3 at 14 * 3 + 7 = 49.
        EXPECT_EQ(w.x, (14 * c.column - 77) << 16);
        EXPECT_EQ(w.y, (14 * 3 + 7) << 16);
    }
}

TEST_F(EffectTest, ABreakingCellIsACubeShadedFromItsColour)
{
    // Red cells: base (255, 64, 64); the faces take 1, 0.75, 0.85, 0.30, 0.40 and 0.60 of it.
    const BlockBreakWork &w = started_block(3, 4, KIND_I)->work.block;
    // Each part is rounded down: 0.75 of 255 is 191.25 and gives 191, 0.85 of 64 is 54.4 and gives
    // 54.
    const uint32_t want[6] = {rgb_word(255, 64, 64), rgb_word(191, 48, 48), rgb_word(216, 54, 54),
                              rgb_word(76, 19, 19),  rgb_word(102, 25, 25), rgb_word(153, 38, 38)};
    EXPECT_EQ(w.cube.head.count, 6);
    EXPECT_EQ(w.cube.head.code, MODEL_FLAT_QUAD);
    EXPECT_EQ(w.cube.end.code, MODEL_END);
    for (int f = 0; f < 6; f++)
        for (int b = 0; b < 2; b++) {
            EXPECT_EQ(rgb_of(w.cube.items[f].packet[b].code), want[f]) << "face " << f;
            EXPECT_EQ(w.cube.items[f].packet[b].code >> 24, 0x28u);
        }
    // Half a cell is 7, so this corner lies on the cell's edge, with a depth of 5. The big form
    // below doubles both, to 14 and 10.
    const ShortVector &front = w.cube.items[0].vertex[0];
    EXPECT_EQ(front.x, -7);
    EXPECT_EQ(front.y, 7);
    EXPECT_EQ(front.z, 5);
    // The references w and front lead into the pool, so they must not be used once it is cleared
    // and a new block is started.
    clear_effect_pool();
    const ShortVector &big = started_block(3, 4, KIND_I, 1)->work.block.cube.items[1].vertex[0];
    EXPECT_EQ(big.x, 14);
    EXPECT_EQ(big.z, -10);
}

TEST_F(EffectTest, ABreakingCellEndsBelowTheFieldAndFrozenOnlySpins)
{
    EffectObject *o = started_block(1, 3, KIND_T);
    // started_block() has already filled the current buffer without switching, so the switch is
    // made here before the first frame().
    next_frame();
    set_flags(0x1);
    int32_t y = o->work.block.y;
    // Under the freeze the block is still drawn in each frame, but its height must not change.
    for (int i = 0; i < 5; i++) EXPECT_GT(linked_from(frame(), o), 0);
    EXPECT_EQ(o->work.block.y, y);
    EXPECT_EQ(o->work.block.spin, 0);
    set_flags(0);
    int drawn = 0;
    while (o->state == EFFECT_RUNNING && drawn < 200) {
        // The height is taken before the step, because the object ends on the height it had when
        // the frame began. At -84 or lower it ends and links nothing in that frame.
        int32_t before = o->work.block.y;
        std::vector<LinkedPacket> linked = frame();
        if (o->state == EFFECT_RUNNING) {
            drawn++;
            EXPECT_GT(linked_from(linked, o), 0);
        } else {
            EXPECT_LE(before >> 16, -84);
            EXPECT_EQ(linked_from(linked, o), 0);
        }
    }
    EXPECT_EQ(o->state, EFFECT_ENDING);
    EXPECT_GT(drawn, 5);
}

TEST_F(EffectTest, ARingTakesItsItemsColourAndAnIdPastTheTableDrawsBlack)
{
    struct Case {
        int id;
        uint32_t colour;
    };
    // With red in the low byte, 0x0000C0 is red, 0x00C000 green and 0xC00000 blue. Ids 0 and 20
    // and above give black, so 19 is the last one with a colour. The ids chosen lie on both sides
    // of each change of colour.
    const Case cases[] = {{0, 0},         {1, 0x0000C0},  {3, 0x0000C0},  {4, 0xC00000},  {8, 0xC00000},
                          {9, 0x0000C0},  {14, 0x0000C0}, {15, 0x00C000}, {16, 0x0000C0}, {17, 0x00C000},
                          {19, 0x0000C0}, {20, 0},        {255, 0}};
    for (const Case &c : cases) {
        clear_effect_pool();
        EffectObject *o = spawn(EFFECT_ITEM_RING, uint8_t(c.id), &PlayerRecords[0]);
        o->pos_x = 5;
        o->pos_y = 10;
        frame();
        // The first corner is the ring's black side and the other two carry the item's colour.
        // Only the first holds the command code in its top byte, so only there is it masked off.
        const GouraudTriangleRecord &t = o->work.ring.segment[1][7];
        EXPECT_EQ(rgb_of(t.c0), 0u) << "id " << c.id;
        EXPECT_EQ(t.c1, c.colour) << "id " << c.id;
        EXPECT_EQ(t.c2, c.colour) << "id " << c.id;
    }
}

TEST_F(EffectTest, ARingGrowsTwelvePixelsAFrameAndFadesOnEachBuffer)
{
    EffectObject *o = spawn(EFFECT_ITEM_RING, 4, &PlayerRecords[0]);
    o->pos_x = 5;
    o->pos_y = 10;
    frame();
    int16_t cx, cy;
    // The cell 5,10 has its centre at field point -7,147. The ring projects it once in its first
    // frame and keeps the screen position in pos_x and pos_y.
    project_field_point(&PlayerRecords[0], 14 * 5 - 77, 14 * 10 + 7, 5, &cx, &cy);
    EXPECT_EQ(o->pos_x, cx);
    EXPECT_EQ(o->pos_y, cy);
    // Each buffer fades its own colours by an eighth: 192 gives 168, and 168 gives 147. A value
    // therefore appears twice, once in each buffer, while the radius below grows in every frame:
    // 2, 14, 26, 38.
    const int blue[4] = {168, 168, 147, 147};
    for (int n = 0; n < 4; n++) {
        int b = current_display_index;
        std::vector<LinkedPacket> linked = frame();
        const GouraudTriangleRecord &t = o->work.ring.segment[b][0];
        EXPECT_EQ(linked_from(linked, o), 33);
        EXPECT_EQ(xy_x(t.xy1), cx);
        EXPECT_EQ(xy_y(t.xy1), cy + 2 + 12 * n);
        EXPECT_EQ(blue_of(t.c1), blue[n]);
        EXPECT_EQ(t.c0 >> 24, 0x32u);
    }
}

TEST_F(EffectTest, ABurstMovesInBufferZerosFramesAndBufferOneRepeatsThem)
{
    // Starting on buffer 0 and running two frames brings the loop back to buffer 0, the only one
    // whose frames move the particles.
    if (current_display_index) next_frame();
    EffectObject *o = spawn(EFFECT_BURST);
    frame();
    frame();
    BurstWork &w = o->work.burst;
    std::vector<int> blue;
    for (int n = 0; n < 10; n++) {
        ASSERT_EQ(current_display_index, 0);
        frame();
        blue.push_back(w.line[0].b);
        std::vector<LinkedPacket> linked = frame();
        for (int i = 0; i < BURST_LINES; i++) {
            if (w.line[i].state != 1) continue;
            // Buffer 1 must show exactly what buffer 0 showed. If it moved the particles as well,
            // the two buffers would show different positions.
            EXPECT_EQ(w.line_packet[1][i].xy0, w.line_packet[0][i].xy0);
            EXPECT_EQ(w.line_packet[1][i].c1, w.line_packet[0][i].c1);
        }
        EXPECT_GT(linked_from(linked, o), 1);
    }
    // Each step keeps three quarters, rounded down: 16, 12, 9, then 6.75 gives 6, 4.5 gives 4, and
    // so on until 0.
    EXPECT_EQ(blue, (std::vector<int>{16, 12, 9, 6, 4, 3, 2, 1, 0, 0}));
}

TEST_F(EffectTest, ABurstsTrailColoursRoundDownTowardsTheirEnd)
{
    if (current_display_index) next_frame();
    EffectObject *o = spawn(EFFECT_BURST);
    // Four frames end just before a frame of buffer 0, so the values set by hand below go through
    // exactly one step.
    for (int n = 0; n < 4; n++) frame();
    BurstParticle &l = o->work.burst.line[0];
    l.r = 101;
    l.g = 11;
    l.speed = 1 << 20;
    frame();
    EXPECT_EQ(l.r, 100);
    EXPECT_EQ(l.g, 10);
    // The speed loses a thirty-second in a step: 2 to the 20th over 32 is 2 to the 15th.
    EXPECT_EQ(l.speed, (1 << 20) - (1 << 15));
}

TEST_F(EffectTest, AStarsCentreFadesInItsLastFramesUnlessFrozen)
{
    EffectObject *o = spawn(EFFECT_ITEM_STAR, 1);
    o->val_a = 65;
    frame();
    for (int n = 0; n < 45; n++) frame();
    ItemStarWork &w = o->work.star;
    // After 45 of its 65 frames the star has 20 left and its centre still has full colour. The
    // fade starts with the next frames, and val_b goes from 40 to 38 in two of them.
    EXPECT_EQ(o->val_a, 20);
    EXPECT_EQ(o->val_b, 40);
    for (auto &buffer : w.segment) EXPECT_EQ(rgb_of(buffer[0].c0), rgb_word(192, 32, 32));
    frame();
    frame();
    EXPECT_EQ(o->val_b, 38);
    set_flags(0x2);
    // Two colours are kept because each buffer fades separately. Four frozen frames would show a
    // change in either of them.
    uint32_t held[2] = {w.segment[0][0].c0, w.segment[1][0].c0};
    for (int n = 0; n < 4; n++) frame();
    EXPECT_EQ(w.segment[0][0].c0, held[0]);
    EXPECT_EQ(w.segment[1][0].c0, held[1]);
    EXPECT_EQ(o->val_b, 38);
    EXPECT_EQ(o->val_a, 18);
    set_flags(0);
    frame();
    // frame() has switched buffers by now, so index ^ 1 is the one just drawn. It must be exactly
    // one fade step on from the held colour, with nothing caught up from the freeze.
    EXPECT_EQ(rgb_of(w.segment[current_display_index ^ 1][0].c0), rgb_of(fade_eighth(held[current_display_index ^ 1])));
}

TEST_F(EffectTest, TheSquaresLastFrameIsFarOutAndNearlyDark)
{
    EffectObject *o = spawn(EFFECT_ITEM_SQUARE, 0);
    o->val_a = 55;
    frame();
    const TexturedQuadPacket *last = nullptr;
    while (o->state == EFFECT_RUNNING) {
        // Taken before frame() switches the index, so when the loop ends it points at the quad of
        // the frame that ended the object.
        last = &o->work.square.quad[current_display_index];
        frame();
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(rgb_of(last->code), grey_word(2));
    const ItemSquareWork &w = o->work.square;
    for (uint32_t xy : {last->xy0, last->xy1, last->xy2, last->xy3}) {
        // The square turns as it grows, so its corners are checked by their distance from the
        // centre, whatever the angle. The margin of 1.5 allows for rounding to whole pixels.
        double d = std::hypot(xy_x(xy) - w.tx, xy_y(xy) - w.ty);
        EXPECT_NEAR(d, 65, 1.5);
    }
    EXPECT_EQ(last->uv0_clut >> 16, SQUARE_CLUT);
    EXPECT_EQ((last->uv1_page >> 16) & 0xFFFF, EFFECT_IMAGE_PAGE);
}

TEST_F(EffectTest, FireworksTintTheirFlashByTheirParameterUnlessFrozen)
{
    struct Case {
        int param;
        uint32_t flags;
        uint32_t centre;
    };
    // Bits 0, 1 and 2 of the parameter add 32 to red, green and blue. 1 gives 91, 59, 59, and 6
    // gives 59, 91, 91. Frozen, the centre stays at 60 and even parameter 7 adds nothing.
    const Case cases[] = {{7, 0, rgb_word(91, 91, 91)},
                          {1, 0, rgb_word(91, 59, 59)},
                          {6, 0, rgb_word(59, 91, 91)},
                          {0, 0, rgb_word(59, 59, 59)},
                          {7, 0x2, rgb_word(60, 60, 60)}};
    for (const Case &c : cases) {
        clear_effect_pool();
        set_flags(0);
        EffectObject *o = spawn(EFFECT_FIREWORKS);
        o->pos_x = 160;
        o->pos_y = 120;
        frame();
        // The first frame picks a random tint of its own, so the wanted one can only be set after
        // it.
        o->param = uint8_t(c.param);
        frame();
        set_flags(c.flags);
        int b = current_display_index;
        frame();
        EXPECT_EQ(rgb_of(o->work.fireworks.flash[b][3].c0), c.centre) << "param " << c.param;
    }
}

TEST_F(EffectTest, FireworksTakeTintSoundAndColoursInThatOrder)
{
    for (uint32_t seed : {1u, 2u, 3u, 77u, 1000u}) {
        clear_effect_pool();
        sounds.clear();
        Quon_RandSeedSet(seed);
        EffectObject *o = spawn(EFFECT_FIREWORKS);
        o->val_d = 204;
        frame();
        frame();
        int r[3];
        // Follows the program's generator beside it: each number is bits 16 to 30 of the new seed.
        // Taking the three in another order would give the wrong tint, sound or colours.
        for (int &v : r) {
            seed = seed * 1103515245u + 12345u;
            v = int(seed >> 16) & 0x7FFF;
        }
        EXPECT_EQ(o->param, r[0] & 7);
        ASSERT_EQ(sounds.size(), 1u);
        // Of the eight values of the three bits, 0 to 3 choose sound 34, 4 and 5 choose 11, and 6
        // and 7 choose 9.
        EXPECT_EQ(sounds[0].effect, (r[1] & 7) < 4 ? 34 : (r[1] & 7) < 6 ? 11 : 9);
        EXPECT_EQ(sounds[0].voice, -1);
        static const uint32_t k_tips[4] = {rgb_word(144, 72, 48), rgb_word(72, 144, 48), rgb_word(48, 72, 144),
                                           rgb_word(144, 72, 48)};
        for (auto &buffer : o->work.fireworks.line) EXPECT_EQ(rgb_of(buffer[0].c0), k_tips[r[2] & 3]);
        // The product is divided, not the step multiplied, so the rounding does not add up: ray 3
        // is 1228 on, not 3 * 409 = 1227. The start of 204 is about half a step.
        for (int k = 0; k < FIREWORK_RAYS; k++) EXPECT_EQ(o->work.fireworks.ray[k].angle, 204 + k * 4096 / 10);
    }
}

TEST_F(EffectTest, FireworksTrailsMoveUpOnlyEverySixthFrame)
{
    EffectObject *o = spawn(EFFECT_FIREWORKS);
    o->pos_x = 160;
    o->pos_y = 120;
    frame();
    frame();
    FireworkRay &r = o->work.fireworks.ray[2];
    for (int n = 0; n < 12; n++) {
        int32_t tip = r.x[0], second = r.x[1];
        // frame_count is read before frame() because that adds one to it after the objects have
        // run. It is 3 on entering the loop, so the trail moves up at n = 3 and n = 9.
        bool shifts = frame_count % 6 == 0;
        frame();
        EXPECT_EQ(r.x[1], shifts ? tip : second) << "frame " << n;
    }
    EXPECT_NE(r.x[0], r.x[3]);
}

TEST_F(EffectTest, APairOfFireworksGoesOverTheMiddleOrThePlayersSide)
{
    struct Case {
        uint32_t flags;
        int player, x;
    };
    // Without flags both players get the middle, 160. Either 0x100 or 0x8 alone moves the pair to
    // the player's side, 60 or 260.
    const Case cases[] = {{0, 0, 160}, {0, 1, 160}, {0x100, 0, 60}, {0x100, 1, 260}, {0x8, 1, 260}, {0x8, 0, 60}};
    for (const Case &c : cases) {
        clear_effect_pool();
        set_flags(c.flags);
        spawn_fireworks_pair(c.player);
        for (int i = 0; i < 2; i++) {
            const EffectObject &o = Effects.slot[i];
            EXPECT_EQ(o.live, 1);
            EXPECT_EQ(o.kind, EFFECT_FIREWORKS);
            EXPECT_EQ(o.pos_x, c.x);
            EXPECT_EQ(o.pos_y, 120);
            EXPECT_EQ(o.val_d, i ? 204 : 0);
        }
    }
    clear_effect_pool();
    // Fills the pool until one slot is free. The first of the pair takes it, and the second finds
    // none and must be left out without harm.
    while (alloc_object() && free_slots() > 1) {}
    spawn_fireworks_pair(0);
    EXPECT_EQ(free_slots(), 0);
}

TEST_F(EffectTest, AGradeMarkShowsItsIconAndLightsOneGlowWithoutAnOwner)
{
    struct Case {
        int param, u, v;
        uint16_t clut;
    };
    // Icons are 28 wide and 26 high, nine to a row: 8 lies at 8 * 28 = 224, and 9 starts the
    // second row. From 18 on one image is shared and only the colour row differs, 487 for 18 and
    // 489 for 20.
    const Case cases[] = {{0, 0, 0, font_clut_row(0, 0)},        {8, 224, 0, font_clut_row(0, 8)},
                          {9, 0, 26, MakeClutWord(192, 487)},    {17, 224, 26, MakeClutWord(192, 495)},
                          {18, 190, 65, MakeClutWord(192, 487)}, {20, 190, 65, MakeClutWord(192, 489)}};
    for (const Case &c : cases) {
        clear_effect_pool();
        set_flags(0x400);
        EffectObject *o = spawn(EFFECT_GRADE_MARK, uint8_t(c.param), &PlayerRecords[1]);
        o->val_d = 0x400;
        o->pos_x = 247;
        o->pos_y = 170;
        frame();
        // run_objects() is used instead of frame() because the list of the current buffer is
        // searched afterwards, and frame() would already have switched.
        run_objects();
        std::vector<LinkedPacket> linked = entry_packets(current_display_buffer, 5);
        ASSERT_EQ(linked.size(), 2u);
        EXPECT_EQ(linked[0].code(), 0xE1);
        EXPECT_EQ(linked[1].code(), 0x65);
        const uint32_t *s = linked[1].words();
        EXPECT_EQ(s[1], screen_xy(247, 170));
        EXPECT_EQ(s[2], texel_word(c.u, c.v, c.clut)) << "icon " << c.param;
        EXPECT_EQ(s[3], 28u | 26u << 16);
        const EffectObject &glow = Effects.slot[1];
        EXPECT_EQ(glow.kind, EFFECT_GRADE_FLASH);
        EXPECT_EQ(glow.param, c.param);
        EXPECT_EQ(glow.val_a, 247);
        EXPECT_EQ(glow.val_b, 160);
        // The mark has an owner but hands none to its glow, so the flash has to work with a null
        // owner.
        EXPECT_EQ(glow.owner, nullptr);
        next_frame();
    }
    next_frame();
    frame();
    // After further frames only the mark and its one glow take up slots, so the glow is not
    // started anew each frame.
    EXPECT_EQ(free_slots(), EFFECT_POOL_SIZE - 2);
    // The mark goes on under 0x400, the value also given in its val_d, and ends in the frame after
    // 0x200 takes its place.
    set_flags(0x200);
    frame();
    EXPECT_EQ(Effects.slot[0].state, EFFECT_ENDING);
}

TEST_F(EffectTest, AGradeFlashPulsesTwiceQuicklyAndOnceSlowlyWithOrWithoutAnOwner)
{
    // Two quick pulses fall by 20 a frame and the slow one by 2. With the 12 levels here, the 39
    // from 78 down to 2 and the last two, that makes the 53 frames of the lifetime table.
    std::vector<int> want = {80, 80, 60, 40, 20, 0, 80, 60, 40, 20, 0, 80};
    for (int level = 78; level > 0; level -= 2) want.push_back(level);
    // The pulse's end, then the closing frame, which writes nothing: its buffer keeps 2.
    want.push_back(0);
    want.push_back(2);
    for (PlayerRecord *owner : {static_cast<PlayerRecord *>(nullptr), &PlayerRecords[0]}) {
        clear_effect_pool();
        EffectObject *o = spawn(EFFECT_GRADE_FLASH, 4, owner);
        o->val_a = 83;
        o->val_b = 12;
        frame();
        std::vector<int> seen;
        while (o->state == EFFECT_RUNNING) {
            int b = current_display_index;
            std::vector<LinkedPacket> linked = frame();
            const TexturedQuadPacket &q = o->work.flash.quad[b];
            seen.push_back(red_of(q.code));
            ASSERT_EQ(linked_from(linked, o), 1);
            EXPECT_EQ(linked[0].entry, 2);
            EXPECT_EQ(q.code >> 24, 0x2Eu);
        }
        EXPECT_EQ(seen, want);
        const TexturedQuadPacket &q = o->work.flash.quad[0];
        // The quad's corners are fixed offsets from val_a and val_b: 83 - 5 = 78 and 12 + 5 = 17,
        // with a size of 37 by 35.
        EXPECT_EQ(q.xy0, screen_xy(78, 17));
        EXPECT_EQ(q.xy3, screen_xy(115, 52));
        EXPECT_EQ(q.uv1_page, texel_word(36, 150, font_tpage(1)));
    }
}

TEST_F(EffectTest, TheAllClearBannerBlinksOverItsSideAndHoldsWhileFrozen)
{
    struct Case {
        uint32_t flags;
        int player, x, fireworks_x;
    };
    const Case cases[] = {{0, 0, 124, 160}, {0x100, 0, 24, 60}, {0x100, 1, 224, 260}};
    // The colour table changes after every second frame, so each of the two buffers shows a colour
    // once before it changes.
    const uint16_t blink[4] = {text_palette[16 + 8], text_palette[16 + 8], text_palette[16 + 15],
                               text_palette[16 + 15]};
    for (const Case &c : cases) {
        clear_effect_pool();
        set_flags(c.flags);
        EffectObject *o = spawn(EFFECT_BRAVO, 1, &PlayerRecords[c.player]);
        frame();
        frame();
        EXPECT_EQ(Effects.slot[1].kind, EFFECT_FIREWORKS);
        EXPECT_EQ(Effects.slot[1].pos_x, c.fireworks_x);
        for (int n = 0; n < 4; n++) {
            int b = current_display_index;
            frame();
            // Nine glyphs in two lines: the second begins at glyph 7, 24 to the right and 20 down.
            // The banner starts 36 left of the fireworks' centre, as 160 - 36 = 124.
            EXPECT_EQ(big_glyphs, 7 + 2);
            EXPECT_EQ(Text.big[b][0].xy, screen_xy(c.x, 116));
            EXPECT_EQ(Text.big[b][7].xy, screen_xy(c.x + 24, 136));
            EXPECT_EQ(Text.big[b][0].uv_clut >> 16, blink[n]) << "frame " << n;
        }
        // The count starts at 200 after the fireworks have been lit, and four frames bring it to
        // 196.
        EXPECT_EQ(o->val_a, 196);
    }
    // The banner of the last case is still in slot 0. The freeze must keep its count at 196 for 50
    // frames while its text goes on being drawn.
    set_flags(0x2);
    for (int n = 0; n < 50; n++) {
        frame();
        EXPECT_EQ(big_glyphs, 9);
    }
    EXPECT_EQ(Effects.slot[0].val_a, 196);
}

TEST_F(EffectTest, ANumberShowsFortyFramesAndIsCoveredForItsLastTwenty)
{
    PlayerRecords[0].lines = 12;
    PlayerRecords[0].combo = 3;
    EffectObject *o = spawn(EFFECT_NUMBER_POPUP, 0, &PlayerRecords[0]);
    o->val_a = 2;
    frame();
    const NumberPopupWork &w = o->work.popup;
    int covered_from = -1;
    for (int n = 1; o->state == EFFECT_RUNNING; n++) {
        int b = current_display_index;
        frame();
        EXPECT_EQ(menu_glyphs, 4);
        EXPECT_EQ(Text.menu[b][0].xy, screen_xy(144, 185));
        // A quad not yet written has a zero corner, so the first nonzero one marks the frame in
        // which the cover begins. That is frame 21, since 20 of the 40 come before it.
        if (covered_from < 0 && w.quad[b].xy3) covered_from = n;
    }
    EXPECT_EQ(covered_from, 21);
    EXPECT_EQ(w.quad[0].xy0, screen_xy(144, 185));
    // The cover spans 32 by 8 pixels from the first glyph's position and has reached full
    // darkness, 255, by the end.
    EXPECT_EQ(w.quad[0].xy3, screen_xy(176, 193));
    EXPECT_EQ(w.darkness, 255);
}
