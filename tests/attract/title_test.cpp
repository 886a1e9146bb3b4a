// The title thread in the real thread table, frame by frame, on the synthetic set's
// game ROMs: the attract pages in order, the title screen's coins, credits and free
// play, the start presses and the secret start commands.
#include "game/attract/demo.h"
#include "game/attract/title.h"
#include "game/cabinet/rom_files.h"
#include "game/main/game_threads.h"
#include "game/versus/versus_state.h"
#include "port/board_memory.h"
#include "port/model_render.h"
#include "tests/attract/attract_fixture.h"
#include "tests/present/ot_walk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Music is sent during the attract only with this setting.
constexpr uint16_t ATTRACT_SOUND = 0x40;

// Each test steps the title thread with the inherited frame(), passing the two players' pad words,
// and changes coins, credits or flags between frames. Results are read back from the thread's own
// words, the coin record and GameFlagsShadow. These are globals, so a value set before frame() is
// what that frame's code sees.
class Title : public AttractTest {
  protected:
    void SetUp() override
    {
        // The base set-up goes first; the coin settings and credit slots below then overwrite
        // whatever it left.
        AttractTest::SetUp();
        CoinSettings = ATTRACT_SOUND;
        // Each player draws on a pool of their own, so a test can tell from the pools whose credit
        // was taken.
        CreditSlot[0] = 0;
        CreditSlot[1] = 1;
    }
    // Frames until the thread shows the title screen, at most `limit`.
    static int frames_to_title_screen(int limit = 10)
    {
        // Counting from 1 makes the result the number of frames run. A screen that never comes
        // gives -1, which is why callers assert a result above 0.
        for (int n = 1; n <= limit; n++) {
            frame();
            if (word(TITLE_STATE) == TITLE_SCREEN) return n;
        }
        return -1;
    }
    // The start's frame hands the thread over to the game.
    static bool handed_over()
    {
        // Both halves are needed: the state asks for a restart and the entry says what restarts,
        // here the game launcher instead of the title thread.
        return title()->state == THREAD_RESTART && title()->entry == game_thread_launcher;
    }
    static void insert_credit(int pool = 0)
    {
        // Sets the pool to exactly one credit instead of adding one, and leaves the coin count
        // alone.
        Coins.credits[pool] = 1;
    }
};

TEST_F(Title, AttractPagesFollowInOrderWithTheirLengths)
{
    RegionCode = 1; // the notice page is shown in this region only
    struct Page {
        uint16_t page;
        int frames;
    };
    std::vector<Page> seen;
    std::vector<uint8_t> kinds;
    // The bound ends the test if the thread sticks on a page. The loop stops on the first frame of
    // the eighth page, so that page proves the order and its length means nothing.
    for (int n = 0; n < 12000 && seen.size() < 8; n++) {
        frame();
        // Read after the frame has run, so the frame in which the page changes counts towards the
        // new page.
        uint16_t page = word(TITLE_ATTRACT_PAGE);
        if (seen.empty() || seen.back().page != page) {
            seen.push_back({page, 0});
            // Sampled on the page's first frame; kinds and seen grow together and share their
            // indexes.
            kinds.push_back(DemoKind);
        }
        seen.back().frames++;
    }
    // Ends the test here if pages are missing, since the checks below index both vectors directly.
    ASSERT_GE(seen.size(), 8u);
    std::vector<uint16_t> order;
    for (const Page &p : seen) order.push_back(p.page);
    EXPECT_EQ(order, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 0}));
    EXPECT_EQ(seen[0].frames, 1) << "the reset; its second frame hands over to the logos";
    // Adds up to 964 frames: 1, then 301 for each logo and 361 for the full picture.
    EXPECT_EQ(seen[1].frames, 1 + (1 + 240 + 60) * 2 + (1 + 300 + 60)) << "two logos and the full picture";
    EXPECT_EQ(seen[2].frames, 1 + 300) << "the notice";
    EXPECT_EQ(seen[3].frames, 360 + 30 + 1 + 360 + 30 + 1) << "both title images";
    // Adds up to 755 frames. Pages 4 and 6 have no length check; only their place in the order is
    // held.
    EXPECT_EQ(seen[5].frames, 1 + 60 + 334 + 300 + 60) << "the ranking page";
    EXPECT_EQ(kinds[4], DEMO_COURSE) << "the first pass shows the how-to-play course";
}

