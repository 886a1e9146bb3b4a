// The configuration screens walked with player 1's buttons: every edit, the region
// lists, the DEFAULT resets and the save, with the EEPROM image compared after it.
#include "game/records/rankings.h"
#include "operator_fixture.h"

#include <algorithm>

// Drives the configuration screens through simulated button presses and checks what is printed,
// the edited settings and the stored EEPROM bytes. Each test starts from a formatted EEPROM;
// enter() then copies the live CoinSettings and GameSettings into work words, which the pages
// edit. The live settings and the image take those edits when SAVE & EXIT runs, so tests compare
// the three places separately. Settings or a region that a test changes must be set before
// enter(), unless the test means to alter a screen already open. Cursor moves are relative, so the
// order of presses matters throughout.
static uint16_t u16_at(uint32_t offset)
{
    // Copying through memcpy puts no alignment demand on the offset and reads the value in the
    // host's byte order.
    uint16_t v;
    memcpy(&v, EepromImage + offset, 2);
    return v;
}

// Used for the play counters and statistics, which are four bytes apart in the image; the settings
// are two-byte words and go through u16_at.
static uint32_t u32_at(uint32_t offset)
{
    uint32_t v;
    memcpy(&v, EepromImage + offset, 4);
    return v;
}

class Config : public OperatorTest {
  protected:
    void SetUp() override
    {
        OperatorTest::SetUp();
        // A formatted EEPROM holding the game's code, as after a first boot.
        memcpy(static_cast<uint8_t *>(PortBoardToHost(PROGRAM_ROM_TRAILER)), "SKVT", 4);
        // Runs once the code is in program ROM, because the formatted image starts with it: the
        // save test finds SKVT twice in bytes 0 to 7.
        format_eeprom();
        words()[TEST_IN_TEST] = 1;
        words()[TEST_STATE] = TEST_SCREEN_STATE;
        TestMenuCursor = 6;
    }
    // Opens the configuration from its start, with the live words copied.
    void enter()
    {
        // Clears the screen's work words but stops before TEST_IN_TEST, which must keep the 1 from
        // SetUp. Without the clearing, a second enter() in one test would resume on the page left
        // open instead of at the menu.
        for (int w = TEST_SCREEN_1; w < TEST_IN_TEST; w++) words()[w] = 0;
        words()[TEST_STATE] = TEST_SCREEN_STATE;
        step();
    }
    // Moves relative to the current line and wraps past the last one, so callers must know where
    // the cursor stands.
    void down(int n)
    {
        for (int i = 0; i < n; i++) tap(INPUT_DOWN);
    }
    // From the menu's first line into the system (0) or game (1) page.
    void open_page(int line)
    {
        down(line);
        tap(INPUT_SHOT1);
    }
    // Finds text by its exact position and returns the first match. The "(none)" result makes a
    // missing print fail a comparison with a readable message.
    std::string value_at(int x, int y)
    {
        for (const Text &t : Printed)
            if (t.x == x && t.y == y) return t.text;
        return "(none)";
    }
    // Returns -1 when nothing was printed there, which differs from the colours the tests expect:
    // 0 plain, 1 selected, 2 changed from the live or default setting, 6 for the exit line's help.
    int colour_at(int x, int y)
    {
        for (const Text &t : Printed)
            if (t.x == x && t.y == y) return t.colour;
        return -1;
    }
    // The edited copy, not the live word. Bits 0 to 4 hold the coinage, bit 6 the demo sound and
    // bits 8 and 9 the chute type; the default in region 0 is 224, or 0xE0, which is coinage 0
    // with chute type 0.
    uint16_t coin_copy()
    {
        return words()[CONFIG_COIN_WORD];
    }
    // The low two bits pick the rounds, 0, 1 and 2 standing for 1, 3 and 5, and bit 2 is the
    // double mode. So 6 is 4 + 2: double mode, 5 rounds.
    uint16_t game_copy()
    {
        return words()[CONFIG_GAME_WORD];
    }
};

