// The EEPROM layout, its read and write rules and the settings screens, on an image
// held by the test whose transfers can be made to fail.
#include "game/cabinet/cabinet_seams.h"
#include "game/cabinet/coins.h"
#include "game/cabinet/eeprom_data.h"
#include "game/main/game_main.h"
#include "game/main/game_threads.h"
#include "game/play/play_seams.h"
#include "game/records/rankings.h"
#include "port/board_memory.h"
#include "quon/kernel/rand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Runs the settings, counter and ranking code against a 2048-byte array instead of the real
// memory. The fixture points EepromIo at three fakes: the read and write fakes log every transfer
// in g_log, and the text fake collects drawn lines in g_text. A test prepares or damages the
// image, calls a game routine, then compares bytes, globals and the number and order of transfers.
// Most values are stored as two copies, and many tests turn on what happens when the copies
// disagree. The constructor resets the shared state each time.
struct Transfer {
    char kind; // 'r' or 'w'
    int length;
    uint32_t offset;
};

static uint8_t g_image[2048];
static std::vector<Transfer> g_log;
static int g_fail_offset = -1; // writes at this offset move nothing
static int g_fail_length;      // only writes of this length, when not 0
static std::vector<std::string> g_text;

// Reads always succeed; a test that wants a bad one damages the image beforehand.
static int fake_read(void *buffer, int length, uint32_t offset)
{
    g_log.push_back({'r', length, offset});
    memcpy(buffer, g_image + offset, static_cast<size_t>(length));
    return length;
}

static int fake_write(const void *buffer, int length, uint32_t offset)
{
    g_log.push_back({'w', length, offset});
    // Reports no bytes moved and leaves the image alone. The attempt is already logged, so retries
    // can be counted.
    if (static_cast<int>(offset) == g_fail_offset && (!g_fail_length || length == g_fail_length)) return 0;
    memcpy(g_image + offset, buffer, static_cast<size_t>(length));
    return length;
}

// Flattens a line to "x,y,colour:text", so one string comparison checks position, colour and
// wording.
static void fake_text(int x, int y, const char *text, int colour)
{
    g_text.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(colour) + ":" + text);
}

static void put32(uint8_t *p, uint32_t v)
{
    memcpy(p, &v, 4);
}

static void put16(uint8_t *p, uint16_t v)
{
    memcpy(p, &v, 2);
}

// Counts logged transfers of one kind at one offset; a length of 0 accepts any size.
static int count(char kind, uint32_t offset, int length = 0)
{
    int n = 0;
    for (const Transfer &t : g_log) n += t.kind == kind && t.offset == offset && (!length || t.length == length);
    return n;
}

struct Eeprom : testing::Test {
    GameThreadRecord record = {};
    Eeprom()
    {
        // An image full of 0xff holds no valid code, so the first load formats it.
        memset(g_image, 0xff, sizeof g_image);
        g_log.clear();
        g_text.clear();
        g_fail_offset = -1;
        g_fail_length = 0;
        EepromIo = {fake_read, fake_write, fake_text};
        set_trailer("SKVT", 0, 0);
        CoinSettings = COIN_SETTINGS_DEFAULT;
        GameSettings = 0;
        Coins = {};
        EepromBusy = 0;
        // The settings screens keep their step and edited values in the current thread's words, so
        // the record must be in place before they run.
        CurrentGameThread = &record;
    }
    ~Eeprom()
    {
        // The record goes away with the test, so the global must not keep pointing at it.
        CurrentGameThread = nullptr;
    }
    void set_trailer(const char code[4], uint8_t flags, uint8_t region)
    {
        // The code fills bytes 0 to 3, the flags are byte 6 and the region is byte 7. RegionCode
        // is refreshed at the end, so callers need not do it.
        uint8_t *t = static_cast<uint8_t *>(PortBoardToHost(PROGRAM_ROM_TRAILER));
        memcpy(t, code, 4);
        t[6] = flags;
        t[7] = region;
        read_region_code();
    }
    // A good header for the trailer's code, every other byte 0.
    void good_image()
    {
        memset(g_image, 0, sizeof g_image);
        // The code is stored twice in a row, and both copies must match the trailer's.
        memcpy(g_image, "SKVTSKVT", 8);
    }
};

