// The demonstrations on the synthetic set's recordings and fields, run by the title
// thread frame by frame: the lessons walk their steps, the long demonstrations play
// the same game every time and end on time, and missing or oversized files are
// handled without reading or writing past their room.
#include "game/attract/demo.h"
#include "game/attract/title.h"
#include "game/cabinet/rom_files.h"
#include "game/main/game_threads.h"
#include "game/main/ram_layout.h"
#include "game/play/play_frame.h"
#include "port/board_memory.h"
#include "tests/attract/attract_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace {

// Inside the tests built on this fixture, Demo means this class, so the game's own object of that
// name has to be written ::Demo.
class Demo : public AttractTest {
  protected:
    void SetUp() override
    {
        AttractTest::SetUp();
        RegionCode = 3;
        // The title thread takes its first frame here, before start_kind overwrites its words.
        frame();
    }
    // The next frame shows the demonstration of the kind from its start.
    static void start_kind(uint8_t kind)
    {
        // The words are set by hand instead of waiting for the attract cycle to come round. Page
        // step 0 begins the demonstration afresh, so this may also be called while one is running,
        // as LongDemo's play() does.
        DemoKind = kind;
        title()->words[TITLE_ATTRACT_PAGE] = ATTRACT_DEMO;
        title()->words[TITLE_PAGE_STEP] = 0;
    }
    static bool in_demo()
    {
        return word(TITLE_ATTRACT_PAGE) == ATTRACT_DEMO;
    }
    static RomDirectoryEntry *entry(const char *name)
    {
        // The list ends at an entry with an empty name. The result points into the live directory,
        // so a test that edits it changes what later loads find.
        auto *e = reinterpret_cast<RomDirectoryEntry *>(RomDirectory);
        for (; e->name[0]; e++)
            if (!strcmp(e->name, name)) return e;
        return nullptr;
    }
    static void hide(const char *name)
    {
        RomDirectoryEntry *e = entry(name);
        ASSERT_NE(e, nullptr);
        // One changed letter makes the lookup by name fail. It must not be a zero, because an
        // empty name ends the list and would hide the entries after it too.
        e->name[0] = '_';
    }
};

struct CourseCase {
    const char *name;
    uint8_t kind;
    // Pairs of page step and demo step in the order they appear; a pair that stands for many
    // frames is listed once. The short course's list is the first 14 entries of the full one,
    // which goes on from {4, 2} to {5, 2}.
    std::vector<std::pair<int, int>> steps;
};
const CourseCase k_courses[] = {
    {"course", DEMO_COURSE, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4},  {2, 5},  {2, 6},  {2, 7},
                             {3, 7}, {4, 0}, {4, 1}, {4, 2}, {5, 2}, {6, 1}, {6, 10}, {6, 11}, {6, 12}, {6, 13}}},
    {"short course",
     DEMO_SHORT_COURSE,
     {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 7}, {4, 0}, {4, 1}, {4, 2}}},
};

class Course : public Demo, public testing::WithParamInterface<CourseCase> {};

TEST_P(Course, TheRecordingsWalkEveryLessonStepAndTheRankingFollows)
{
    start_kind(GetParam().kind);
    std::vector<std::pair<int, int>> steps;
    bool frozen_read = false, page_shown = false;
    int n = 0;
    // The limit turns a demonstration that never ends into a failed page check below instead of a
    // hang.
    for (; n < 8000 && in_demo(); n++) {
        std::pair<int, int> now{word(TITLE_PAGE_STEP), word(TITLE_DEMO_STEP)};
        if (steps.empty() || steps.back() != now) steps.push_back(now);
        bool frozen = GameFlags & 0x1;
        uint16_t read = word(TITLE_DEMO_FRAMES);
        frame();
        // The freeze flag and the counter were taken before the frame, so a changed counter means
        // a stopped game read a word. The frame that leaves the demonstration and odd page steps
        // are left out of the check.
        if (frozen && word(TITLE_DEMO_FRAMES) != read && in_demo() && word(TITLE_PAGE_STEP) % 2 == 0)
            frozen_read = true;
        // The pair was taken before the frame ran, so this looks at what a frame begun in step {2,
        // 1} drew. One sighting is enough.
        if (now == std::pair<int, int>{2, 1}) page_shown |= text_at(130, 130); // page 0's first line
    }
    EXPECT_EQ(steps, GetParam().steps);
    EXPECT_EQ(word(TITLE_ATTRACT_PAGE), ATTRACT_RANKING_PAGE);
    EXPECT_FALSE(frozen_read) << "a stopped game reads no recorded word";
    EXPECT_TRUE(page_shown);
}