TEST_F(Title, OtherRegionsSkipTheNoticeAndTheThirdLogoPageStartsItsMusic)
{
    RegionCode = 3;
    bool notice = false;
    int music_at = -1;
    for (int n = 1; n < 1200 && word(TITLE_ATTRACT_PAGE) < ATTRACT_DEMO; n++) {
        frame();
        // The page number alone is not enough: the thread may pass through the notice page at step
        // 0, and only a later step counts as showing it.
        notice |= word(TITLE_ATTRACT_PAGE) == ATTRACT_NOTICE && word(TITLE_PAGE_STEP) != 0;
        // Keeps the frame number of the last 0x409 request; with none, music_at stays -1 and the
        // check below fails.
        for (uint16_t m : queued_music())
            if (m == 0x409) music_at = n;
    }
    EXPECT_FALSE(notice);
    // The full picture's page starts at frame 2 + 1 + 2 * 301 + 1 and its timer reads 270 31 frames in.
    EXPECT_EQ(music_at, 2 + 1 + 2 * 301 + 1 + 31);
}

TEST_F(Title, AfterAGameTheRankingComesFirstThenTheCourse)
{
    // The thread is ended and started again so that its very first frame already finds
    // ShowRankingNext set.
    kill_game_thread(0);
    ShowRankingNext = 1;
    start_game_thread(0, title_thread);
    frame();
    EXPECT_EQ(word(TITLE_ATTRACT_PAGE), ATTRACT_RANKING_PAGE);
    // The request works once: the frame that obeys it also clears it, so the next pass is not
    // affected.
    EXPECT_EQ(ShowRankingNext, 0u);
    for (int n = 0; n < 4000 && word(TITLE_ATTRACT_PAGE) != ATTRACT_DEMO; n++) frame();
    EXPECT_EQ(word(TITLE_ATTRACT_PAGE), ATTRACT_DEMO);
    EXPECT_EQ(DemoKind, DEMO_COURSE);
}

TEST_F(Title, ACoinDuringTheDemonstrationBringsUpTheTitleScreen)
{
    for (int n = 0; n < 3000 && word(TITLE_ATTRACT_PAGE) != ATTRACT_DEMO; n++) frame();
    // Moves well into the demonstration, so the coin does not fall on the page's opening frames.
    for (int n = 0; n < 50; n++) frame();
    ASSERT_EQ(word(TITLE_ATTRACT_PAGE), ATTRACT_DEMO);
    // The result is dropped on purpose: the call empties the queue, so the next one returns only
    // what the coin's frame sent.
    queued_music();
    Coins.coins[0] = 1;
    frame();
    EXPECT_EQ(word(TITLE_STATE), 2) << "state 1 ran in the coin's frame";
    // The braces make a list holding the single request 0, not an empty list.
    EXPECT_EQ(queued_music(), std::vector<uint16_t>{0});
    frame();
    frame();
    // Three frames from the coin to the title screen, the same count a credit needs in the next
    // test.
    EXPECT_EQ(word(TITLE_STATE), TITLE_SCREEN);
    EXPECT_EQ(PromptHold, 0);
    // 0xBD0000 is the sum of the six command bits in k_commands, and 0x600 covers the playing
    // bits.
    EXPECT_EQ(GameFlagsShadow & 0x00BD0600u, 0u) << "no playing or command bits";
}

TEST_F(Title, ACreditStartsPlayerOneAndTakesOneCredit)
{
    insert_credit();
    ASSERT_EQ(frames_to_title_screen(), 3);
    // Kept as a starting value, so the check holds whatever the counter stood at before.
    uint32_t plays = NormalPlayCount;
    frame(INPUT_START);
    EXPECT_TRUE(handed_over());
    EXPECT_EQ(Coins.credits[0], 0);
    // Comparing the whole 0x1600 group also shows that player two's bits stayed clear; that
    // player's start sets 0x1400.
    EXPECT_EQ(GameFlagsShadow & 0x1600u, GF_PLAYING_P1);
    EXPECT_EQ(NormalPlayCount, plays + 1);
    EXPECT_EQ(PromptHold, 1);
}