// The image a first boot leaves, byte for byte.
static std::vector<uint8_t> golden(uint16_t coin_settings)
{
    std::vector<uint8_t> g(2048, 0);
    memcpy(&g[0], "SKVTSKVT", 8);
    put16(&g[8], coin_settings);
    put16(&g[10], coin_settings);
    struct Row {
        uint8_t grade;
        const char *name;
        uint32_t time;
        uint16_t level;
    } rows[3] = {{11, "SKV", 32400, 300}, {10, "ARC", 28800, 200}, {9, "TOP", 25200, 100}};
    // Two copies of three 20-byte rows, the second right behind the first at 88 + 60 = 148. Row 1
    // of the second copy, for example, starts at 148 + 20 = 168.
    for (uint32_t copy : {88u, 148u})
        for (int r = 0; r < 3; r++) {
            uint8_t *p = &g[copy + 20 * r];
            p[0] = rows[r].grade;
            memcpy(p + 1, rows[r].name, 3);
            put32(p + 8, rows[r].time);
            put16(p + 12, rows[r].level);
        }
    return g;
}

TEST_F(Eeprom, FreshMemoryIsFormattedToTheGoldenImage)
{
    struct Case {
        uint8_t region;
        // Regions 1 and 3 get 233 as their coin setting, the others 224.
        uint16_t coin;
    } cases[] = {{0, 224}, {1, 233}, {2, 224}, {3, 233}, {4, 224}, {5, 224}};
    for (const Case &c : cases) {
        memset(g_image, 0xff, sizeof g_image);
        set_trailer("SKVT", 0, c.region);
        load_settings();
        std::vector<uint8_t> want = golden(c.coin);
        // An assertion rather than an expectation, so a wrong image stops at its first bad byte.
        for (int i = 0; i < 2048; i++) ASSERT_EQ(g_image[i], want[i]) << "region " << int(c.region) << " byte " << i;
        EXPECT_EQ(CoinSettings, c.coin);
        EXPECT_EQ(GameSettings, 0);
        EXPECT_EQ(EepromBusy, 0);
    }
}

TEST_F(Eeprom, ASecondBootWritesNothing)
{
    load_settings();
    // Forgets the first boot's formatting, so only the second boot's transfers are examined.
    g_log.clear();
    load_settings();
    for (const Transfer &t : g_log) EXPECT_EQ(t.kind, 'r') << t.offset;
}

TEST_F(Eeprom, ReadFallbacks)
{
    struct Case {
        const char *what;
        void (*damage)(uint8_t *image);
        bool formats;
        // A format leaves region 1's own 233. A coin pair that differs falls back to 224 instead
        // and spares the rest, such as the 7 plays.
        uint16_t coin;
        uint32_t normal_plays;
        // Code copies that disagree are read 100 times before the format; copies that agree on
        // another code are settled by the first read. In the last row they differ only behind a
        // NUL, T against Q, and still count as equal.
        int header_reads;
    } cases[] = {
        {"nothing wrong", [](uint8_t *) {}, false, 0x0105, 7, 1},
        {"coin copies differ", [](uint8_t *m) { put16(m + 10, 225); }, false, 224, 7, 1},
        {"foreign code", [](uint8_t *m) { memcpy(m, "ABCDABCD", 8); }, true, 233, 0, 1},
        {"NGNG over a good copy", [](uint8_t *m) { memcpy(m, "NGNG", 4); }, true, 233, 0, 100},
        {"code copies differ", [](uint8_t *m) { m[5] = 'X'; }, true, 233, 0, 100},
        {"both copies NUL after two bytes", [](uint8_t *m) { memcpy(m, "SK\0TSK\0Q", 8); }, true, 233, 0, 1},
    };
    for (const Case &c : cases) {
        good_image();
        set_trailer("SKVT", 0, 1);
        put16(g_image + 8, 0x0105);
        put16(g_image + 10, 0x0105);
        put32(g_image + 64, 7);
        put32(g_image + 68, 7);
        c.damage(g_image);
        g_log.clear();
        load_settings();
        // A write at offset 0 is taken as the sign of a format.
        EXPECT_EQ(count('w', 0) > 0, c.formats) << c.what;
        EXPECT_EQ(count('r', 0), c.header_reads) << c.what;
        EXPECT_EQ(CoinSettings, c.coin) << c.what;
        EXPECT_EQ(NormalPlayCount, c.normal_plays) << c.what;
    }
}

