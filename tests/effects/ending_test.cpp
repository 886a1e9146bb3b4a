// The endings stepped frame by frame: the staff roll's scroll, speed, stop,
// blink and fade, the result message with its fireworks, the hand-back
// through the player's flags, and two players side by side.
#include "game/ending/ending.h"
#include "game/present/fonts.h"
#include "tests/effects/effect_fixture.h"

// Steps the two endings, the staff roll and the result message, one frame at a time and checks
// their records, packets and player flags. finisher puts a player in the finished state and starts
// the ending; ending_frame then runs the chosen players' endings and returns what was linked. In
// these tests grade 18 leads to the roll and grades 3, 5 and 12 to the message. The first
// ending_frame after finisher only begins the roll, so most roll tests spend one before they
// count. Held buttons reach the code through held_words, which both players share.
class EndingTest : public EffectTest {
  protected:
    uint32_t held_words = 0;
    // The fireworks halves the last frame's endings made, by their x.
    std::vector<int> fireworks_x;
    void SetUp() override
    {
        EffectTest::SetUp();
        PlayWords.input_history = &held_words;
        setup_staff_roll();
    }
    static PlayerRecord &finisher(int index, int grade)
    {
        // The flags are overwritten, not added to, and must be set before the first step, as an
        // ending without PF_FINISHED does not begin.
        PlayerRecord &p = PlayerRecords[index];
        p.grade = uint16_t(grade);
        p.flags = PF_IN_GAME | PF_FINISHED;
        start_player_ending(&p);
        return p;
    }
    void hold_start(int index, bool held)
    {
        // Each player has 16 bits of the shared word, player 1 the upper ones, so one player's
        // button can change without touching the other's.
        uint32_t bit = uint32_t(IN_START) << (16 * index);
        held_words = held ? held_words | bit : held_words & ~bit;
    }
    // One frame of the players' endings; the linked packets of the frame.
    std::vector<LinkedPacket> ending_frame(std::initializer_list<int> players, int *result = nullptr)
    {
        for (int index : players) {
            int r = run_player_ending(&PlayerRecords[index]);
            if (result) *result = r;
        }
        fireworks_x.clear();
        for (const EffectObject &o : Effects.slot)
            if (o.live && o.kind == EFFECT_FIREWORKS) fireworks_x.push_back(o.pos_x);
        // The fireworks are dropped once their x is noted and before the frame runs, so the
        // packets returned come from the endings and not from effects.
        clear_effect_pool();
        return frame();
    }
    static std::vector<int> lines_at(const std::vector<LinkedPacket> &linked, int index, int *y_of_line_0)
    {
        std::vector<int> rows;
        for (const LinkedPacket &p : linked)
            for (int b = 0; b < 2; b++)
                for (int i = 0; i < STAFF_LINES; i++)
                    if (p.packet == reinterpret_cast<const uint8_t *>(&StaffRoll.line[index][b][i])) {
                        rows.push_back(i);
                        if (i == 0) *y_of_line_0 = int16_t(p.words()[1] >> 16);
                        EXPECT_EQ(p.entry, 89);
                    }
        return rows;
    }
};

TEST_F(EndingTest, TheRollEntersAtTheBottomAndStopsAtScroll857)
{
    PlayerRecord &p = finisher(0, 18);
    ending_frame({0});
    EXPECT_EQ(Endings[0].state, 1);
    EXPECT_EQ(Endings[0].x, 120);
    bool line_0_seen = false, stopped = false;
    for (int f = 0; f < 4000 && !stopped; f++) {
        int16_t before = Endings[0].scroll;
        std::vector<LinkedPacket> linked = ending_frame({0});
        int y0 = -1;
        std::vector<int> rows = lines_at(linked, 0, &y0);
        if (Endings[0].scroll == 0) {
            EXPECT_TRUE(rows.empty());
        }
        if (Endings[0].scroll == 1 && !line_0_seen) {
            line_0_seen = true;
            EXPECT_EQ(rows, std::vector<int>{0});
            EXPECT_EQ(y0, 199);
        }
        EXPECT_LE(Endings[0].scroll - before, 1);
        if (Endings[0].state == 2) {
            stopped = true;
            EXPECT_EQ(Endings[0].scroll, 857);
            EXPECT_EQ(Endings[0].timer, 300);
            // The frame flips current_display_index on its way out, so the records just filled are
            // those of the other index.
            const SpriteRecord &closing = StaffRoll.closing[0][current_display_index ^ 1];
            EXPECT_EQ(closing.xy, screen_xy(120, 100));
            EXPECT_EQ(closing.wh, 80u | 33u << 16);
        }
    }
    EXPECT_TRUE(line_0_seen);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(p.flags & PF_FINISHED);
}