TEST_F(Title, BothStartsInOneFrameStartOnlyPlayerOne)
{
    // Both pools hold enough, so a missing credit cannot be why player two stays out. Only pool 0
    // drops, from 2 to 1.
    Coins.credits[0] = Coins.credits[1] = 2;
    ASSERT_GT(frames_to_title_screen(), 0);
    frame(INPUT_START, INPUT_START);
    EXPECT_TRUE(handed_over());
    EXPECT_EQ(GameFlagsShadow & 0x1600u, GF_PLAYING_P1);
    EXPECT_EQ(Coins.credits[0], 1);
}

TEST_F(Title, WithoutACreditAStartIsIgnored)
{
    insert_credit();
    ASSERT_GT(frames_to_title_screen(), 0);
    // The credit was there only to bring up the title screen; it is removed before the press.
    Coins.credits[0] = 0;
    frame(INPUT_START);
    EXPECT_EQ(word(TITLE_STATE), TITLE_SCREEN);
    EXPECT_EQ(GameFlagsShadow & 0x1600u, 0u);
}

TEST_F(Title, FreePlaysFirstPressBringsUpTheTitleAndTheSecondStarts)
{
    CoinSettings = ATTRACT_SOUND | COINAGE_FREE_PLAY;
    frame();
    frame(INPUT_START);
    EXPECT_EQ(word(TITLE_STATE), 2) << "only the title screen";
    // The press that only brings up the title is not a play. The counter moves with the start
    // itself, to 1 below.
    EXPECT_EQ(Coins.free_play_counter, 0u);
    ASSERT_GT(frames_to_title_screen(), 0);
    frame(0, INPUT_START);
    EXPECT_TRUE(handed_over());
    EXPECT_EQ(GameFlagsShadow & 0x1400u, 0x1400u);
    EXPECT_EQ(Coins.free_play_counter, 1u);
}

TEST_F(Title, FreePlayBothInTheAttractBringsUpTheTitleAndStartsPlayerTwo)
{
    CoinSettings = ATTRACT_SOUND | COINAGE_FREE_PLAY;
    frame();
    frame(INPUT_START, INPUT_START);
    EXPECT_TRUE(handed_over());
    // The mask includes 0x200, so equality with 0x1400 proves player one was not started as well.
    // On the title screen with credits, the same double press starts player one instead.
    EXPECT_EQ(GameFlagsShadow & 0x1600u, 0x1400u);
}

TEST_F(Title, TheBannersBarEveryStart)
{
    insert_credit();
    ASSERT_GT(frames_to_title_screen(), 0);
    // The shadow is changed first and its result copied to GameFlags, so both hold the same bits
    // when the frame runs.
    GameFlags = GameFlagsShadow |= GF_BANNERS;
    frame(INPUT_START);
    EXPECT_EQ(word(TITLE_STATE), TITLE_SCREEN);
    // A barred start must not cost the player the credit.
    EXPECT_EQ(Coins.credits[0], 1);
}

TEST_F(Title, VersusStreakIsClearedUntilTheHandOver)
{
    // Any value but 0 would do; one frame of the title thread has to clear it.
    VersusStreak = 7;
    frame();
    EXPECT_EQ(VersusStreak, 0);
}

// Short names so that the sequences below read as strings of presses.
constexpr uint16_t U = INPUT_UP, D = INPUT_DOWN, L = INPUT_LEFT, R = INPUT_RIGHT;
constexpr uint16_t A = INPUT_SHOT1, B = INPUT_SHOT2, C = INPUT_SHOT3;

// One secret command: the presses in order, the flag bit it sets and the row its text is drawn on.
// No two commands share a row, so text_at() can tell them apart.
struct CommandCase {
    const char *name;
    std::vector<uint16_t> presses;
    uint32_t bit;
    int text_y;
};
const CommandCase k_commands[] = {
    {"20G", {U, R, B, L, A, D, C, R, U, B, L}, 0x10000, 196},
    {"BIG", {R, U, A, D, B, L, C, U}, 0x40000, 204},
    {"UKI", {U, C, L, B, R, A, D, C, U, A, R, B, L, C, D, A, U}, 0x80000, 212},
    {"REV", {L, B, R, A, U, C, L}, 0x100000, 220},
    {"MONO", {D, A, L, C, D, B, R}, 0x200000, 228},
    {"TLS", {B, U, C, R, A, L, B, D, C}, 0x800000, 188},
};