TEST_F(Config, MenuLinesAndTheirHelp)
{
    enter();
    std::vector<Text> expected = {
        {96, 24, 0, "7 . C O N F I G U R A T I O N   M E N U"},
        {232, 88, 0, "DEFAULT"},
        {168, 216, 0, "SELECT = 1P UP or DOWN"},
        {168, 224, 0, "START  = 1P SHOT1"},
        {192, 56, 1, ">"},
        {208, 56, 1, "1. SYSTEM"},
        {208, 72, 0, "2. GAME"},
        {208, 88, 0, "3."},
        {208, 104, 0, "4. SAVE & EXIT"},
    };
    // Compares the whole list, so an extra print, a missing one or a changed printing order fails
    // too.
    EXPECT_EQ(Printed, expected);
    step(INPUT_DOWN);
    step(0);
    step(INPUT_DOWN);
    EXPECT_TRUE(printed({168, 224, 2, "RESET  = 1P SHOT1 & SHOT2"}));
    EXPECT_TRUE(printed({232, 88, 1, "DEFAULT"}));
    EXPECT_TRUE(printed({208, 88, 1, "3."}));
    EXPECT_TRUE(printed({192, 88, 1, ">"}));
    step(0);
    tap(INPUT_DOWN);
    EXPECT_TRUE(printed({168, 224, 0, "EXIT   = 1P SHOT1"}));
    tap(INPUT_DOWN);
    EXPECT_TRUE(printed({192, 56, 1, ">"})) << "down from the last line";
    tap(INPUT_UP);
    EXPECT_TRUE(printed({192, 104, 1, ">"})) << "up from the first line";
}

TEST_F(Config, EnteringCopiesTheLiveWords)
{
    // 0x2C5 is coinage 5, chute type 2 and the bits 0xC0, so several fields differ from the
    // default 0xE0 at once.
    CoinSettings = 0x2C5;
    GameSettings = 6;
    enter();
    EXPECT_EQ(coin_copy(), 0x2C5);
    EXPECT_EQ(game_copy(), 6);
    EXPECT_TRUE(printed({232, 88, 2, "DEFAULT"})) << "settings that differ from the defaults";
}

TEST_F(Config, CoinageCyclesThroughTheRegionsList)
{
    // The last field is the highest coinage index of the region's list. Regions 4 and 5 have short
    // lists whose final text is the same although the index is not; region 9 behaves like the
    // general list of 18.
    struct Case {
        uint8_t region;
        int last;
        const char *last_text;
    } cases[] = {{0, 17, "FREE PLAY"},
                 {1, 17, "FREE PLAY"},
                 {4, 2, "2 COINS 1 CREDIT"},
                 {5, 3, "2 COINS 1 CREDIT"},
                 {9, 17, "FREE PLAY"}};
    for (const Case &c : cases) {
        RegionCode = c.region;
        CoinSettings = 224;
        enter();
        open_page(0);
        std::vector<int> seen;
        // Presses once more than the last index so that the wrap is seen. In region 4 the values
        // run 1, 2, 0.
        for (int i = 0; i <= c.last; i++) {
            tap(INPUT_RIGHT);
            seen.push_back(coin_copy() & 0x1F);
        }
        std::vector<int> want;
        for (int i = 1; i <= c.last; i++) want.push_back(i);
        want.push_back(0);
        EXPECT_EQ(seen, want) << "region " << int(c.region);
        tap(INPUT_LEFT);
        EXPECT_EQ(coin_copy() & 0x1F, c.last) << "left from 0, region " << int(c.region);
        EXPECT_EQ(value_at(208, 48), c.last_text);
        EXPECT_EQ(coin_copy() & ~0x1F, 224 & ~0x1F) << "the other fields stay";
        tap(INPUT_SHOT1);
        EXPECT_EQ(coin_copy() & 0x1F, c.last - 1) << "SHOT1 steps down too";
        tap(INPUT_SHOT2);
        EXPECT_EQ(coin_copy() & 0x1F, c.last) << "SHOT2 steps up";
    }
}

TEST_F(Config, EveryCoinageTextOfTheGeneralList)
{
    static const char *const k_texts[18] = {
        "1 COIN  1 CREDIT",  "1 COIN  2 CREDITS", "1 COIN  3 CREDITS", "1 COIN  4 CREDITS", "1 COIN  5 CREDITS",
        "1 COIN  6 CREDITS", "1 COIN  7 CREDITS", "1 COIN  8 CREDITS", "1 COIN  9 CREDITS", "2 COINS 1 CREDIT",
        "3 COINS 1 CREDIT",  "4 COINS 1 CREDIT",  "5 COINS 1 CREDIT",  "6 COINS 1 CREDIT",  "7 COINS 1 CREDIT",
        "8 COINS 1 CREDIT",  "9 COINS 1 CREDIT",  "FREE PLAY"};
    enter();
    open_page(0);
    for (int i = 0; i < 18; i++) {
        EXPECT_EQ(value_at(208, 48), k_texts[i]);
        EXPECT_EQ(colour_at(208, 48), i == 0 ? 0 : 2) << "differs from the live word";
        tap(INPUT_RIGHT);
    }
    // Changes region and copy under the open page; the next step prints from both. Index 2 is the
    // third text here, while in region 4 the same index reads 2 COINS 1 CREDIT.
    RegionCode = 5;
    words()[CONFIG_COIN_WORD] = 224 + 2;
    step();
    EXPECT_EQ(value_at(208, 48), "1 COIN  3 CREDITS");
}

