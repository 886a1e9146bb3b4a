// The name entry driven frame by frame with scripted input words: the wheel, the
// repeat rule, the end of the entry, the cleaning of the name, the insertion and
// the panel beside the field.
#include "game/cabinet/eeprom_data.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/fonts.h"
#include "game/records/name_entry.h"
#include "game/records/rankings.h"
#include "tests/records/records_fixture.h"

#include <cstring>
#include <string>

// Steps enter_name frame by frame with input words the tests build, and checks the record, the
// ranking tables and the sprites that result. SetUp points the play seams at the fixture's own
// words, swaps the EEPROM calls for stubs and ranks a result so that the record has a place. Tests
// of the entry spend one empty frame first, which takes the record from NAME_START to
// NAME_ENTERING, then press through frame() and tap(). The filter, the insertion and the drawing
// are also called directly, with records set by hand.
enum : uint16_t { RIGHT = 0x2000, LEFT = 0x8000, SHOT1 = 0x80, SHOT2 = 0x10 };

static int g_writes;
// Returns the full length, as a complete write would, and leaves a count for the tests to compare.
static int count_write(const void *, int length, uint32_t)
{
    g_writes++;
    return length;
}
static int no_read(void *, int, uint32_t)
{
    return 0;
}

class NameEntry : public RecordsTest {
  protected:
    // PlayWords holds pointers to these words, so the seams are reset in TearDown before the
    // fixture goes.
    uint32_t history = 0;
    uint16_t pressed[2] = {};
    uint16_t previous = 0;
    uint32_t flags = 0;
    EepromSeams saved_io{};
    NameEntryRecord *e = nullptr;
    PlayerRecord p{};
    int frames = 0;

    void SetUp() override
    {
        RecordsTest::SetUp();
        reset_play_seams();
        PlayWords.input_history = &history;
        PlayWords.newly_pressed = pressed;
        PlayWords.game_flags = &flags;
        saved_io = EepromIo;
        EepromIo.write = count_write;
        EepromIo.read = no_read;
        g_writes = 0;
        reset_rankings(-1);
        e = reinterpret_cast<NameEntryRecord *>(name_entry_record(0));
        memset(e, 0, sizeof *e);
        p.index = 0;
        p.grade = 12;
        p.grade_time = 30000;
        p.level = 345;
        // The place code packs both tables: the low four bits are for table A, the high four for
        // table B, each 1, 2 or 4 for first, second or third and 0 for no place. The grade, time
        // and level of p must be set before this call.
        e->place = uint8_t(rank_result(&p));
        e->active = 1;
    }
    void TearDown() override
    {
        EepromIo = saved_io;
        reset_play_seams();
    }
    // One frame with player 1 holding `held`.
    int frame(uint16_t held)
    {
        // A press is a bit that was up in the frame before: LEFT held, then LEFT with SHOT1
        // (0x8080), gives 0x0080.
        pressed[0] = held & ~previous;
        previous = held;
        history = held;
        int running = enter_name(reinterpret_cast<uint8_t *>(e), &p);
        frames++;
        // The flush empties the sprite banks; without it a long run of frames would fill them.
        flush_ranking_sprites();
        next_frame();
        return running;
    }
    void tap(uint16_t bits, int times = 1)
    {
        // The empty frame lets go of the button, so that the next round counts as a new press.
        for (int i = 0; i < times; i++) {
            frame(bits);
            frame(0);
        }
    }
    // Frames of a hold (counted from 1) in which the wheel stepped.
    std::vector<int> hold_steps(uint16_t bit, int count)
    {
        // A step is seen as a change of the wheel between two frames, so the list holds frame
        // numbers, not distances.
        std::vector<int> steps;
        for (int f = 1; f <= count; f++) {
            uint16_t before = e->wheel;
            frame(bit);
            if (e->wheel != before) steps.push_back(f);
        }
        return steps;
    }
    // Frames until the entry ends, or -1.
    int run_out(void)
    {
        // The count includes the frame that returns 0. The bound keeps an entry that does not end
        // from hanging the test.
        for (int n = 1; n < 4000; n++)
            if (!frame(0)) return n;
        return -1;
    }
};

// Each pair in taps is a button and how often it is tapped; stored is the name expected in both
// tables.
struct Script {
    const char *what;
    std::vector<std::pair<uint16_t, int>> taps;
    const char *stored;
};