TEST_F(EndingTest, TheClosingPictureRisesOutOfTheWindowsBottom)
{
    finisher(0, 18);
    ending_frame({0});
    // The closing picture stands at 200 + 8 * 37 + 461 - scroll, under all the lines and gaps.
    // This scroll is 754, and the first held step makes it 759, so y is 957 - 759 = 198.
    Endings[0].scroll = 200 + 8 * 37 + 461 - 200 - 3;
    hold_start(0, true);
    const int want_y[] = {198, 193, 188, 183, 178, 173, 168, 163};
    for (int y : want_y) {
        std::vector<LinkedPacket> linked = ending_frame({0});
        const SpriteRecord &closing = StaffRoll.closing[0][current_display_index ^ 1];
        bool linked_closing = false;
        for (const LinkedPacket &l : linked) linked_closing |= l.packet == reinterpret_cast<const uint8_t *>(&closing);
        EXPECT_TRUE(linked_closing) << y;
        EXPECT_EQ(closing.xy, screen_xy(120, y));
        EXPECT_EQ(closing.wh >> 16, uint32_t(y >= 168 ? 200 - y : 33));
    }
}

TEST_F(EndingTest, HoldingStartRollsFivePixelsAFrameAndBlinksThreeTimesFaster)
{
    PlayerRecord &p = finisher(0, 18);
    ending_frame({0});
    hold_start(0, true);
    ending_frame({0});
    EXPECT_EQ(Endings[0].scroll, 5);
    ending_frame({0});
    EXPECT_EQ(Endings[0].scroll, 10);
    hold_start(0, false);
    int16_t s = Endings[0].scroll;
    // Unheld, the roll moves one pixel in three frames, so six frames give two pixels whatever
    // point of the three they start at.
    for (int f = 0; f < 6; f++) ending_frame({0});
    EXPECT_EQ(Endings[0].scroll, s + 2);
    Endings[0].scroll = 856;
    while (Endings[0].state == 1) ending_frame({0});
    struct Run {
        bool held;
        int blink_frames;
    };
    // The blink is rewound by hand for the second run. Its timer falls by one a frame, or by three
    // with start held: 300 / 3 = 100.
    for (Run run : {Run{false, 300}, Run{true, 100}}) {
        Endings[0].state = 2;
        Endings[0].timer = 300;
        hold_start(0, run.held);
        int frames = 0;
        while (Endings[0].state == 2) {
            ending_frame({0});
            frames++;
        }
        EXPECT_EQ(frames, run.blink_frames);
    }
    EXPECT_EQ(Endings[0].state, 3);
    EXPECT_TRUE(p.flags & PF_FINISHED);
}