// Runs each test below once for every row of k_commands, starting on the title screen with one
// credit that no test spends.
class SecretCommands : public Title, public testing::WithParamInterface<CommandCase> {
  protected:
    void SetUp() override
    {
        Title::SetUp();
        insert_credit();
        ASSERT_GT(frames_to_title_screen(), 0);
    }
    // Each press in a frame of its own with a frame between; true when the bit was
    // set exactly in the frame of the last press.
    static bool enter(const std::vector<uint16_t> &presses, int player = 0)
    {
        for (size_t i = 0; i < presses.size(); i++) {
            // Checked before each press, so a bit that is set too early, or was set before the
            // call, makes the entry fail.
            if (GameFlagsShadow & GetParam().bit) return false;
            frame(player ? 0 : presses[i], player ? presses[i] : 0);
            // The empty frame releases the buttons, so the next press is seen as a new one.
            frame();
        }
        return GameFlagsShadow & GetParam().bit;
    }
};

TEST_P(SecretCommands, TheWholeSequenceShowsItsTextFromTheNextFrame)
{
    const CommandCase &c = GetParam();
    // Stops one short of the end, so the last press can be examined in its own frame.
    for (size_t i = 0; i + 1 < c.presses.size(); i++) {
        frame(c.presses[i]);
        frame();
    }
    frame(c.presses.back());
    EXPECT_TRUE(GameFlagsShadow & c.bit) << "recognised in the frame of the last press";
    EXPECT_FALSE(text_at(240, c.text_y)) << "the text waits for the flags";
    frame();
    EXPECT_TRUE(text_at(240, c.text_y));
    // Any press that does not open the command: down for those that begin with up, and up for the
    // others.
    frame(c.presses[0] == U ? D : U);
    EXPECT_TRUE(GameFlagsShadow & c.bit) << "a recognised command stays";
}

TEST_P(SecretCommands, PlayerTwoEntersThemToo)
{
    EXPECT_TRUE(enter(GetParam().presses, 1));
}

TEST_P(SecretCommands, DownWithLeftIsAWrongPress)
{
    std::vector<uint16_t> presses = GetParam().presses;
    // Goes in as the third press: 20G becomes up, right, down with left, shot 2 and so on. The
    // pair must not pass for either direction, and the presses left after it cannot complete the
    // command.
    presses.insert(presses.begin() + 2, D | L);
    EXPECT_FALSE(enter(presses));
}

TEST_P(SecretCommands, AWrongPressStartsTheCommandAgain)
{
    std::vector<uint16_t> presses = GetParam().presses;
    std::vector<uint16_t> tried(presses.begin(), presses.end() - 1);
    // Swaps the last press for shot 1, or for shot 2 if the command itself ended in shot 1. The
    // full sequence must then work without leaving the screen.
    tried.push_back(presses.back() == A ? B : A);
    EXPECT_FALSE(enter(tried));
    EXPECT_TRUE(enter(presses));
}

TEST_P(SecretCommands, UkiIsIgnoredInRegionTwoAndTheOthersWork)
{
    RegionCode = 2;
    // The comparison is false only for UKI's bit, so UKI must fail here and the other five must
    // succeed.
    EXPECT_EQ(enter(GetParam().presses), GetParam().bit != 0x80000);
}

// The command's name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(EachCommand, SecretCommands, testing::ValuesIn(k_commands),
                         [](const testing::TestParamInfo<CommandCase> &i) { return std::string(i.param.name); });