TEST_F(NameEntry, ScriptsOfPressesEnterTheirNames)
{
    // From A, one step left is the end mark and twelve are the underscore, with 0 to its right.
    // Confirming a letter leaves the wheel on it, so "B, D, D" needs no turn between the two D's,
    // and its last SHOT1 takes the end mark offered after three letters. In the deletion script
    // SHOT2 goes back to the C with the wheel still on D: the first SHOT1 keeps the C, the next
    // two enter D and D, and the fourth ends.
    const Script table[] = {
        {"three first letters and the end mark", {{SHOT1, 4}}, "QEN"},
        {"the end mark at the first position", {{LEFT, 1}, {SHOT1, 1}}, "QEN"},
        {"B, D, D", {{RIGHT, 1}, {SHOT1, 1}, {RIGHT, 2}, {SHOT1, 3}}, "BDD"},
        {"underscores become spaces", {{LEFT, 12}, {SHOT1, 1}, {RIGHT, 1}, {SHOT1, 1}, {LEFT, 1}, {SHOT1, 2}}, " 0 "},
        {"a reserved word", {{RIGHT, 15}, {SHOT1, 1}, {LEFT, 1}, {SHOT1, 3}}, "QEN"},
        {"a deletion keeps the wheel", {{RIGHT, 2}, {SHOT1, 1}, {RIGHT, 1}, {SHOT2, 1}, {SHOT1, 4}}, "CDD"},
    };
    for (const Script &s : table) {
        SCOPED_TRACE(s.what);
        // The script before left the record inactive and two writes counted, so each one needs a
        // fresh start.
        SetUp();
        ASSERT_EQ(frame(0), 1);
        ASSERT_EQ(e->state, NAME_ENTERING);
        EXPECT_STREQ(e->name, "A");
        for (const auto &t : s.taps) tap(t.first, t.second);
        EXPECT_GT(run_out(), 0);
        EXPECT_STREQ(ranking_table_a[0].name, s.stored);
        EXPECT_STREQ(ranking_table_b[0].name, s.stored);
        EXPECT_EQ(e->active, 0);
        EXPECT_EQ(g_writes, 2) << "table A saved once, to both copies";
    }
}

// Here 'y' is the end mark and 'z' the back mark. Once the back mark is taken the wheel stays on
// it, so repeated SHOT1 walks back from "AAz" to "Az"; at position 0, where that mark is not
// offered, the wheel returns to 0.
TEST_F(NameEntry, AfterThreeLettersOnlyTheEndAndBackMarksAreOffered)
{
    frame(0);
    tap(SHOT1, 3);
    EXPECT_EQ(e->cursor, 3);
    EXPECT_STREQ(e->name, "AAAy");
    tap(RIGHT);
    EXPECT_STREQ(e->name, "AAAz");
    tap(LEFT);
    EXPECT_STREQ(e->name, "AAAy");
    tap(LEFT);
    tap(SHOT1);
    EXPECT_EQ(e->cursor, 2);
    EXPECT_STREQ(e->name, "AAz") << "the back mark takes the third letter's place";
    tap(SHOT1);
    EXPECT_EQ(e->cursor, 1);
    EXPECT_STREQ(e->name, "Az");
    tap(SHOT1);
    EXPECT_EQ(e->cursor, 0);
    EXPECT_EQ(e->wheel, 0);
    EXPECT_STREQ(e->name, "A") << "the first position shows the first letter again";
}

// The wheel is a ring in which the back mark lies between the end mark and A. At position 0 a step
// either way jumps over it; after one letter, LEFT from A lands on it.
TEST_F(NameEntry, TheFirstPositionSkipsTheBackMarkBothWays)
{
    frame(0);
    tap(LEFT);
    EXPECT_EQ(e->wheel, WHEEL_END_MARK);
    tap(RIGHT);
    EXPECT_EQ(e->wheel, 0);
    tap(SHOT1);
    tap(LEFT);
    EXPECT_EQ(e->wheel, WHEEL_BACK_MARK) << "later positions offer it";
}

// The second B in "BB" is just the wheel's letter shown at the cursor, not yet confirmed, so the
// time-out drops it.
TEST_F(NameEntry, ATimeOutKeepsTheLettersBeforeTheCursor)
{
    frame(0);
    tap(RIGHT);
    tap(SHOT1);
    EXPECT_STREQ(e->name, "BB");
    int entering = 0;
    while (e->state == NAME_ENTERING) {
        frame(0);
        entering++;
    }
    EXPECT_EQ(entering + 4, NAME_ENTRY_FRAMES) << "the four frames of the taps count too";
    EXPECT_EQ(e->state, NAME_SAVING) << "no finishing frame after a time-out";
    EXPECT_STREQ(e->name, "B");
    // One saving frame and 120 waiting ones, one fewer than after an end mark.
    EXPECT_EQ(run_out(), 121);
    EXPECT_STREQ(ranking_table_a[0].name, "B");
}