TEST_F(Config, SystemPageLinesValuesAndHelp)
{
    enter();
    open_page(0);
    std::vector<Text> expected = {
        {64, 24, 0, "7-1 . S Y S T E M   C O N F I G U R A T I O N"},
        {120, 208, 0, "SELECT OPTION  = 1P UP or DOWN"},
        {120, 216, 0, "MODIFY SETTING = 1P LEFT or RIGHT"},
        {240, 224, 0, "= 1P SHOT1 or SHOT2"},
        {88, 48, 1, "1. COIN"},
        {88, 64, 0, "2. CHUTE TYPE"},
        {88, 80, 0, "3. DEMO SOUND"},
        {88, 96, 0, "4. SOUND MODE"},
        {88, 112, 0, "5. EXIT"},
        {208, 48, 0, "1 COIN  1 CREDIT"},
        {208, 64, 0, "2 CHUTES SINGLE "},
        {208, 80, 0, "ON"},
        {208, 96, 0, "STEREO (SURROUND)"},
        {72, 48, 1, ">"},
    };
    EXPECT_EQ(Printed, expected);
    tap(INPUT_UP);
    EXPECT_TRUE(printed({72, 112, 1, ">"})) << "up from the first option";
    EXPECT_TRUE(printed({88, 112, 1, "5. EXIT"}));
    EXPECT_TRUE(printed({120, 216, 6, "RETURN TO CONFIGURATION MENU"}));
    EXPECT_TRUE(printed({240, 224, 6, "= 1P SHOT1"}));
    tap(INPUT_DOWN);
    EXPECT_TRUE(printed({72, 48, 1, ">"})) << "down from the exit";
}

TEST_F(Config, ChuteDemoSoundAndSoundMode)
{
    enter();
    open_page(0);
    tap(INPUT_DOWN);
    std::vector<std::string> chutes;
    // Three presses each way make a full turn through values 0, 1 and 2, so the chute type ends
    // where it began.
    for (uint16_t press : {INPUT_RIGHT, INPUT_RIGHT, INPUT_RIGHT, INPUT_LEFT, INPUT_LEFT, INPUT_LEFT}) {
        tap(press);
        chutes.push_back(value_at(208, 64));
    }
    EXPECT_EQ(chutes, (std::vector<std::string>{"2 CHUTES MULTI", "1 CHUTE  SINGLE ", "2 CHUTES SINGLE ",
                                                "1 CHUTE  SINGLE ", "2 CHUTES MULTI", "2 CHUTES SINGLE "}));
    tap(INPUT_DOWN);
    tap(INPUT_LEFT);
    EXPECT_EQ(value_at(208, 80), "OFF ");
    EXPECT_EQ(colour_at(208, 80), 2);
    tap(INPUT_RIGHT);
    EXPECT_EQ(value_at(208, 80), "ON");
    EXPECT_EQ(colour_at(208, 80), 0);
    tap(INPUT_DOWN);
    // Empties the requests gathered so far, so that the later comparison holds just those of the
    // two sound mode presses: 0x3000 for monaural, then 0x3001 for stereo.
    take_music();
    tap(INPUT_RIGHT);
    EXPECT_EQ(value_at(208, 96), "MONAURAL");
    tap(INPUT_SHOT1);
    EXPECT_EQ(value_at(208, 96), "STEREO (SURROUND)");
    EXPECT_EQ(take_music(), (std::vector<uint16_t>{0x3000, 0x3001})) << "heard at once";
    // Every field edited above was brought back to its start, so the copy is the default again.
    EXPECT_EQ(coin_copy(), 224);
    EXPECT_EQ(CoinSettings, 224) << "nothing is live before it is saved";
    tap(INPUT_DOWN);
    tap(INPUT_SHOT2);
    EXPECT_EQ(coin_copy(), 224) << "nothing changes on the exit line";
    tap(INPUT_SHOT1);
    EXPECT_EQ(words()[CONFIG_STATE], 1) << "SHOT1 on the exit line goes back to the menu";
    EXPECT_TRUE(printed({96, 24, 0, "7 . C O N F I G U R A T I O N   M E N U"}));
}