TEST_F(Eeprom, PairsThatNeverAgreeFallBackAfterTheirReads)
{
    good_image();
    put32(g_image + 16, 5);
    put32(g_image + 20, 6); // coin counter copies differ
    put32(g_image + 24, 9);
    put32(g_image + 28, 9);
    put32(g_image + 48, 1);
    put32(g_image + 52, 2); // seed copies differ
    put16(g_image + 12, 4);
    put16(g_image + 14, 5); // game settings copies differ
    // Seeding the generator alike before and after this draw lets the test predict the number
    // load_settings() will take when the stored seed cannot be used.
    Quon_RandSeedSet(77);
    int next = Quon_Rand();
    Quon_RandSeedSet(77);
    load_settings();
    EXPECT_EQ(GlobalSeed, static_cast<uint16_t>(next));
    EXPECT_EQ(GameSettings, 0);
    EXPECT_EQ(Coins.coin_counter, 0u);
    // Each pair is judged alone: the service counter loads its 9 although the coin counter beside
    // it was given up.
    EXPECT_EQ(Coins.service_counter, 9u);
    // The counters get 10 tries, the seed and the settings words 100.
    EXPECT_EQ(count('r', 16), 10);
    EXPECT_EQ(count('r', 48), 100);
    EXPECT_EQ(count('r', 12), 100);
    EXPECT_EQ(count('w', 16), 0) << "nothing is written back";
}

TEST_F(Eeprom, SavesWriteTheirPairsInOrder)
{
    good_image();
    // 0xffff and 1 add up to 0x10000: the stored seed is 32 bits wide and keeps the carry.
    GlobalSeed = 0xffff;
    FrameCounter = 1;
    NormalPlayTime = 0;
    save_seed();
    uint32_t seed[2];
    memcpy(seed, g_image + 48, 8);
    EXPECT_EQ(seed[0], 0x00010000u);
    EXPECT_EQ(seed[1], 0x00010000u);

    g_log.clear();
    NormalPlayCount = 3;
    NormalPlayTime = 1000;
    save_play_statistics();
    VersusPlayCount = 4;
    VersusPlayTime = 2000;
    save_vs_statistics();
    Coins.coin_counter = 11;
    save_counters();
    std::vector<std::pair<int, uint32_t>> got;
    for (const Transfer &t : g_log) got.push_back({t.length, t.offset});
    // The play statistics write each copy on its own, count before time, while the counters send
    // both copies in one 8-byte transfer.
    std::vector<std::pair<int, uint32_t>> want = {{4, 64}, {4, 68}, {4, 56}, {4, 60}, {4, 80}, {4, 84},
                                                  {4, 72}, {4, 76}, {8, 16}, {8, 24}, {8, 32}};
    EXPECT_EQ(got, want);
    uint32_t v[4];
    memcpy(v, g_image + 56, 16);
    EXPECT_EQ(v[0], 1000u);
    EXPECT_EQ(v[1], 1000u);
    EXPECT_EQ(v[2], 3u);
    EXPECT_EQ(v[3], 3u);
    memcpy(v, g_image + 16, 8);
    EXPECT_EQ(v[0], 11u);
    EXPECT_EQ(v[1], 11u);
}

