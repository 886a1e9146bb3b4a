// The attack items on the opponent's coming pieces and on how its field is
// shown, and the roulette.
#include <algorithm>

#include "game/play/play_frame.h"
#include "game/play/player.h"
#include "game/versus/item_handlers.h"
#include "game/versus/versus_state.h"
#include "quon/kernel/rand.h"
#include "tests/versus/versus_fixture.h"

namespace {

// Starts one item effect at a time and steps whole frames with round_frame, sampling what the
// handler does to its target: the form of the next pieces, the view angle, the hidden bit of the
// cells, the scale, or the field dug by the roulette block. The loops run while the record is
// ITEM_RUNNING, with a frame limit so that a stuck effect fails instead of hanging. The lengths
// expected are sums of an effect's stages, and idle_players must come before start so that each
// effect begins from known players.
class NextItems : public VersusTest {
  protected:
    void SetUp() override
    {
        VersusTest::SetUp();
        idle_players();
    }
    // The target plays on with every piece landing at once.
    void target_plays()
    {
        // The hold has to go or no piece would be dealt, and immediate landing fits several spawns
        // into the frame limits below.
        p2.flags = (p2.flags & ~PF_HOLD) | PF_MODE_20G;
    }
    std::vector<uint16_t> forms_of_spawns(const ItemEffectRecord *r, int limit)
    {
        std::vector<uint16_t> forms;
        uint16_t dealt = p2.pieces_dealt;
        for (int n = 0; n < limit && (r->state == ITEM_RUNNING || forms.size() < 4); n++) {
            round_frame();
            if (p2.pieces_dealt != dealt) forms.push_back(p2.active_piece & PIECE_FORM_MASK);
            dealt = p2.pieces_dealt;
        }
        return forms;
    }
};

TEST_F(NextItems, BigAndHardReplaceTheNextPiecesFormAndKeepItsItem)
{
    struct Case {
        int id;
        uint16_t form;
        int frames, announcement, lifetime;
    } cases[] = {{1, FORM_BIG, 1 + 60 + 1 + 50, 4, 65}, {11, FORM_HARD, 1 + 60 + 2, 2, 45}};
    // Frame totals are 1 + 60 + 1 + 50 = 112 for the big piece and 1 + 60 + 2 = 63 for the hard
    // one. The first frame is run separately to look at the hold and the announcement, hence the +
    // 1 on the rest.
    for (const Case &c : cases) {
        SetUp();
        p2.next_piece = PieceCode(PIECE_ITEM_MARK | 5 << PIECE_ITEM_ID_SHIFT | FORM_GREY | KIND_S);
        ItemEffectRecord *r = start(c.id, p1);
        round_frame();
        EXPECT_EQ(p2.flags & (PF_HOLD | PF_BREAK_NOW), PF_HOLD | PF_BREAK_NOW);
        ASSERT_EQ(h.log.objects.size(), 1u);
        EXPECT_EQ(h.log.objects[0].kind, c.announcement);
        EXPECT_EQ(h.log.objects[0].param, 1);
        EXPECT_EQ(h.log.objects[0].value[0], c.lifetime);
        EXPECT_EQ(run_until_finished(r) + 1, c.frames);
        // Only the form bits change: grey becomes big or hard, while the mark, id 5 and the kind
        // carry over.
        EXPECT_EQ(p2.next_piece, PIECE_ITEM_MARK | 5 << PIECE_ITEM_ID_SHIFT | c.form | KIND_S);
        EXPECT_EQ(p2.flags & (PF_HOLD | PF_BREAK_NOW | PF_ITEM_RESUME), PF_ITEM_RESUME);
        EXPECT_EQ(p1.busy_item, 0);
    }
}

TEST_F(NextItems, GreyPiecesComeThreeInARowAndTurnByThemselves)
{
    target_plays();
    ItemEffectRecord *r = start(13, p1);
    int rotations = 0;
    uint16_t dealt = p2.pieces_dealt;
    std::vector<uint16_t> forms;
    // Runs on past the end of the effect until four spawns are seen, since the fourth must show
    // that normal pieces are back.
    for (int n = 0; n < 2000 && (r->state == ITEM_RUNNING || forms.size() < 4); n++) {
        round_frame();
        if (p2.flags & PF_FORCED_ROTATION) rotations++;
        if (p2.pieces_dealt != dealt) forms.push_back(p2.active_piece & PIECE_FORM_MASK);
        dealt = p2.pieces_dealt;
    }
    ASSERT_GE(forms.size(), 4u);
    EXPECT_EQ(std::vector<uint16_t>(forms.begin(), forms.begin() + 4),
              std::vector<uint16_t>({FORM_GREY, FORM_GREY, FORM_GREY, 0}));
    EXPECT_GT(rotations, 0);
    EXPECT_FALSE(p2.flags & PF_FORCED_ROTATION);
    EXPECT_EQ(p1.busy_item, 0);
}

TEST_F(NextItems, ShapeShiftingPiecesNeverTurnIntoTheirOwnKind)
{
    target_plays();
    VersusRandom = Quon_Rand;
    ItemEffectRecord *r = start(14, p1);
    uint16_t dealt = p2.pieces_dealt;
    std::vector<uint16_t> forms;
    int checked = 0;
    for (int n = 0; n < 2000 && (r->state == ITEM_RUNNING || forms.size() < 4); n++) {
        round_frame();
        // While a changing piece is out its alternate kind has to be valid in every frame, not
        // just after a swap. The count of checks guards against a run in which this condition was
        // hardly ever met.
        if (r->state == ITEM_RUNNING && (p2.active_piece & PIECE_FORM_MASK) == FORM_CHANGING) {
            EXPECT_NE(p2.alternate_kind, p2.active_piece & PIECE_KIND_MASK);
            EXPECT_TRUE(p2.alternate_kind >= KIND_I && p2.alternate_kind <= KIND_T);
            checked++;
        }
        if (p2.pieces_dealt != dealt) forms.push_back(p2.active_piece & PIECE_FORM_MASK);
        dealt = p2.pieces_dealt;
    }
    EXPECT_GT(checked, 60);
    ASSERT_GE(forms.size(), 4u);
    EXPECT_EQ(std::vector<uint16_t>(forms.begin(), forms.begin() + 4),
              std::vector<uint16_t>({FORM_CHANGING, FORM_CHANGING, FORM_CHANGING, 0}));
}

TEST_F(NextItems, TheAlternateKindSkipsTheActiveOne)
{
    ItemEffectRecord *r = start(14, p1);
    p2.active_piece = KIND_S; // type 2
    while (r->step < 2) round_frame();
    // Six draw values cover the six kinds other than the active one. 0, 3 and 5 give kinds 2, 5
    // and 7; 2 and 8 both reduce to 2, which would be the S piece itself, and give T instead.
    for (int v : {2, 8, 0, 5, 3}) {
        Script.values = {v};
        // Piece and hold are set again for each value, so nothing the target does in a frame
        // changes the kind being skipped.
        p2.active_piece = KIND_S;
        p2.flags |= PF_HOLD;
        round_frame();
        EXPECT_EQ(p2.alternate_kind, v % 6 == 2 ? KIND_T : v % 6 + 2) << v;
    }
}

class ViewItems : public NextItems {};

TEST_F(ViewItems, TheSpinSlowsToRestEachWayByItsUser)
{
    for (PlayerRecord *user : {&p1, &p2}) {
        SetUp();
        PlayerRecord *target = user->opponent;
        target->flags &= ~PF_HOLD;
        ItemEffectRecord *r = start(3, *user);
        std::vector<int> angles;
        while (r->state == ITEM_RUNNING && angles.size() < 500) {
            round_frame();
            angles.push_back(target->view.rotation[1]);
        }
        ASSERT_EQ(angles.size(), 1u + 23 + 300 + 1 + 50);
        bool second = user == &p2;
        EXPECT_EQ(angles[23], 0);
        // With n frames of spin left the angle is 8192 * n * (n + 1) >> 16. At n = 300 that is
        // 11287.5, cut to 11287; the shift rounds down, so the opposite spin gives -11288.
        EXPECT_EQ(angles[24], second ? -11288 : 11287);
        EXPECT_EQ(angles[25], second ? uint16_t((0u - 8192u * 299 * 300) >> 16) - 65536 : (8192 * 299 * 300) >> 16);
        // At n = 1 the angle is below one unit: 0 one way, -1 the other because of the same
        // rounding. The -1 stays through the closing stage until the last frame sets the view to
        // 0.
        EXPECT_EQ(angles[323], second ? -1 : 0);
        EXPECT_EQ(angles[373], second ? -1 : 0);
        EXPECT_EQ(angles.back(), 0);
        EXPECT_FALSE(target->flags & PF_HOLD);
    }
}

TEST_F(ViewItems, FlickerHidesTheBlocksButTwoFramesInSixty)
{
    put_rows(p2, 2, {"2.........", "3333.33333"});
    target_plays();
    ItemEffectRecord *r = start(16, p1);
    long first = h.frame;
    int frames = 0, shown = 0;
    bool locked_hidden = false;
    while (r->state == ITEM_RUNNING && frames < 400) {
        round_frame();
        frames++;
        if (r->state != ITEM_RUNNING) break;
        EXPECT_TRUE(p2.flags & PF_HIDE_SHADOW);
        // Bit 0x200 hides a cell. Cell (1,1) is filled from the start and serves as the probe for
        // the whole field.
        bool hidden = p2.field.cell[1][1] & 0x200;
        // The first frame only starts the effect, so its visible blocks do not count.
        if (frames >= 2 && !hidden) shown++;
        // The stack set up above fills only rows 1 and 2, so a hidden cell from row 3 up belongs
        // to a piece that locked during the effect.
        for (int row = 3; row <= 20; row++)
            for (int col = 1; col <= 10; col++)
                if (p2.field.cell[row][col] & 0x200) locked_hidden = true;
    }
    EXPECT_EQ(frames, 1 + 299 + 1);
    // Two visible frames in each of five rounds of sixty make 10, and sound 17 is likewise heard
    // five times.
    EXPECT_EQ(shown, 10);
    EXPECT_TRUE(locked_hidden);
    for (int row = 1; row <= 21; row++)
        for (int col = 1; col <= 10; col++) EXPECT_FALSE(p2.field.cell[row][col] & 0x200);
    EXPECT_FALSE(p2.flags & PF_HIDE_SHADOW);
    std::vector<int> sounds = sounds_from(first);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 17), 5);
}

