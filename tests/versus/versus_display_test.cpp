// The versus panel: round markers, held-item boxes, item gauges and the icons
// of running item effects, read back from what a frame links.
#include <algorithm>

#include "game/cabinet/eeprom_data.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/versus/versus_display.h"
#include "game/versus/versus_state.h"
#include "port/model_render.h"
#include "tests/present/ot_walk.h"
#include "tests/versus/versus_fixture.h"

namespace {

// A sprite's screen position and its place in the texture, compared whole so that a list of them
// also checks the drawing order.
struct Sprite {
    int x, y, u, v;
    bool operator==(const Sprite &o) const
    {
        return x == o.x && y == o.y && u == o.u && v == o.v;
    }
};

class VersusDisplay : public VersusTest {
  protected:
    void SetUp() override
    {
        VersusTest::SetUp();
        idle_players();
        // The round setting decides how many markers are drawn. It is a global, so TearDown puts
        // it back to 0 for the tests that follow.
        GameSettings = 1;
        VersusWins[0] = VersusWins[1] = 0;
        init_versus_panels();
        *PlayWords.game_flags = game_flags();
    }
    void TearDown() override
    {
        GameSettings = 0;
        VersusTest::TearDown();
    }
    void draw()
    {
        // Emptying the ordering table first means that the packets read back come from this draw
        // alone. The tests change the shadow flags, so these are copied to the live word before
        // the panel is drawn.
        PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
        *PlayWords.game_flags = game_flags();
        draw_versus_panel();
    }
    // Sprites (of the given command) linked at the entry, in drawing order.
    static std::vector<Sprite> sprites(int entry, uint8_t code)
    {
        std::vector<Sprite> out;
        for (const LinkedPacket &p : entry_packets(current_display_buffer, entry)) {
            // The low two bits of a GPU command select semi-transparency and raw texture, so they
            // are masked off and a sprite is found whichever way it is blended.
            if ((p.code() & 0xFC) != code) continue;
            const uint32_t *w = p.words();
            // Word 1 holds x in its low half and y in its high half, both signed, hence the casts.
            // The low two bytes of word 2 are u and v.
            out.push_back({int16_t(w[1]), int16_t(w[1] >> 16), int(w[2] & 0xFF), int((w[2] >> 8) & 0xFF)});
        }
        return out;
    }
    static std::vector<const uint32_t *> quads(int entry)
    {
        std::vector<const uint32_t *> out;
        for (const LinkedPacket &p : entry_packets(current_display_buffer, entry))
            if ((p.code() & 0xFC) == 0x38) out.push_back(p.words());
        return out;
    }
};

TEST_F(VersusDisplay, ItemKindsAndIconPlaces)
{
    // Icons are 32 by 18 texels, eight to a row, starting with id 1. Id 15 is the fifteenth, so u
    // = 14 % 8 * 32 = 192 and v = 14 / 8 * 18 = 18. Id 19 falls outside this rule and shares the
    // place of id 1, and id 0 has a kind but no icon.
    struct Case {
        unsigned id;
        int kind;
        bool icon;
        int u, v;
    } cases[] = {{0, 2, false, 0, 0},  {1, 2, true, 0, 0},     {4, 1, true, 96, 0},   {8, 1, true, 224, 0},
                 {9, 2, true, 0, 18},  {15, 1, true, 192, 18}, {18, 2, true, 32, 36}, {19, 0, true, 0, 0},
                 {20, 0, false, 0, 0}, {31, 0, false, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(item_kind(c.id), c.kind) << c.id;
        int u = -1, v = -1;
        EXPECT_EQ(item_icon_texel(c.id, &u, &v), c.icon) << c.id;
        if (c.icon) {
            EXPECT_EQ(u, c.u) << c.id;
            EXPECT_EQ(v, c.v) << c.id;
        }
    }
}

TEST_F(VersusDisplay, MarkersShowTheRoundsWonOutOfThoseNeeded)
{
    // Setting 1 needs two wins, so each side has two markers. With one win each, both sides show
    // one marker of each texture row, 78 and 70.
    VersusWins[0] = VersusWins[1] = 1;
    draw();
    std::vector<Sprite> markers = sprites(100, 0x74);
    std::vector<Sprite> expected = {{202, 42, 224, 78}, {202, 32, 224, 70}, {110, 42, 224, 78}, {110, 32, 224, 70}};
    EXPECT_EQ(markers, expected);
    // Setting 2 needs three wins, which gives 3 * 2 = 6 markers, and setting 3 needs none and
    // draws none.
    GameSettings = 2;
    VersusWins[1] = 3;
    draw();
    EXPECT_EQ(sprites(100, 0x74).size(), 6u);
    GameSettings = 3;
    draw();
    EXPECT_TRUE(sprites(100, 0x74).empty());
}

TEST_F(VersusDisplay, TheNextPiecesItemShowsInItsPlayersBox)
{
    // The piece code carries the item mark, the item's id and the kind together. Id 12 has its
    // icon at u = 11 % 8 * 32 = 96 and v = 18.
    p2.next_piece = PieceCode(PIECE_ITEM_MARK | 12 << PIECE_ITEM_ID_SHIFT | KIND_T);
    draw();
    EXPECT_EQ(HeldItemIcon[1], 12);
    EXPECT_EQ(sprites(100, 0x64), std::vector<Sprite>({{279, 13, 96, 18}}));
    // The box keeps its icon after the marked piece has moved on. It goes when clear_item_icon is
    // called for that player.
    p2.next_piece = KIND_T;
    draw();
    EXPECT_EQ(sprites(100, 0x64).size(), 1u);
    clear_item_icon(1);
    draw();
    EXPECT_TRUE(sprites(100, 0x64).empty());
}

TEST_F(VersusDisplay, AnIdWithNoIconDrawsNoBox)
{
    p1.next_piece = PieceCode(PIECE_ITEM_MARK | 25 << PIECE_ITEM_ID_SHIFT | KIND_T);
    draw();
    // The id is still remembered, so a missing box comes from the icon lookup and not from an id
    // that was ignored.
    EXPECT_EQ(HeldItemIcon[0], 25);
    EXPECT_TRUE(sprites(100, 0x64).empty());
}

TEST_F(VersusDisplay, NoItemModeShowsTheMarkersOnly)
{
    // Player 1's next piece is marked as well, so the empty box shows that the mode comes before
    // the mark. The four round markers stay because they do not depend on items.
    game_flags() |= GF_NO_ITEMS;
    p1.next_piece = PieceCode(PIECE_ITEM_MARK | 3 << PIECE_ITEM_ID_SHIFT | KIND_T);
    draw();
    EXPECT_EQ(sprites(100, 0x74).size(), 4u);
    EXPECT_TRUE(sprites(100, 0x64).empty());
    EXPECT_TRUE(entry_packets(current_display_buffer, 101).empty());
    EXPECT_TRUE(entry_packets(current_display_buffer, 102).empty());
}

TEST_F(VersusDisplay, TheGaugeGrowsThreePixelsAPieceAndTurnsReadyAtTheItem)
{
    for (int pieces = 0; pieces <= 19; pieces++) {
        p1.pieces_since_item = uint16_t(pieces);
        draw();
        // The second quad of the entry is the fill. In a shaded quad the colour and position words
        // alternate, so word 1 is the first corner and word 5 the third, one on the top edge and
        // one on the bottom.
        const uint32_t *fill = quads(101)[1];
        int top = int16_t(fill[1] >> 16), bottom = int16_t(fill[5] >> 16);
        EXPECT_EQ(bottom - top, 3 * pieces);
        EXPECT_EQ(bottom, 138 + 61);
        EXPECT_EQ(ItemGauges[0].mode, GAUGE_FILLING);
    }
    // The count falling from 19 back to 0 is what makes the gauge ready, whereas the 0 at the
    // start of the loop was read as filling. The bar then stands at its full 60 pixels, 3 * 20.
    p1.pieces_since_item = 0;
    draw();
    EXPECT_EQ(ItemGauges[0].mode, GAUGE_READY);
    const uint32_t *fill = quads(101)[1];
    EXPECT_EQ(int16_t(fill[5] >> 16) - int16_t(fill[1] >> 16), 60);
    EXPECT_GT(fill[0] & 0xFF, 150u);
    EXPECT_EQ((fill[0] >> 8) & 0xFF, 0u);
    // The modes follow from the sequence of counts: ready at 0, in use at 1, and filling again
    // from 2, so each value needs its own draw.
    p1.pieces_since_item = 1;
    draw();
    EXPECT_EQ(ItemGauges[0].mode, GAUGE_IN_USE);
    p1.pieces_since_item = 2;
    draw();
    EXPECT_EQ(ItemGauges[0].mode, GAUGE_FILLING);
}

TEST_F(VersusDisplay, TheFillingGaugePulsesItsGreen)
{
    std::vector<int> greens;
    for (int n = 0; n < 60; n++) {
        draw();
        greens.push_back(int((quads(101)[1][0] >> 8) & 0xFF));
    }
    EXPECT_EQ(greens[0], 252);
    EXPECT_EQ(*std::min_element(greens.begin(), greens.end()), 180);
    // The green falls from 252 to its lowest value in 24 frames, 3 a frame: 252 - 24 * 3 = 180.
    // Later it climbs to 255.
    EXPECT_EQ(greens[24], 180);
    EXPECT_EQ(*std::max_element(greens.begin() + 1, greens.end()), 255);
    // With flag 0x1 set the pulse stands still, so this draw repeats the last green of the list.
    game_flags() |= 0x1;
    draw();
    EXPECT_EQ(int((quads(101)[1][0] >> 8) & 0xFF), greens.back());
}

TEST_F(VersusDisplay, TheFirstFrameAfterARoundClearsTheBoxesAndGauges)
{
    p1.pieces_since_item = 7;
    p1.next_piece = PieceCode(PIECE_ITEM_MARK | 2 << PIECE_ITEM_ID_SHIFT | KIND_T);
    draw();
    // While flag 0x20000 is set, the panel keeps the old icon and gauge value although the
    // player's record has already been reset.
    game_flags() |= 0x20000;
    p1.pieces_since_item = 0;
    p1.next_piece = KIND_T;
    draw();
    EXPECT_EQ(RoundOverSeen, 1u);
    EXPECT_EQ(HeldItemIcon[0], 2);
    EXPECT_EQ(ItemGauges[0].value, 7);
    game_flags() &= ~0x20000u;
    // The first draw without the flag clears both. The gauge has to be filling and not ready,
    // although its count went from 7 to 0.
    draw();
    EXPECT_EQ(RoundOverSeen, 0u);
    EXPECT_EQ(HeldItemIcon[0], 0);
    EXPECT_EQ(ItemGauges[0].value, 0);
    EXPECT_EQ(ItemGauges[0].mode, GAUGE_FILLING);
}

class EffectIcons : public VersusDisplay {
  protected:
    // Builds a running record directly, without the item's start routine, so that only the fields
    // the icon drawing needs are set and no handler runs.
    ItemEffectRecord *add(int id, PlayerRecord &user)
    {
        ItemEffectRecord *r = alloc_item_effect();
        r->state = ITEM_RUNNING;
        r->item_id = uint8_t(id);
        r->user = &user;
        return r;
    }
    std::vector<Sprite> icons()
    {
        PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
        draw_item_effect_icons(ItemEffects.head);
        return sprites(70, 0x64);
    }
};

TEST_F(EffectIcons, ASingleEffectShowsNoIcon)
{
    add(9, p1);
    EXPECT_TRUE(icons().empty());
    EXPECT_TRUE(entry_packets(current_display_buffer, 70).empty());
}

TEST_F(EffectIcons, AttackIconsGoToTheTargetsSideAndSelfIconsToTheUsers)
{
    // The first record gets no icon, so four records give three. The first icon on a side is at y
    // 100 and the next one 20 higher, which is why player 2's own item is at y 80 above the
    // attack.
    add(9, p1);
    add(12, p1); // attack by player 1: player 2's side
    add(5, p1);  // self item of player 1: its own side
    add(6, p2);  // self item of player 2
    // Drawn last-linked first.
    EXPECT_EQ(icons(), std::vector<Sprite>({{180, 80, 160, 0}, {110, 100, 128, 0}, {180, 100, 96, 18}}));
    // The entry holds one packet more than the three sprites found above.
    EXPECT_EQ(entry_packets(current_display_buffer, 70).size(), 4u);
}

TEST_F(EffectIcons, IconsThatTheGaugeOrAPairAlreadyShowStayHidden)
{
    add(10, p1);
    ItemEffectRecord *second = add(11, p2);
    // One attack each: both users have one effect of the same kind.
    EXPECT_TRUE(icons().empty());
    // Id 4 is a self item, so the two effects are no longer of the same kind and the second one
    // shows on its user's side.
    second->item_id = 4;
    EXPECT_EQ(icons(), std::vector<Sprite>({{180, 100, 96, 0}}));
    // Once that user's busy_item names the same item, the icon is hidden again.
    p2.busy_item = 4;
    EXPECT_TRUE(icons().empty());
}

TEST_F(EffectIcons, AFirstRecordOfNoKindEndsTheIconsAndAtMostFourFollow)
{
    // Id 19 is of kind 0. As the first record it stops the drawing, although the record after it
    // has an icon.
    add(19, p1);
    add(1, p1);
    EXPECT_TRUE(icons().empty());
    reset_item_effects();
    // Six records leave five after the first, and the limit cuts these to four.
    for (int id : {1, 2, 3, 9, 10, 12}) add(id, p1);
    EXPECT_EQ(icons().size(), 4u);
}

} // namespace