TEST_F(Config, GamePage)
{
    enter();
    open_page(1);
    std::vector<Text> expected = {
        {88, 48, 1, "1. GAME MODE"},
        {88, 64, 0, "2. MAX-ROUND(VS)"},
        {88, 80, 0, "3. EXIT"},
        {80, 24, 0, "7-2 . G A M E   C O N F I G U R A T I O N"},
        {120, 208, 0, "SELECT OPTION  = 1P UP or DOWN"},
        {120, 216, 0, "MODIFY SETTING = 1P LEFT or RIGHT"},
        {240, 224, 0, "= 1P SHOT1 or SHOT2"},
        {248, 48, 0, "SINGLE MODE(VS)"},
        {248, 64, 0, "1 ROUND"},
        {72, 48, 1, ">"},
    };
    EXPECT_EQ(Printed, expected);
    tap(INPUT_RIGHT);
    EXPECT_EQ(value_at(248, 48), "DOUBLE MODE(NOT VS)");
    EXPECT_EQ(colour_at(248, 48), 2);
    tap(INPUT_LEFT);
    EXPECT_EQ(game_copy(), 0);
    tap(INPUT_SHOT2);
    EXPECT_EQ(game_copy(), 4);
    tap(INPUT_DOWN);
    std::vector<std::string> rounds;
    // From 1 ROUND, LEFT wraps to 5 and two more presses return to 1; RIGHT and SHOT2 then climb
    // to 5. With the double mode set earlier, the word ends at 4 + 2 = 6.
    for (uint16_t press : {INPUT_LEFT, INPUT_LEFT, INPUT_LEFT, INPUT_RIGHT, INPUT_SHOT2}) {
        tap(press);
        rounds.push_back(value_at(248, 64));
    }
    EXPECT_EQ(rounds, (std::vector<std::string>{"5 ROUNDS", "3 ROUNDS", "1 ROUND", "3 ROUNDS", "5 ROUNDS"}));
    EXPECT_EQ(game_copy(), 6);
    tap(INPUT_UP);
    tap(INPUT_UP);
    EXPECT_TRUE(printed({72, 80, 1, ">"})) << "up from the first option";
    EXPECT_TRUE(printed({120, 216, 6, "RETURN TO CONFIGURATION MENU"}));
    tap(INPUT_SHOT1);
    EXPECT_EQ(game_copy(), 6);
    EXPECT_EQ(words()[CONFIG_STATE], 1);
}

TEST_F(Config, StoredValuesPastTheListsShowTheirNumbers)
{
    // Coinage 25 is past the list's last index 17, chute type 3 is past 2, and the rounds value 3
    // is past 2. Such words must be shown as numbers and be brought back into range by an edit.
    CoinSettings = 25 | 3 << 8 | 0xE0;
    GameSettings = 3;
    enter();
    open_page(0);
    EXPECT_EQ(value_at(208, 48), "25");
    EXPECT_EQ(value_at(208, 64), "3");
    tap(INPUT_RIGHT);
    EXPECT_EQ(coin_copy() & 0x1F, 0) << "up from past the list";
    // Puts 25 back, since the press before already moved the copy into the list and LEFT has to be
    // tried from outside it too.
    words()[CONFIG_COIN_WORD] = CoinSettings;
    tap(INPUT_LEFT);
    EXPECT_EQ(coin_copy() & 0x1F, 17) << "down from past the list";
    RegionCode = 4;
    words()[CONFIG_COIN_WORD] = 17 | 0xE0;
    step();
    EXPECT_EQ(value_at(208, 48), "17") << "free play has no text in region 4";
    RegionCode = 0;
    tap(INPUT_DOWN);
    tap(INPUT_LEFT);
    // Chute type 3 steps down to 2, the last of its list, just as the coinage went from 25 to 17.
    EXPECT_EQ(coin_copy() >> 8 & 3, 2);
    tap(INPUT_DOWN);
    tap(INPUT_DOWN);
    tap(INPUT_DOWN);
    tap(INPUT_SHOT1);
    // The menu comes back with the cursor on 1. SYSTEM, so one line down is 2. GAME.
    down(1);
    tap(INPUT_SHOT1);
    step();
    EXPECT_EQ(value_at(248, 64), "3");
}