TEST_F(ViewItems, TheFieldShrinksPulsesAndGrowsBack)
{
    uint32_t flags = p2.flags;
    ItemEffectRecord *r = start(18, p1);
    long first = h.frame;
    std::vector<int> xs;
    while (r->state == ITEM_RUNNING && xs.size() < 700) {
        round_frame();
        EXPECT_EQ(p2.scale_x, p2.scale_y);
        xs.push_back(p2.scale_x);
    }
    ASSERT_EQ(xs.size(), 1u + 51 + 360 + 91);
    // The scale falls from 100 to 50 in the first stage. The pulse stage covers indices 52 to 411
    // and swings between 50 and 10, reaching 10 after 40 frames and 50 again after 80.
    EXPECT_EQ(xs[50], 50);
    EXPECT_EQ(*std::min_element(xs.begin(), xs.end()), 10);
    EXPECT_EQ(*std::max_element(xs.begin() + 52, xs.begin() + 412), 50);
    EXPECT_EQ(xs[52 + 39], 10);
    EXPECT_EQ(xs[52 + 79], 50);
    EXPECT_EQ(xs.back(), 100);
    EXPECT_EQ(sounds_from(first), std::vector<int>({15, 13}));
    // This item neither holds the target nor breaks its piece, so the flags must come out exactly
    // as they went in.
    EXPECT_EQ(p2.flags, flags);
}