TEST_F(NameEntry, EndMarkGivesOneFinishingOneSavingAndOneHundredTwentyWaitingFrames)
{
    frame(0);
    frame(LEFT);
    // LEFT stays held, so SHOT1 is the one new press and the wheel stays on the end mark.
    frame(LEFT | SHOT1);
    ASSERT_EQ(e->state, NAME_FINISHING);
    EXPECT_EQ(g_writes, 0);
    EXPECT_EQ(run_out(), 122);
    EXPECT_EQ(g_writes, 2);
}

// With both counters at 0 the first repeat comes on frame 34, and each count already on the hold
// or repeat counter brings it one frame nearer: 34 - 1 - 1 = 32 for the first right hold.
TEST_F(NameEntry, AHoldStepsOnThePressThenEveryFifthFrameFromAboutTheThirtieth)
{
    frame(0);
    // The right-hand counters start at 1 (hold and repeat), the left-hand ones at 0.
    EXPECT_EQ(hold_steps(RIGHT, 60), (std::vector<int>{1, 32, 37, 42, 47, 52, 57}));
    frame(0);
    EXPECT_EQ(hold_steps(LEFT, 45), (std::vector<int>{1, 34, 39, 44}));
    // A release clears the hold but keeps the repeat count: right's stood at 3.
    frame(0);
    // Frames 58 to 60 of the first hold followed its last step and left the 3, so the repeat comes
    // at 34 - 3 = 31.
    EXPECT_EQ(hold_steps(RIGHT, 36), (std::vector<int>{1, 31, 36}));
}

TEST_F(NameEntry, AWaitingRepeatEndsTheFrameBeforeTheOtherDirection)
{
    frame(0);
    // Thirty frames stop short of the first repeat on the 32nd, so the next frame is still a
    // waiting one.
    for (int f = 0; f < 30; f++) frame(RIGHT);
    uint16_t wheel = e->wheel;
    frame(RIGHT | LEFT);
    EXPECT_EQ(e->wheel, wheel) << "the left press in a waiting frame is lost";
    frame(LEFT);
    EXPECT_EQ(e->wheel, wheel) << "a held left is no new press";
}

TEST_F(NameEntry, SecondButtonDeletesOnlyWhileTheFirstIsNotHeld)
{
    frame(0);
    tap(RIGHT);
    tap(SHOT1);
    // SHOT1 goes down and is not released, which confirms the second B and sets up the blocked
    // SHOT2.
    frame(SHOT1);
    frame(SHOT1 | SHOT2);
    EXPECT_EQ(e->cursor, 2) << "SHOT2 ignored while SHOT1 is held";
    // SHOT2 has to come up here, or the tap below would bring no new press.
    frame(0);
    tap(SHOT2);
    EXPECT_EQ(e->cursor, 1);
    EXPECT_STREQ(e->name, "BB") << "the letter under the cursor stays";
    tap(SHOT2);
    EXPECT_EQ(e->cursor, 0);
    EXPECT_STREQ(e->name, "B");
    tap(SHOT2);
    EXPECT_EQ(e->cursor, 0) << "nothing before the first position";
}

TEST_F(NameEntry, VersusEntersNoName)
{
    // The flag is read on the first frame, so the entry closes before it leaves NAME_START.
    flags = GF_VERSUS;
    EXPECT_EQ(frame(0), 0);
    EXPECT_EQ(e->active, 0);
    EXPECT_EQ(e->state, NAME_START);
}

// The cut and the change of underscores to spaces come before the name is judged: "__y" becomes
// two blanks and so counts as empty. Names of nothing but A are replaced, while "AAB" stays; "666"
// is replaced, while "66" stays.
TEST_F(NameEntry, FilterCutsAtTheEndMarkAndReplacesEmptyOrReservedNames)
{
    const char *table[][2] = {{"AB_y", "AB "}, {"y", "QEN"},    {"", "QEN"},     {"   ", "QEN"}, {" ", "QEN"},
                              {"A", "QEN"},    {"AA", "QEN"},   {"AAB", "AAB"}, {"AAAy", "QEN"}, {"666", "QEN"},
                              {"66", "66"},    {"__y", "QEN"},  {"B0Z", "B0Z"}, {"SEXy", "QEN"}};
    for (const auto &c : table) {
        NameEntryRecord r{};
        // The terminator is not copied; it comes from the zeroed record, as the longest name here
        // has four characters.
        memcpy(r.name, c[0], strlen(c[0]));
        filter_name(&r);
        EXPECT_STREQ(r.name, c[1]) << c[0];
    }
    NameEntryRecord full{};
    memcpy(full.name, "BCDEF", 5);
    filter_name(&full);
    EXPECT_STREQ(full.name, "BCDE") << "no NUL in the buffer: its last byte becomes one";
}