TEST_F(Config, SaveAndExitStoresTheEditedWords)
{
    enter();
    open_page(0);
    tap(INPUT_RIGHT); // 1 COIN  2 CREDITS
    down(1);
    tap(INPUT_RIGHT); // 2 CHUTES MULTI
    down(1);
    tap(INPUT_RIGHT); // demo sound off
    down(2);
    tap(INPUT_SHOT1);
    open_page(1);
    tap(INPUT_RIGHT); // double mode
    down(1);
    tap(INPUT_RIGHT); // 3 rounds
    down(1);
    tap(INPUT_SHOT1);
    EXPECT_EQ(u16_at(8), 224) << "nothing stored before SAVE & EXIT";
    // The cursor is still on 2. GAME after that page's exit, so two lines down is 4. SAVE & EXIT.
    down(2);
    // SHOT2 held as SHOT1 saves: the reset of the line the cursor goes to must not run.
    step(INPUT_SHOT2);
    step(INPUT_SHOT1 | INPUT_SHOT2);
    step();
    step();
    // The coin word is 0xE0 with the demo sound bit 0x40 cleared, plus coinage 1 and chute type 1
    // in bit 8. The game word is 4 for double mode plus 1 for 3 rounds.
    uint16_t coin = 0xA1 | 1 << 8, game = 5;
    EXPECT_EQ(CoinSettings, coin);
    EXPECT_EQ(GameSettings, game);
    // Each settings word is stored twice in a row, the coin word at 8 and 10 and the game word at
    // 12 and 14, and both copies must match.
    for (uint32_t offset : {8u, 10u}) EXPECT_EQ(u16_at(offset), coin);
    for (uint32_t offset : {12u, 14u}) EXPECT_EQ(u16_at(offset), game);
    EXPECT_EQ(memcmp(EepromImage, "SKVTSKVT", 8), 0);
    // Starts at 1 for the saving message already on screen, so a total of 65 means 64 more steps.
    // The limit of 200 ends the loop if the state never changes.
    int frames = 1;
    while (words()[TEST_STATE] == TEST_SCREEN_STATE && frames < 200) {
        EXPECT_TRUE(printed({104, 112, 0, "NOW  SAVING  NEW  CONFIGURATION"}));
        EXPECT_TRUE(printed({304, 128, 0, "IN  EEPROM..."}));
        step();
        frames++;
    }
    EXPECT_EQ(frames, 65);
    EXPECT_EQ(words()[TEST_STATE], TEST_MENU_STATE);
    for (int w = TEST_SCREEN_1; w < TEST_IN_TEST; w++) EXPECT_EQ(words()[w], 0);
    tap(INPUT_UP);
    EXPECT_TRUE(printed({184, 144, 2, "7.  CONFIGURATION"})) << "the menu shows changed settings";
    tap(INPUT_DOWN);
    tap(INPUT_SHOT1);

    EXPECT_TRUE(printed({192, 56, 1, ">"})) << "the configuration starts afresh";
    EXPECT_EQ(coin_copy(), coin);
}

TEST_F(Config, SaveWithoutChangesWritesTheSameWords)
{
    // Wipes the stored settings words, so finding 224 afterwards proves that the save writes even
    // when nothing was edited.
    memset(EepromImage + 8, 0, 8);
    enter();
    down(3);
    tap(INPUT_SHOT1);
    EXPECT_EQ(u16_at(8), 224);
    EXPECT_EQ(u16_at(14), 0);
}