INSTANTIATE_TEST_SUITE_P(BothCourses, Course, testing::ValuesIn(k_courses),
                         [](const testing::TestParamInfo<CourseCase> &i) {
                             // Test names may hold only letters, digits and underscores, so the
                             // case's own name, with its space, cannot be used.
                             return std::string(i.param.kind == DEMO_COURSE ? "Course" : "ShortCourse");
                         });

TEST_F(Demo, EachStoppedPageStandsNinetyFramesThenPlayGoesOn)
{
    start_kind(DEMO_COURSE);
    for (int n = 0; n < 2000 && !(word(TITLE_PAGE_STEP) == 2 && word(TITLE_DEMO_STEP) == 1); n++) frame();
    ASSERT_EQ(word(TITLE_DEMO_STEP), 1);
    int frozen = 0;
    // The limit lies well above 90, so a page that stands too long gives a wrong count instead of
    // being cut off at the right one.
    for (int n = 0; n < 200 && (GameFlagsShadow & 0x1); n++) {
        frame();
        frozen++;
    }
    EXPECT_EQ(frozen, 90);
    EXPECT_EQ(PlayerRecords[0].flags & PF_HOLD, 0u);
}

// An FNV-1a hash of the field's bytes, so two runs can be compared by one number a frame. A
// falling piece is mixed in at the end: piece 3 at x 5, y 10 adds 3 ^ 0x500 ^ 10 = 0x509.
uint32_t field_hash(void)
{
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&PlayerRecords[0].field);
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < sizeof(Playfield); i++) h = (h ^ b[i]) * 16777619u;
    const PlayerRecord &p = PlayerRecords[0];
    // The piece's place counts while it is in the field.
    bool falling = p.sub_state == STEP_FALLING || p.sub_state == STEP_LOCK;
    return h ^ (falling ? p.active_piece ^ uint32_t(p.x) << 8 ^ p.y : 0);
}

class LongDemo : public Demo, public testing::WithParamInterface<uint8_t> {
  protected:
    // Gives one hash for each frame after the first, so 900 frames yield up to 899. A
    // demonstration that ends early gives a shorter list, which also makes two runs compare
    // unequal.
    std::vector<uint32_t> play(int frames)
    {
        start_kind(GetParam());
        std::vector<uint32_t> boards;
        frame(); // the start: the field is the waiting one until the set-up
        for (int n = 1; n < frames && in_demo(); n++) {
            frame();
            boards.push_back(field_hash());
        }
        return boards;
    }
};

TEST_P(LongDemo, TwoRunsPlayTheSameGameFrameByFrame)
{
    std::vector<uint32_t> first = play(900);
    // Kept now because the second run plays in the same player record. That run starts straight
    // after the first, so state left over from it would show as a difference.
    uint16_t lines = PlayerRecords[0].lines;
    std::vector<uint32_t> second = play(900);
    EXPECT_EQ(first, second);
    EXPECT_EQ(PlayerRecords[0].lines, lines);
    EXPECT_GT(PlayerRecords[0].pieces_dealt, 10) << "the recording plays";
    EXPECT_GE(PlayerRecords[0].level, 500);
}