TEST_F(NameEntry, InsertionMovesRowsDownAndKeepsTheBytesItDoesNotWrite)
{
    memcpy(ranking_table_a[0].name, "ABCDEFG", 7);
    ranking_table_a[0].reserved = 5;
    ranking_table_a[0].carried = 77;
    // Copied after the marker bytes are set, so row 1 must receive them along with the rest of old
    // row 0.
    RankingRow old_a[3], old_b[3];
    memcpy(old_a, ranking_table_a, sizeof old_a);
    memcpy(old_b, ranking_table_b, sizeof old_b);
    NameEntryRecord r{};
    memcpy(r.name, "KIM", 4);
    p.all_clears = 3;
    r.place = 0x11;
    insert_ranking(&r, &p);
    // Four bytes are written, terminator included, so "EFG" of the old name remains behind it; a
    // string compare would not see that.
    EXPECT_EQ(memcmp(ranking_table_a[0].name, "KIM\0EFG", 7), 0);
    EXPECT_EQ(ranking_table_a[0].reserved, 5);
    EXPECT_EQ(ranking_table_a[0].carried, 77u);
    EXPECT_EQ(ranking_table_a[0].grade, 12);
    EXPECT_EQ(ranking_table_a[0].grade_time, 30000u);
    EXPECT_EQ(ranking_table_a[0].level, 345);
    EXPECT_EQ(ranking_table_a[0].all_clears, 3);
    EXPECT_EQ(memcmp(&ranking_table_a[1], &old_a[0], 20), 0);
    EXPECT_EQ(memcmp(&ranking_table_a[2], &old_a[1], 20), 0);
    EXPECT_EQ(memcmp(&ranking_table_b[1], &old_b[0], 20), 0);
    // A third place changes the last row only; a code naming no place changes nothing.
    memcpy(old_a, ranking_table_a, sizeof old_a);
    r.place = 0x04;
    insert_ranking(&r, &p);
    EXPECT_EQ(memcmp(ranking_table_a, old_a, 40), 0);
    EXPECT_STREQ(ranking_table_a[2].name, "KIM");
    memcpy(old_a, ranking_table_a, sizeof old_a);
    memcpy(old_b, ranking_table_b, sizeof old_b);
    // 0x06 and 0x07 set several place bits for table A, 0x60 and 0x70 for table B, so none of them
    // matches a single row.
    for (uint8_t bad : {0x06, 0x07, 0x60, 0x70}) {
        r.place = bad;
        insert_ranking(&r, &p);
    }
    EXPECT_EQ(memcmp(ranking_table_a, old_a, sizeof old_a), 0);
    EXPECT_EQ(memcmp(ranking_table_b, old_b, sizeof old_b), 0);
}

TEST_F(NameEntry, DamagedCursorAndWheelStayInsideTheRecord)
{
    frame(0);
    // Both values lie far outside their ranges. One frame must bring them back before they index
    // the name or the glyphs; the cursor goes to 3, its last position.
    e->cursor = 900;
    e->wheel = 5000;
    tap(RIGHT);
    EXPECT_EQ(e->cursor, 3);
    EXPECT_LT(e->wheel, NAME_WHEEL_GLYPHS);
    EXPECT_EQ(e->active, 1);
}

struct PanelPiece {
    int x, y, u, v, w, h;
};

static std::vector<PanelPiece> panel_pieces(void)
{
    std::vector<PanelPiece> out;
    for (const LinkedPacket &k : entry_packets(current_display_buffer, OT_NAME_ENTRY)) {
        // The draw mode packet has no position or size to read as a sprite.
        if (k.code() == 0xE1) continue;
        SpriteView s = sprite_of(k.packet);
        out.push_back({s.x, s.y, s.u, s.v, s.w, s.h});
    }
    return out;
}