TEST_F(Eeprom, SaveSettingsReportsEachFailingWrite)
{
    struct Case {
        int offset;
        const char *text;
        bool marks_ngng;
    } cases[] = {
        {0, "184,160,2:NG:Write Code Data", false},   {4, "184,160,2:NG:Write Code Data", false},
        {8, "184,160,2:NG:Write System DataA", true}, {10, "184,160,2:NG:Write System DataB", true},
        {12, "184,160,2:NG:Write Game DataA", true},  {14, "184,160,2:NG:Write Game DataB", true},
    };
    for (const Case &c : cases) {
        good_image();
        g_text.clear();
        g_log.clear();
        // The failing length is still 0, so every write at this offset fails, whatever its size.
        g_fail_offset = c.offset;
        record.words[CONFIG_STEP] = 2;
        record.words[CONFIG_COIN_WORD] = 0x0109;
        record.words[CONFIG_GAME_WORD] = 0x0001;
        save_settings();
        ASSERT_EQ(g_text.size(), 1u) << c.offset;
        EXPECT_EQ(g_text[0], c.text);
        // Each write is tried three times before the error is drawn.
        EXPECT_EQ(count('w', c.offset), 3) << c.offset;
        // The mark spoils the first code copy, so the next load finds the copies different and
        // formats. It is written when a settings word fails, not when the code itself does.
        EXPECT_EQ(memcmp(g_image, "NGNG", 4) == 0, c.marks_ngng) << c.offset;
        EXPECT_EQ(EepromBusy, 1);
        EXPECT_EQ(record.words[CONFIG_STEP], 2) << "the step runs again next frame";
        // The new setting is in force in memory even though it could not be stored.
        EXPECT_EQ(CoinSettings, 0x0109);
    }
    g_fail_offset = -1;
    g_text.clear();
    // The same record runs again with the fault removed, as it would on the next frame.
    save_settings();
    EXPECT_TRUE(g_text.empty());
    EXPECT_EQ(record.words[CONFIG_STEP], 3);
    EXPECT_EQ(record.words[CONFIG_FRAMES], 0);
    EXPECT_EQ(EepromBusy, 0);
    uint16_t words[4];
    memcpy(words, g_image + 8, 8);
    EXPECT_EQ(words[0], 0x0109);
    EXPECT_EQ(words[1], 0x0109);
    EXPECT_EQ(words[2], 0x0001);
    EXPECT_EQ(words[3], 0x0001);
    // The last failing case left NGNG in the image, so a good save also has to put the code back.
    EXPECT_EQ(memcmp(g_image, "SKVTSKVT", 8), 0);
}

TEST_F(Eeprom, SaveSettingsResetsRankingsOnlyWhenTheirBitsChange)
{
    for (uint16_t game : {0x0004, 0x0200}) {
        good_image();
        GameSettings = 0;
        record.words[CONFIG_GAME_WORD] = game;
        save_settings();
        // With the old settings at 0, the new word is exactly the set of changed bits: 0x0200
        // rewrites the 60-byte ranking copy, 0x0004 does not.
        EXPECT_EQ(count('w', 88, 60) > 0, game == 0x0200) << game;
        g_log.clear();
    }
}

TEST_F(Eeprom, FormatStopsAtAWriteThatKeepsFailing)
{
    // Falls in the clearing pass, which moves up four bytes at a time: 396 is cleared, 400 is
    // tried ten times and 404 is never reached.
    g_fail_offset = 400;
    format_eeprom();
    EXPECT_EQ(count('w', 400), 10);
    EXPECT_EQ(count('w', 404), 0);
    EXPECT_EQ(EepromBusy, 1);
    EXPECT_EQ(g_image[396], 0);
    EXPECT_EQ(g_image[404], 0xff);

    memset(g_image, 0xff, sizeof g_image);
    g_log.clear();
    g_fail_offset = 12;
    g_fail_length = 2; // the settings word, not the clearing pass
    format_eeprom();
    // The mark makes the next boot format again instead of accepting half-written settings.
    EXPECT_EQ(memcmp(g_image, "NGNG", 4), 0);
    EXPECT_EQ(count('w', 88, 60), 0) << "the rankings are not reached";
    EXPECT_EQ(EepromBusy, 1);
}

TEST_F(Eeprom, SavingScreenStaysFor65Frames)
{
    record.words[CONFIG_LEVEL] = 3;
    // Filled with 9 so that the clearing at the end of the screen can be seen.
    for (int i = CONFIG_STATE; i < CONFIG_STATE_END; i++) record.words[i] = 9;
    record.words[CONFIG_STEP] = 3;
    record.words[CONFIG_FRAMES] = 0;
    int frames = 0;
    // The cap of 100 ends the loop if the screen never gives the level back.
    while (record.words[CONFIG_LEVEL] == 3 && frames < 100) {
        show_saving_screen();
        frames++;
    }
    EXPECT_EQ(frames, 65);
    EXPECT_EQ(record.words[CONFIG_LEVEL], 2);
    for (int i = CONFIG_STATE; i < CONFIG_STATE_END; i++) EXPECT_EQ(record.words[i], 0) << i;
    // Two lines in each of the 65 frames, the last one included.
    ASSERT_EQ(g_text.size(), 130u);
    EXPECT_EQ(g_text[0], "104,112,0:NOW  SAVING  NEW  CONFIGURATION");
    EXPECT_EQ(g_text[1], "304,128,0:IN  EEPROM...");
}