TEST_P(LongDemo, ItEndsAtItsLastFrameOrAtATopOut)
{
    start_kind(GetParam());
    int end = GetParam() == DEMO_TOP_CLASS ? 4460 : 5000;
    int n = 0;
    while (n < 6000 && in_demo()) {
        frame();
        n++;
    }
    // The sum is one start frame, 82 of intro and the play itself: 4543 for the top class and 5083
    // for the third. A sub-state below STEP_TOP_OUT means the game lasted to the end; a top-out
    // must finish sooner.
    if (PlayerRecords[0].sub_state < STEP_TOP_OUT)
        EXPECT_EQ(n, 1 + 82 + end);
    else
        EXPECT_LT(n, 1 + 82 + end);
    EXPECT_GT(PlayerRecords[0].pieces_dealt, 10) << "the recording plays";
    EXPECT_EQ(word(TITLE_ATTRACT_PAGE), ATTRACT_RANKING_PAGE);
    EXPECT_TRUE(PlayerRecords[0].flags & PF_HOLD);
    EXPECT_TRUE(GameFlagsShadow & 0x1);
}

TEST_P(LongDemo, ATopOutEndsItAtOnce)
{
    start_kind(GetParam());
    // A hundred frames go past the 83 of start and intro, so play is under way when the field is
    // filled.
    for (int n = 0; n < 100; n++) frame();
    ASSERT_TRUE(in_demo());
    for (int row = 1; row <= 21; row++)
        for (int c = 1; c <= 9; c++) PlayerRecords[0].field.cell[row][c] = 3;
    int n = 0;
    while (n < 200 && in_demo()) {
        frame();
        n++;
    }
    EXPECT_FALSE(in_demo());
    EXPECT_GE(PlayerRecords[0].sub_state, STEP_TOP_OUT);
    EXPECT_LT(n, 200);
}

TEST_P(LongDemo, TheIntroStandsEightyTwoFramesWithItsCaptions)
{
    start_kind(GetParam());
    frame();
    // Taken after the start frame. The counter must hold this value through the 82 intro frames
    // and one more, and move on the 84th.
    uint16_t read = word(TITLE_DEMO_FRAMES);
    for (int n = 0; n < 82; n++) {
        frame();
        EXPECT_EQ(word(TITLE_DEMO_FRAMES), read) << "intro frame " << n;
    }
    EXPECT_EQ(word(TITLE_PAGE_STEP), 3);
    // The mask checks three bits at once: 0x4000 and 0x0100 must be set and the freeze bit 0x1
    // clear.
    EXPECT_EQ(GameFlagsShadow & 0x4101u, 0x4100u) << "pieces from the list, the left field, unfrozen";
    EXPECT_EQ(InputHistory[1] & INPUT_SHOT1, GetParam() == DEMO_TOP_CLASS ? static_cast<uint32_t>(INPUT_SHOT1) : 0u);
    frame();
    EXPECT_EQ(word(TITLE_DEMO_FRAMES), read) << "the first frame still sees the intro's flags";
    frame();
    EXPECT_EQ(word(TITLE_DEMO_FRAMES), read + 1);
}

INSTANTIATE_TEST_SUITE_P(BothClasses, LongDemo, testing::Values(DEMO_TOP_CLASS, DEMO_THIRD_CLASS),
                         [](const testing::TestParamInfo<uint8_t> &i) {
                             return std::string(i.param == DEMO_TOP_CLASS ? "TopClass" : "ThirdClass");
                         });

TEST_F(Demo, AMissingRecordingEndsTheDemonstrationAndTheAttractGoesOn)
{
    const struct {
        uint8_t kind;
        const char *file;
        int frames; // to the end, when known
    } cases[] = {
        {DEMO_COURSE, "PLYD00.HEX", 1}, {DEMO_TOP_CLASS, "PLYDXXX.HEX", 2}, {DEMO_SHORT_COURSE, "PLYD02.HEX", 0}};
    for (const auto &c : cases) {
        copy_rom_directory();
        hide(c.file);
        start_kind(c.kind);
        int n = 0;
        while (n < 3000 && in_demo()) {
            frame();
            n++;
        }
        EXPECT_EQ(word(TITLE_ATTRACT_PAGE), ATTRACT_RANKING_PAGE) << c.file;
        EXPECT_LT(n, 3000) << c.file;
        // Zero marks a case whose length is not fixed; it only has to end within the limit.
        if (c.frames) {
            EXPECT_EQ(n, c.frames) << c.file;
        }
    }
}