TEST_F(Title, TheRomTextLinesAreCutTrimmedAndCentred)
{
    char *rom = static_cast<char *>(PortBoardToHost(0x1fbfffc0u));
    memcpy(rom, "FOR TESTING ONLY        ", 24);
    memcpy(rom + 24, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26); // no end within its 24 characters
    // Counts the sprites on row y and gives the x of the first one in the list. The packed
    // position holds y in its high half and x in its low half.
    auto sprites_on = [](int y) {
        int n = 0, first_x = -1;
        for (int i = 0; i < Text.menu_count[current_display_index & 1]; i++) {
            uint32_t xy = Text.menu[current_display_index & 1][i].xy;
            if (int(xy >> 16) != y) continue;
            if (first_x < 0) first_x = int(xy & 0xFFFF);
            n++;
        }
        return std::pair<int, int>(n, first_x);
    };
    // Empties the sprite list, so only what the calls below draw is counted.
    Text.menu_count[current_display_index & 1] = 0;
    draw_rom_text_lines();
    EXPECT_EQ(sprites_on(144).first, 0) << "the trailer's flag is off";
    set_trailer(0x2, 0);
    draw_rom_text_lines();
    // Trimming leaves 16 characters. The two inner spaces draw no sprite but keep their width, so
    // 14 sprites start at 160 - 64 = 96.
    EXPECT_EQ(sprites_on(144), std::make_pair(14, 160 - 4 * 16));
    // The 26 letters are cut to 24, which start at 160 - 96 = 64.
    EXPECT_EQ(sprites_on(156), std::make_pair(24, 160 - 4 * 24));
}

struct TitleFileCase {
    const char *what;
    const char *stored_as; // the file the directory entry points at; null: no entry
    bool linked;
};

// A picture that is missing, or that reads but is no TIM, leaves the screen black
// instead of showing what video memory held before.
TEST_F(Title, OnlyAnUploadedTitlePictureIsLinked)
{
    static const TitleFileCase k_cases[] = {
        {"the picture", "TIM/T_ROGO5.TIM", true},
        {"a recording in its place", "PLYD00.HEX", false},
        {"no such file", nullptr, false},
    };
    auto *directory = reinterpret_cast<RomDirectoryEntry *>(RomDirectory);
    auto find = [&](const char *name) {
        // The directory ends at an entry with an empty name.
        for (RomDirectoryEntry *e = directory; e->name[0]; e++)
            if (!strcmp(e->name, name)) return e;
        // The cast gives both returns the same type, which the lambda's deduced return type
        // requires.
        return static_cast<RomDirectoryEntry *>(nullptr);
    };
    RomDirectoryEntry *title_entry = find("TIM/T_ROGO5.TIM");
    ASSERT_NE(title_entry, nullptr);
    // A copy, not a reference: the entry is overwritten in every case and put back from here.
    const RomDirectoryEntry original = *title_entry;
    for (const TitleFileCase &c : k_cases) {
        SCOPED_TRACE(c.what);
        *title_entry = original;
        if (c.stored_as) {
            const RomDirectoryEntry *stored = find(c.stored_as);
            ASSERT_NE(stored, nullptr);
            // The name stays, so the lookup still succeeds but reads the other file's bytes.
            title_entry->address = stored->address;
            title_entry->size = stored->size;
        } else {
            // Spoils the name without emptying it; a 0 here would end the directory and hide every
            // entry after it.
            title_entry->name[0] = '_';
        }
        // The thread starts again for each case, so that it loads the picture through the changed
        // entry.
        start_game_thread(0, title_thread);
        insert_credit();
        ASSERT_GT(frames_to_title_screen(), 0);
        // Drops the links of earlier frames, so the count below covers one frame only.
        PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
        frame();
        const uint8_t *picture = reinterpret_cast<const uint8_t *>(title_picture(current_display_index));
        int from_picture = 0;
        // A packet belongs to the picture when its address lies inside the TitlePicture record of
        // the current display buffer.
        for (int entry : {4, 5})
            for (const LinkedPacket &p : entry_packets(current_display_buffer, entry))
                from_picture += p.packet >= picture && p.packet < picture + sizeof(TitlePicture);
        EXPECT_EQ(from_picture, c.linked ? 4 : 0);
        // Takes the credit back, so the next case begins without one.
        Coins.credits[0] = 0;
    }
    *title_entry = original;
}

TEST_F(Title, TheTitleScreenClearsRecognisedCommandsWhenItStartsAgain)
{
    insert_credit();
    ASSERT_GT(frames_to_title_screen(), 0);
    GameFlagsShadow |= 0x10000 | GF_PLAYING_P2;
    // Sends the thread back to state 2, which it passes through on its way to the title screen.
    // One frame from there must drop both the command bit 0x10000 and player two's bit 0x400.
    title()->words[TITLE_STATE] = 2;
    frame();
    EXPECT_EQ(GameFlagsShadow & 0x10400u, 0u);
}

} // namespace