TEST_F(Eeprom, CounterReadoutPrintsUnsignedSixDigits)
{
    Coins.coin_counter = 5;
    // The top bit would print as a negative number if the counter were taken as signed. It also
    // shows that six digits are a minimum, not a cut.
    Coins.service_counter = 0x80000000u;
    draw_counter_readout();
    ASSERT_EQ(g_text.size(), 2u);
    EXPECT_EQ(g_text[0], "8,216,0:000005");
    EXPECT_EQ(g_text[1], "8,228,0:2147483648");
}

TEST_F(Eeprom, TrailerGivesDeveloperFlagAndRegion)
{
    // Bits other than bit 0 are set beforehand, since reading the trailer may change bit 0 only:
    // 0x12 becomes 0x13 and goes back to 0x12.
    DeveloperFlags = 0x12;
    set_trailer("SKVT", 0x03, 6);
    read_developer_flag();
    EXPECT_EQ(DeveloperFlags, 0x13u);
    EXPECT_EQ(RegionCode, 6);
    set_trailer("SKVT", 0x02, 0);
    read_developer_flag();
    EXPECT_EQ(DeveloperFlags, 0x12u);
}

TEST_F(Eeprom, RankingRowsLoadOnlyWhereBothCopiesAgree)
{
    load_settings();          // the defaults, twice
    // Byte 5 of the row is name[4], as the name starts at byte 1. Only the first copy is changed,
    // so the whole row must fall back to its default.
    g_image[88 + 20 + 5] = 1; // row 1's copies now differ
    g_image[88 + 0] = 17;
    g_image[148 + 0] = 17; // row 0 changed in both copies
    reset_rankings(0);
    EXPECT_EQ(ranking_table_a[0].grade, 17);
    EXPECT_EQ(ranking_table_a[1].grade, 10);
    EXPECT_EQ(ranking_table_a[1].name[4], 0) << "the default row";
    // With -1 the tables go back to their defaults and ignore the image, so the save below
    // replaces the 17 with 11.
    reset_rankings(-1);
    save_rankings();
    EXPECT_EQ(memcmp(g_image + 88, g_image + 148, 60), 0);
    EXPECT_EQ(g_image[88], 11);
}

TEST_F(Eeprom, PlayRulesEndingAGameAddItsTimeBeforeTheWrite)
{
    good_image();
    // Points the play rules' calls at the cabinet's routines; reset_play_seams() undoes it at the
    // end, so later tests are not affected.
    aim_cabinet_seams();
    NormalPlayTime = 50;
    VersusPlayTime = 7;
    NormalPlayCount = VersusPlayCount = 0;
    PlaySeams.count_play(0);
    PlaySeams.count_play(1);
    PlaySeams.save_play_statistics(100);
    PlaySeams.save_vs_statistics(3);
    uint32_t v[8];
    // Starts at offset 56, so v[0] and v[2] are the normal play time and count, v[4] and v[6] the
    // versus ones. The odd entries are the second copies.
    memcpy(v, g_image + 56, 32);
    // 50 + 100: the finished game's time is added before the write, not after.
    EXPECT_EQ(v[0], 150u);
    EXPECT_EQ(v[2], 1u);
    EXPECT_EQ(v[4], 10u);
    EXPECT_EQ(v[6], 1u);
    reset_play_seams();
}

TEST_F(Eeprom, ReadThroughTouchesEveryWordOnce)
{
    eeprom_read_through();
    // 512 reads of 4 bytes cover the 2048 bytes, each word once and in rising order.
    ASSERT_EQ(g_log.size(), 512u);
    for (size_t i = 0; i < g_log.size(); i++) {
        EXPECT_EQ(g_log[i].kind, 'r');
        EXPECT_EQ(g_log[i].length, 4);
        EXPECT_EQ(g_log[i].offset, 4 * i);
    }
    EXPECT_EQ(EepromBusy, 0);
}

TEST_F(Eeprom, TheEmptyRoutinesMoveAndDrawNothing)
{
    good_image();
    uint8_t before[sizeof g_image];
    // The copy is taken before any call, so a change made by either routine would show.
    memcpy(before, g_image, sizeof g_image);
    for (void (*routine)(void) : {eeprom_idle_a, eeprom_idle_b}) {
        routine();
        EXPECT_TRUE(g_log.empty());
        EXPECT_TRUE(g_text.empty());
        EXPECT_EQ(EepromBusy, 0);
        EXPECT_EQ(memcmp(g_image, before, sizeof g_image), 0);
    }
}