TEST_F(Demo, AFieldFileFillsOnlyTheField)
{
    RomDirectoryEntry *e = entry("MAP00.DAT");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->size, sizeof(Playfield));
    // The entry now claims four fields' worth of data, so a copy that went by the file's size
    // would run on into the rest of the player record.
    e->size = 4 * sizeof(Playfield);
    PlayerRecord &p = PlayerRecords[0];
    memset(&p, 0x5A, sizeof p);
    PlayerRecord before = p;
    ASSERT_TRUE(load_demo_field("MAP00.DAT"));
    // The 0x5A fill makes stray writes visible: from rising_queue to the record's end nothing may
    // differ, while the field itself must.
    EXPECT_EQ(memcmp(&p.rising_queue, &before.rising_queue, sizeof p - offsetof(PlayerRecord, rising_queue)), 0);
    EXPECT_NE(memcmp(&p.field, &before.field, sizeof p.field), 0);
    EXPECT_EQ(p.field.cell[0][0], 1) << "the file's floor";

    hide("MAP01.DAT");
    // Refilling with the same byte makes the record equal to the earlier copy again, so that copy
    // serves for the failed load as well.
    memset(&p, 0x5A, sizeof p);
    EXPECT_FALSE(load_demo_field("MAP01.DAT"));
    EXPECT_EQ(memcmp(&p, &before, sizeof p), 0) << "nothing copied from a failed load";
}

TEST_F(Demo, ARecordingIsReadOnlyToItsRoomAndThenGivesNoInput)
{
    uint8_t *buffer = ConsoleRamImage + RAM_DEMO_INPUT;
    memset(buffer, 0xEE, 64);
    // Room is given in bytes and the result in words: 20 bytes hold 10 words, and byte 20 is the
    // first that must stay untouched.
    ASSERT_EQ(load_demo_recording("PLYD00.HEX", 20), 10);
    EXPECT_EQ(buffer[20], 0xEE) << "nothing past the room";
    uint16_t first;
    memcpy(&first, buffer, 2);
    EXPECT_EQ(next_demo_word(), first);
    for (int i = 1; i < 10; i++) next_demo_word();
    // All ten words are used up by now. Further reads give 0 and leave the read position at 10.
    for (int i = 0; i < 3; i++) EXPECT_EQ(next_demo_word(), 0);
    EXPECT_EQ(::Demo.read_position, 10u);
    hide("PLYD01.HEX");
    EXPECT_EQ(load_demo_recording("PLYD01.HEX", 4096), -1);
}

// Puts a recording into the board's data area and points the file's entry at it.
static void store_recording(RomDirectoryEntry *e, const std::vector<uint16_t> &words)
{
    // Each call writes to the same place, so a newly stored recording replaces the one before it.
    memcpy(PortBoardToHost(BOARD_ROM_AREA), words.data(), 2 * words.size());
    e->address = 0x5fb80000u;
    e->size = uint32_t(2 * words.size());
}

// A course masks off no bit that is 0x1, and that bit moves nothing in the game, so
// lesson 1 plays on the recording until it runs out.
TEST_F(Demo, ALessonPlaysARecordingOfThreeThousandFramesWhole)
{
    constexpr int WORDS = 3000;
    RomDirectoryEntry *e = entry("PLYD00.HEX");
    ASSERT_NE(e, nullptr);
    store_recording(e, std::vector<uint16_t>(WORDS, 0x0001));
    start_kind(DEMO_COURSE);
    int marked = 0, read = 0;
    // Twice the recording's length leaves time for frames that read nothing, such as the start and
    // the stopped pages. The loop ends after read 3001, the first past the recording.
    for (int n = 0; n < 2 * WORDS && in_demo() && read <= WORDS; n++) {
        uint16_t before = word(TITLE_DEMO_FRAMES);
        frame();
        if (word(TITLE_DEMO_FRAMES) == before) continue;
        read++;
        marked += InputHistory[1] & 0x0001; // the vertical blank moved it on
    }
    ASSERT_TRUE(in_demo());
    EXPECT_EQ(word(TITLE_PAGE_STEP), 2) << "still lesson 1";
    EXPECT_EQ(::Demo.loaded_words, uint32_t(WORDS));
    EXPECT_EQ(read, WORDS + 1);
    EXPECT_EQ(marked, WORDS) << "every recorded word reached the game, then none";
}