TEST_F(EndingTest, TheClosingPictureBlinksThenFadesAndTheRollHandsBack)
{
    PlayerRecord &p = finisher(0, 18);
    ending_frame({0});
    Endings[0].scroll = 856;
    while (Endings[0].state == 1) ending_frame({0});
    int yellow = 0, green = 0;
    while (Endings[0].state == 2) {
        // The buffer index is taken before the step, because the step flips it.
        int b = current_display_index;
        ending_frame({0});
        uint32_t c = StaffRoll.closing[0][b].code & 0xFFFFFF;
        yellow += c == rgb_word(238, 238, 0);
        green += c == rgb_word(0, 255, 0);
    }
    // Each frame of the blink is one colour or the other, but the split is uneven: 149 yellow and
    // 151 green.
    EXPECT_EQ(yellow + green, 300);
    EXPECT_EQ(yellow, 149);
    int fade_frames = 0, result = 1;
    while (Endings[0].state == 3) {
        ending_frame({0}, &result);
        fade_frames++;
        EXPECT_EQ(result, 1);
    }
    EXPECT_EQ(fade_frames, 48);
    // The end of the fade does not hand back yet. PF_FINISHED stays for one more frame, whose step
    // swaps it for PF_TOP_OUT_REQUEST and returns 0.
    EXPECT_EQ(Endings[0].state, 4);
    EXPECT_EQ(p.flags & (PF_FINISHED | PF_TOP_OUT_REQUEST), PF_FINISHED);
    ending_frame({0}, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(p.flags & (PF_FINISHED | PF_TOP_OUT_REQUEST | PF_IN_GAME), PF_TOP_OUT_REQUEST | PF_IN_GAME);
}

TEST_F(EndingTest, TheMasksDarkenTheWindowsEdgesByTheirBuffer)
{
    finisher(1, 18);
    ending_frame({1});
    std::vector<LinkedPacket> masks;
    for (const LinkedPacket &l : ending_frame({1}))
        if (l.entry == 88) masks.push_back(l);
    // The size is asserted first because the checks below index all three packets.
    ASSERT_EQ(masks.size(), 3u);
    EXPECT_EQ(masks[0].words()[0], 0xE1000240u);
    EXPECT_EQ(masks[1].code(), 0x3A);
    const uint32_t *top = masks[2].words();
    EXPECT_EQ(top[0] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(top[1], screen_xy(120, 35));
    EXPECT_EQ(top[4] & 0xFFFFFF, 0u);
    EXPECT_EQ(top[7], screen_xy(200, 55));
}

TEST_F(EndingTest, AFrozenRollStandsButStillShows)
{
    finisher(0, 18);
    ending_frame({0});
    Endings[0].scroll = 300;
    // This flag stops the scroll and the timer but not the drawing, so lines must be linked in all
    // 20 frames.
    set_flags(0x2);
    for (int f = 0; f < 20; f++) {
        int y0 = -1;
        EXPECT_FALSE(lines_at(ending_frame({0}), 0, &y0).empty());
    }
    EXPECT_EQ(Endings[0].scroll, 300);
    EXPECT_EQ(Endings[0].timer, 0);
}

TEST_F(EndingTest, ARollWithoutTheFinishedBitDoesNotBegin)
{
    PlayerRecord &p = finisher(0, 18);
    p.flags = PF_IN_GAME;
    // Starting from 1 makes sure the 0 checked below came from the call.
    int result = 1;
    EXPECT_TRUE(ending_frame({0}, &result).empty());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Endings[0].state, 0);
    EXPECT_EQ(p.flags, PF_IN_GAME);
}

TEST_F(EndingTest, TwoPlayersRollInTheirOwnColumnsAtTheirOwnSpeeds)
{
    // The flag has to be set before the endings start, as the start itself picks the column: 17
    // and 222 here, against 120 with one field.
    set_flags(GF_TWO_FIELDS);
    finisher(0, 18);
    finisher(1, 18);
    EXPECT_EQ(Endings[0].x, 17);
    EXPECT_EQ(Endings[1].x, 222);
    ending_frame({0, 1});
    hold_start(1, true);
    for (int f = 0; f < 30; f++) ending_frame({0, 1});
    // Thirty frames give 30 / 3 = 10 pixels unheld and 30 * 5 = 150 held, so one player's button
    // does not speed up the other.
    EXPECT_EQ(Endings[0].scroll, 10);
    EXPECT_EQ(Endings[1].scroll, 150);
    std::vector<LinkedPacket> linked = ending_frame({0, 1});
    int y0 = -1;
    EXPECT_FALSE(lines_at(linked, 0, &y0).empty());
    EXPECT_FALSE(lines_at(linked, 1, &y0).empty());
    EXPECT_EQ(StaffRoll.line[0][current_display_index ^ 1][0].xy & 0xFFFF, 17u);
    EXPECT_EQ(StaffRoll.line[1][current_display_index ^ 1][0].xy & 0xFFFF, 222u);
}

TEST_F(EndingTest, TheRollsLinesTakeTheirPiecesOfTheStaffPicture)
{
    // SetUp has already built the line records, so they can be read without an ending running. The
    // samples are spread over both players and both buffers.
    const SpriteRecord &heading = StaffRoll.line[1][0][27];
    EXPECT_EQ(heading.uv_clut, texel_word(160, 0, 0x2024));
    EXPECT_EQ(heading.code & 0xFFFFFF, rgb_word(112, 112, 112));
    EXPECT_EQ(StaffRoll.line[0][1][12].code & 0xFFFFFF, rgb_word(0, 238, 0));
    EXPECT_EQ(StaffRoll.closing[0][0].uv_clut, texel_word(160, 72, 0x2024));
    int gaps = 0;
    for (const StaffRollRow &r : StaffRollTable) gaps += r.gap;
    EXPECT_EQ(gaps, 461);
}

TEST_F(EndingTest, TheMessageWaitsThenShowsSixHundredFramesWithFireworks)
{
    PlayerRecord &p = finisher(0, 12);
    int frames = 0, halves = 0, result = 1;
    std::vector<int> pair_frames;
    while (result && frames < 2000) {
        // Emptied before each step, so that the check at frame 61 sees that frame's sounds alone.
        sounds.clear();
        ending_frame({0}, &result);
        frames++;
        if (frames == 60) {
            EXPECT_FALSE(p.flags & PF_HOLD);
        }
        if (frames == 61) {
            EXPECT_TRUE(p.flags & PF_HOLD);
            ASSERT_EQ(sounds.size(), 1u);
            EXPECT_EQ(sounds[0].effect, 12);
        }
        for (int x : fireworks_x) EXPECT_EQ(x, 160);
        if (!fireworks_x.empty()) pair_frames.push_back(frames);
        halves += int(fireworks_x.size());
        if (frames > 61 && result) {
            EXPECT_EQ(big_glyphs, 9);
        }
    }
    // One frame begins the message, 60 wait, 600 show it and one hands back, 662 in all.
    EXPECT_EQ(frames, 1 + 60 + 600 + 1);
    // A pair comes every 50 frames of the 600, so 12 pairs: the first at frame 111, the last at
    // 111 + 11 * 50 = 661.
    EXPECT_EQ(halves, 2 * 12);
    EXPECT_EQ(pair_frames.front(), 61 + 50);
    EXPECT_EQ(pair_frames.back(), 661);
    EXPECT_EQ(p.flags & (PF_HOLD | PF_FINISHED | PF_TOP_OUT_REQUEST), PF_TOP_OUT_REQUEST);
}

TEST_F(EndingTest, EveryTenthPressBringsAnotherPairAndAFrozenTimerStands)
{
    set_flags(GF_TWO_FIELDS);
    finisher(1, 3);
    // Frame 61 sets the timer to 600 and frame 62 takes the first one off, leaving 599.
    for (int f = 0; f < 62; f++) ending_frame({1});
    EXPECT_EQ(Endings[1].timer, 599);
    // With the timer stopped no timed pair can come, so the halves counted below are due to
    // presses: one pair at the 10th and one at the 20th.
    set_flags(GF_TWO_FIELDS | 0x1);
    int halves = 0;
    for (int press = 1; press <= 20; press++) {
        PlayWords.newly_pressed[1] = press % 2 ? IN_A : IN_LEFT;
        ending_frame({1});
        halves += int(fireworks_x.size());
        for (int x : fireworks_x) EXPECT_EQ(x, 260);
        PlayWords.newly_pressed[1] = 0;
        ending_frame({1});
        // A frame without a new press must bring nothing, even while the count still stands at 10
        // or 20.
        EXPECT_TRUE(fireworks_x.empty());
    }
    EXPECT_EQ(halves, 2 * 2);
    EXPECT_EQ(Endings[1].press_count, 20);
    EXPECT_EQ(Endings[1].timer, 599);
    EXPECT_EQ(Endings[1].state, 2);
}

TEST_F(EndingTest, TheMessageBlinksInTheBigFontAndCentresItsLines)
{
    finisher(0, 5);
    for (int f = 0; f < 62; f++) ending_frame({0});
    ASSERT_EQ(Endings[0].timer, 599);
    int b = current_display_index;
    ending_frame({0});
    EXPECT_EQ(big_glyphs, 9);
    // The lines start 42 and 36 pixels left of x = 160, each centred by its own width.
    EXPECT_EQ(Text.big[b][0].xy, screen_xy(118, 80));
    EXPECT_EQ(Text.big[b][0].uv_clut >> 16, text_palette[16 + 15]);
    EXPECT_EQ(menu_glyphs, 8 + 5 + 7 + 2);
    EXPECT_EQ(Text.menu[b][0].xy, screen_xy(124, 100));
    EXPECT_EQ(Text.menu[b][0].uv_clut >> 16, text_palette[12]);
    b = current_display_index;
    ending_frame({0});
    // The palette changes from one frame to the next, which makes the blink; the smaller lines are
    // checked for one palette.
    EXPECT_EQ(Text.big[b][0].uv_clut >> 16, text_palette[16 + 8]);
}

TEST(EndingRecordLookup, EachPlayerHasItsOwnRecordAndNoOtherIndexHasOne)
{
    struct Case {
        int index;
        const EndingRecord *record;
    } cases[] = {{0, &Endings[0]}, {1, &Endings[1]}, {2, nullptr}, {-1, nullptr}, {256, nullptr}};
    // 256 would pass for player 0 if the index were cut to a byte, so it must give null like 2 and
    // -1.
    for (const Case &c : cases) EXPECT_EQ(ending_record(c.index), c.record) << c.index;
}