class Roulette : public NextItems {};

// The block of the chosen kind falls onto the stack and digs through what is
// neither grey nor its own kind; the floor and walls stop it.
TEST_F(Roulette, TheBlockDigsDownAndAlongTheFloor)
{
    put_rows(p2, 3, {"....3.....", "....4.....", "1...5....7"});
    // The draw of 5 becomes kind 7 (5 + 2), matching the block at the right wall.
    Script.after = 5; // kind 7 every time
    ItemEffectRecord *r = start(19, p1);
    for (int n = 0; n < 60; n++) round_frame();
    EXPECT_TRUE(p2.flags & 0x1000);
    EXPECT_EQ(HighlightKind[1], 7);
    // Pressing A ends the wheel early, so the sounds counted from here on are those of the
    // digging.
    round_frame(0, IN_A);
    long first = h.frame;
    ASSERT_GT(run_until_finished(r, 1000), 0);
    // The block drops through column 5, removing 3, 4 and 5, then runs right along the floor until
    // the 7 in column 10 stops it in column 9. The grey block in column 1 is untouched. Three
    // blocks dug give three sounds and three effect objects.
    EXPECT_EQ(kinds(p2, 3, 1), std::vector<std::string>({"..........", "..........", "1.......77"}));
    EXPECT_EQ(sounds_from(first), std::vector<int>({16, 16, 16}));
    EXPECT_EQ(
        std::count_if(h.log.objects.begin(), h.log.objects.end(), [](const EffectSpawn &s) { return s.kind == 0; }), 3);
    // The digging must leave the border cells whole, because they are what keeps the block inside
    // the field.
    for (int col = 0; col < 12; col++) EXPECT_EQ(p2.field.cell[0][col], FORM_FLOOR);
    for (int row = 1; row < 22; row++) EXPECT_TRUE(p2.field.cell[row][0] == 1 && p2.field.cell[row][11] == 1);
    EXPECT_FALSE(p2.flags & (0x1000 | PF_HOLD | PF_BREAK_NOW));
    EXPECT_EQ(p1.busy_item, 0);
}

TEST_F(Roulette, TheWheelStopsByItselfAndShowsItsText)
{
    ItemEffectRecord *r = start(19, p1);
    // No button is pressed: the wheel reaches step 3 by itself after 51 + 239 = 290 frames, and
    // the text is drawn once in each of the 239.
    for (int n = 0; n < 51 + 239; n++) round_frame();
    EXPECT_EQ(r->step, 3);
    EXPECT_EQ(std::count(h.log.texts.begin(), h.log.texts.end(), "ROULETTE!!"), 239);
}

} // namespace