TEST_F(Demo, ARecordingLongerThanItsBufferIsCutAtItsEndWithAMessage)
{
    uint32_t room = RAM_DEMO_END - RAM_DEMO_INPUT;
    std::vector<uint16_t> words(room / 2 + 500);
    // Each word holds its own index, cut to 16 bits, so a value read back tells which place it
    // came from.
    for (size_t i = 0; i < words.size(); i++) words[i] = uint16_t(i);
    RomDirectoryEntry *e = entry("PLYDXXX.HEX");
    ASSERT_NE(e, nullptr);
    store_recording(e, words);
    uint8_t *after = ConsoleRamImage + RAM_DEMO_END;
    memset(after, 0xEE, 16);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_demo_recording("PLYDXXX.HEX", demo_input_room()), int32_t(room / 2));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("PLYDXXX.HEX"), std::string::npos) << err;
    for (int i = 0; i < 16; i++) EXPECT_EQ(after[i], 0xEE) << "nothing past the buffer";
    // Skips all but the last word that fits, so the next two reads fall on either side of the
    // buffer's end.
    for (uint32_t i = 0; i < room / 2 - 1; i++) next_demo_word();
    EXPECT_EQ(next_demo_word(), uint16_t(room / 2 - 1)) << "the buffer's last word";
    EXPECT_EQ(next_demo_word(), 0);

    // The boundary case: exactly as many words as fit must load with the same count and print no
    // message.
    store_recording(e, std::vector<uint16_t>(words.begin(), words.begin() + room / 2));
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_demo_recording("PLYDXXX.HEX", demo_input_room()), int32_t(room / 2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a recording that fills it exactly is whole";
}

TEST_F(Demo, ThePanelMirrorsTheLeverAndTheButtons)
{
    start_kind(DEMO_COURSE);
    frame();
    frame();
    // No frame runs after this, so the display index stays put and d remains the set of packets
    // the checks read.
    DemoScreenPackets &d = *demo_screen(current_display_index);
    // The low byte is u and the next is v: 0x2098 gives {152, 32}, the lever expected for the
    // third step.
    auto uv = [](const SpriteRecord &s) { return std::pair<int, int>(s.uv_clut & 0xFF, s.uv_clut >> 8 & 0xFF); };
    struct Step {
        uint16_t held;
        int frames;
        std::pair<int, int> lever, shot2;
        uint32_t shot2_grey;
    };
    // The steps share running frame counters, so their order matters: the second expects the lever
    // picture that the first left behind.
    const Step steps[] = {
        {INPUT_DOWN, 7, {0, 0}, {140, 128}, 128},               // down: its frames stop at the sixth
        {INPUT_DOWN | INPUT_RIGHT, 1, {0, 0}, {140, 128}, 128}, // down goes before right and keeps its frame
        {INPUT_RIGHT, 2, {152, 32}, {140, 128}, 128},           // right counts from 0 again
        {INPUT_LEFT | INPUT_SHOT2, 8, {0, 64}, {0, 128}, 255},  // the button's frames stop at the seventh
        {INPUT_UP, 1, {190, 128}, {140, 128}, 128},             // up is no direction
    };
    // The frames already run may have moved these counters, and the expected pictures count from
    // zero.
    memset(::Demo.lever_frames, 0, sizeof ::Demo.lever_frames);
    for (const Step &s : steps) {
        for (int i = 0; i < s.frames; i++) {
            InputHistory[0] = s.held;
            draw_lever_display();
        }
        EXPECT_EQ(uv(d.panel[0]), s.lever) << std::hex << s.held;
        EXPECT_EQ(uv(d.panel[2]), s.shot2) << std::hex << s.held;
        // The top byte of the word is masked off, leaving the 24 colour bits to compare.
        EXPECT_EQ(d.panel[2].code & 0xFFFFFF, grey_word(s.shot2_grey)) << std::hex << s.held;
    }
}

} // namespace