TEST_F(NameEntry, PanelShowsThePlacesBesideTheFieldOfEachLayout)
{
    init_name_entry_sprites(0);
    init_name_entry_sprites(1);
    // The place picks the label's u at v 130: 0, 75 or 150 for first, second or third; no place
    // uses (0, 114). Thus 0x24 is third in table A (150) and second in table B (75). One field
    // puts either player's panel at x 122, two fields at 19 and 225.
    const struct {
        uint32_t flags;
        int player;
        uint8_t place;
        int x;
        int a_u, a_v, b_u, b_v;
    } table[] = {
        {0, 0, 0x11, 122, 0, 130, 0, 130},   {0, 1, 0x24, 122, 150, 130, 75, 130},
        {GF_TWO_FIELDS, 0, 0x00, 19, 0, 114, 0, 114}, {GF_TWO_FIELDS, 1, 0x42, 225, 75, 130, 150, 130},
    };
    for (const auto &c : table) {
        SCOPED_TRACE(c.x);
        flags = c.flags;
        NameEntryRecord r{};
        r.place = c.place;
        PlayerRecord q{};
        q.index = uint8_t(c.player);
        // 3723 frames at 60 a second are 62 seconds and 3 frames, and 3/60 is 0.05.
        q.grade_time = 3723;
        draw_name_entry(&r, &q);
        std::vector<LinkedPacket> linked = entry_packets(current_display_buffer, OT_NAME_ENTRY);
        ASSERT_EQ(linked.size(), 8u);
        EXPECT_EQ(linked[0].code(), 0xE1) << "the draw mode comes first";
        EXPECT_EQ(linked[0].words()[0], 0xE1000200u | font_tpage(1));
        // Drawn last linked first: pieces 6 to 0.
        std::vector<PanelPiece> got = panel_pieces();
        // In this order the label for table B (y 110) comes before the one for table A (y 64).
        const PanelPiece want[7] = {{c.x, 171, 74, 128, 75, 2},  {c.x, 136, 160, 98, 44, 16},
                                    {c.x, 188, 120, 98, 24, 8},  {c.x, 110, c.b_u, c.b_v, 75, 16},
                                    {c.x, 90, 80, 98, 32, 16},   {c.x, 64, c.a_u, c.a_v, 75, 16},
                                    {c.x, 44, 0, 98, 62, 16}};
        for (int i = 0; i < 7; i++) {
            EXPECT_EQ(got[i].x, want[i].x) << i;
            EXPECT_EQ(got[i].y, want[i].y) << i;
            EXPECT_EQ(got[i].u, want[i].u) << i;
            EXPECT_EQ(got[i].v, want[i].v) << i;
            EXPECT_EQ(got[i].w, want[i].w) << i;
            EXPECT_EQ(got[i].h, want[i].h) << i;
        }
        // The grade time in the narrow advance: 01:02:05.
        std::vector<SpriteView> time = written_text();
        ASSERT_EQ(time.size(), 8u);
        // A digit moves the pen 10 and a colon 6, so the second pair starts at 20 + 6 = 26.
        const int xs[8] = {0, 10, 20, 26, 36, 46, 52, 62};
        for (int i = 0; i < 8; i++) {
            EXPECT_EQ(time[i].x, c.x + xs[i]);
            EXPECT_EQ(time[i].y, 158);
            EXPECT_EQ(time[i].clut, ranking_palette[0]);
        }
        flush_ranking_sprites();
        next_frame();
    }
}

TEST_F(NameEntry, EnteredLettersBlinkAtTheCursorAndTheWholeNameAtTheEnd)
{
    frame(0);
    tap(RIGHT);
    tap(SHOT1);
    // cursor 1 on "B"; the letters are written alone, 12 apart.
    for (uint16_t timer : {uint16_t(1000), uint16_t(1004)}) {
        e->timer = timer;
        draw_entered_name(e, 0);
        std::vector<SpriteView> got = written_text();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].x, 147);
        EXPECT_EQ(got[0].clut, ranking_palette[8]);
        EXPECT_EQ(got[1].x, 159);
        EXPECT_EQ(got[1].y, 185);
        EXPECT_EQ(got[1].clut, ranking_palette[timer & 4 ? 8 : 15]);
        // Nothing is flushed here, so the font is reset to keep this round's letters out of the
        // next count.
        init_ranking_font();
    }
    e->state = NAME_FINAL_WAIT;
    memcpy(e->name, "KIM", 4);
    for (uint16_t countdown : {uint16_t(100), uint16_t(102)}) {
        // In the final wait right_hold serves as the countdown, and its bit 1 blinks the whole
        // name: clear in 100, set in 102.
        e->right_hold = countdown;
        draw_entered_name(e, 0);
        std::vector<SpriteView> got = written_text();
        ASSERT_EQ(got.size(), 3u);
        for (const SpriteView &s : got) EXPECT_EQ(s.clut, ranking_palette[countdown & 2 ? 8 : 15]);
        init_ranking_font();
    }
    e->state = NAME_SAVING;
    draw_entered_name(e, 0);
    EXPECT_TRUE(written_text().empty());
}