TEST_F(Config, DefaultResetWithShot1AndShot2)
{
    uint8_t fresh[2048];
    // Taken before the rankings are overwritten, as the reference for the default rankings in the
    // 120 bytes from offset 88.
    memcpy(fresh, EepromImage, sizeof fresh);
    memset(EepromImage + 88, 0xAA, 120);
    RegionCode = 1;
    CoinSettings = 0x2C5;
    GameSettings = 6;
    enter();
    down(3);
    // Starts on SAVE & EXIT. UP moves the cursor once, from 3 to 2, although it is held for three
    // steps, and while it is held the two shots must not reset anything.
    for (int i = 0; i < 3; i++) step(INPUT_SHOT1 | INPUT_SHOT2 | INPUT_UP);
    EXPECT_EQ(words()[CONFIG_STEP], 2);
    EXPECT_EQ(coin_copy(), 0x2C5) << "SHOT1, SHOT2 and up is no reset";
    EXPECT_EQ(EepromImage[88], 0xAA);
    // SHOT1 and SHOT2 were already down, so the reset answers to buttons being held, not newly
    // pressed. Region 1 has its own default, 233, which is 224 with coinage 9.
    step(INPUT_SHOT1 | INPUT_SHOT2);
    EXPECT_EQ(coin_copy(), 233);
    EXPECT_EQ(game_copy(), 0);
    EXPECT_EQ(memcmp(EepromImage + 88, fresh + 88, 120), 0) << "the default rankings rewritten";
    EXPECT_EQ(u16_at(8), 224) << "the settings wait for SAVE & EXIT";
    EXPECT_EQ(CoinSettings, 0x2C5);
    // Spoils the rankings a second time, so the next step with the same buttons held shows whether
    // they are written again.
    memset(EepromImage + 88, 0xAA, 120);
    step(INPUT_SHOT1 | INPUT_SHOT2);
    EXPECT_EQ(memcmp(EepromImage + 88, fresh + 88, 120), 0) << "again while held";
    EXPECT_TRUE(printed({232, 88, 1, "DEFAULT"})) << "the copies at their defaults";
    step(0);
    down(1);
    tap(INPUT_SHOT1);
    EXPECT_EQ(u16_at(8), 233);
    EXPECT_EQ(u16_at(12), 0);
}

TEST_F(Config, StartAndShot1WithPlayer2StartClearsStatisticsAndCounters)
{
    uint8_t fresh[2048];
    memcpy(fresh, EepromImage, sizeof fresh);
    NormalPlayCount = 4;
    NormalPlayTime = 4000;
    VersusPlayCount = 2;
    VersusPlayTime = 900;
    Coins.coin_counter = 7;
    Coins.service_counter = 8;
    Coins.free_play_counter = 9;
    save_play_statistics();
    save_vs_statistics();
    save_counters();
    memset(EepromImage + 88, 0xAA, 120);
    words()[TEST_SCREEN_1] = 0;
    CoinSettings = 225;
    enter();
    down(2);
    // The same START and SHOT1 stay held in the next step, so player 2's START is the one
    // difference between nothing happening and the clearing.
    step(INPUT_START | INPUT_SHOT1);
    EXPECT_EQ(u32_at(EEPROM_COIN_COUNTER), 7u) << "nothing without player 2's START";
    EXPECT_EQ(u32_at(EEPROM_NORMAL_PLAY_COUNT), 4u);
    EXPECT_EQ(coin_copy(), 225);
    step(INPUT_START | INPUT_SHOT1, INPUT_START);
    // Walks the stored counters four bytes at a time up to offset 40; the next loop does the same
    // for the statistics up to the rankings, which get their defaults rather than zeros.
    for (uint32_t offset = EEPROM_COIN_COUNTER; offset < 40; offset += 4) EXPECT_EQ(u32_at(offset), 0u) << offset;
    for (uint32_t offset = EEPROM_NORMAL_PLAY_TIME; offset < EEPROM_RANKINGS; offset += 4)
        EXPECT_EQ(u32_at(offset), 0u) << offset;
    // The values are joined with OR, so the result is 0 only if each of them is 0.
    EXPECT_EQ(NormalPlayCount | NormalPlayTime | VersusPlayCount | VersusPlayTime, 0u);
    EXPECT_EQ(Coins.coin_counter | Coins.service_counter | Coins.free_play_counter, 0u);
    EXPECT_EQ(memcmp(EepromImage + 88, fresh + 88, 120), 0);
    EXPECT_EQ(coin_copy(), 224);
    EXPECT_EQ(u16_at(8), 224);
}

TEST_F(Config, ADamagedStepWordGoesBackToTheMenu)
{
    enter();
    words()[CONFIG_STATE] = 2;
    // Step 9 matches no line of a page. The first step merely sets the state back to 1, and the
    // menu is checked on the step after it.
    words()[CONFIG_STEP] = 9;
    step();
    EXPECT_EQ(words()[CONFIG_STATE], 1);
    step();
    EXPECT_TRUE(printed({96, 24, 0, "7 . C O N F I G U R A T I O N   M E N U"}));
}
