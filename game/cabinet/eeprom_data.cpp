/*
 * Keeps settings, seed, play statistics and coin counters in the EEPROM, each value stored twice.
 * A read counts when both copies agree and is otherwise repeated, then replaced by a default.
 * load_settings comes first: it checks the game code at the start and formats the chip if that is
 * not this game's. Pairs pass through one static buffer, so two transfers must not overlap;
 * EepromBusy is raised around the work and stays up after a failed format or settings save.
 */
#include "game/cabinet/eeprom_data.h"

#include "game/cabinet/coins.h"
#include "game/main/game_main.h"
#include "game/main/game_threads.h"
#include "game/present/text.h"
#include "game/records/rankings.h"
#include "port/board_io.h"
#include "port/board_memory.h"
#include "quon/kernel/rand.h"

#include <cstdio>
#include <cstring>

EepromSeams EepromIo = {PortEepromRead, PortEepromWrite, draw_text};

uint8_t EepromBusy;
uint8_t RegionCode;
uint16_t CoinSettings;
uint16_t GameSettings;
uint16_t GlobalSeed;
uint32_t NormalPlayCount, NormalPlayTime, VersusPlayCount, VersusPlayTime;

// Retry counts of the read and write rules.
enum { READS = 100, COUNTER_READS = 10, WRITES = 10, FEW_WRITES = 3 };

// Where a pair is assembled, value then copy, so one transfer carries both.
static uint8_t g_staging[16];

uint16_t factory_coin_settings(uint8_t region)
{
    // 233 has 9 in its low five bits, two coins a credit in these regions, and 0 in bits 8 and 9,
    // one shared pool.
    return region == 1 || region == 3 ? 233 : COIN_SETTINGS_DEFAULT;
}

static void draw_line(int x, int y, const char *line, int colour)
{
    if (EepromIo.draw_text) EepromIo.draw_text(x, y, line, colour);
}

static const uint8_t *trailer(void)
{
    return static_cast<const uint8_t *>(PortBoardToHost(PROGRAM_ROM_TRAILER));
}

// The trailer's game code, exactly its four bytes.
static void copy_game_code(uint8_t code[4])
{
    memcpy(code, trailer(), 4);
}

static bool codes_equal(const uint8_t *a, const uint8_t *b)
{
    // strncmp stops at a zero byte, so two codes that are equal up to a zero match whatever
    // follows it.
    return strncmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b), 4) == 0;
}

static bool write_with_retries(const void *data, int length, uint32_t offset, int attempts)
{
    for (int i = 0; i < attempts; i++)
        if (EepromIo.write(data, length, offset) == length) return true;
    return false;
}

// Reads a pair of `width`-byte halves until they agree; false when they never do.
static bool read_pair(uint32_t offset, int width, int attempts, uint32_t *value)
{
    for (int i = 0; i < attempts; i++) {
        EepromIo.read(g_staging, 2 * width, offset);
        // For width 2 this compares bytes 0 and 1 with 2 and 3, for width 4 bytes 0 to 3 with 4 to
        // 7.
        if (memcmp(g_staging, g_staging + width, static_cast<size_t>(width)) == 0) {
            uint32_t v = 0;
            // Filling the first bytes of a zeroed word yields the value for width 2 as well, given
            // little-endian order.
            memcpy(&v, g_staging, static_cast<size_t>(width));
            *value = v;
            return true;
        }
    }
    return false;
}

static uint32_t read_u32_pair(uint32_t offset, int attempts)
{
    uint32_t v;
    // Copies that never agree read as 0, which a caller cannot tell from a stored zero.
    return read_pair(offset, 4, attempts, &v) ? v : 0;
}

static bool write_u32_pair(uint32_t offset, uint32_t value, int attempts)
{
    memcpy(g_staging, &value, 4);
    memcpy(g_staging + 4, &value, 4);
    return write_with_retries(g_staging, 8, offset, attempts);
}

// The header's copies as strings of at most four characters: 0 unreadable, 1 foreign, 2 ours.
static int read_header(void)
{
    uint8_t code[4];
    for (int i = 0; i < READS; i++) {
        EepromIo.read(g_staging, 8, EEPROM_CODE_A);
        // Disagreeing copies are read again. Once they agree the answer is final, so a foreign
        // code is not retried.
        if (!codes_equal(g_staging, g_staging + 4)) continue;
        copy_game_code(code);
        return codes_equal(g_staging, code) ? 2 : 1;
    }
    return 0;
}

static void read_seed(void)
{
    uint32_t seed;
    // The stored sum has 32 bits, of which the low 16 become the seed; an unreadable pair gives a
    // random one.
    GlobalSeed =
        read_pair(EEPROM_SEED, 4, READS, &seed) ? static_cast<uint16_t>(seed) : static_cast<uint16_t>(Quon_Rand());
}

static void read_statistics(void)
{
    NormalPlayCount = read_u32_pair(EEPROM_NORMAL_PLAY_COUNT, READS);
    NormalPlayTime = read_u32_pair(EEPROM_NORMAL_PLAY_TIME, READS);
    VersusPlayCount = read_u32_pair(EEPROM_VERSUS_PLAY_COUNT, READS);
    VersusPlayTime = read_u32_pair(EEPROM_VERSUS_PLAY_TIME, READS);
}

// Needs RegionCode set beforehand, since the factory coin settings depend on it.
void load_settings(void)
{
    EepromBusy = 1;
    if (read_header() != 2) {
        // Both settings are set before formatting because format_eeprom writes them from these
        // variables.
        CoinSettings = factory_coin_settings(RegionCode);
        GameSettings = 0;
        format_eeprom();
    }
    uint32_t v;
    // Read back even after a format, so what is used is what the chip returns; each word falls
    // back to its own default.
    CoinSettings = read_pair(EEPROM_COIN_SETTINGS, 2, READS, &v) ? static_cast<uint16_t>(v) : COIN_SETTINGS_DEFAULT;
    GameSettings = read_pair(EEPROM_GAME_SETTINGS, 2, READS, &v) ? static_cast<uint16_t>(v) : 0;
    read_seed();
    read_statistics();
    load_counters();
    EepromBusy = 0;
}

void load_counters(void)
{
    EepromBusy = 1;
    Coins.coin_counter = read_u32_pair(EEPROM_COIN_COUNTER, COUNTER_READS);
    Coins.service_counter = read_u32_pair(EEPROM_SERVICE_COUNTER, COUNTER_READS);
    Coins.free_play_counter = read_u32_pair(EEPROM_FREE_PLAY_COUNTER, COUNTER_READS);
    EepromBusy = 0;
}

void load_play_statistics(void)
{
    EepromBusy = 1;
    read_statistics();
    // load_counters lowers EepromBusy itself, so it comes after the other reads.
    load_counters();
    EepromBusy = 0;
}

void load_seed(void)
{
    EepromBusy = 1;
    read_seed();
    EepromBusy = 0;
}

static const char k_not_game[4] = {'N', 'G', 'N', 'G'};

// The settings words at their four places; the offset of the first that fails, or -1.
static int write_settings_words(int attempts)
{
    const uint16_t *words[4] = {&CoinSettings, &CoinSettings, &GameSettings, &GameSettings};
    for (int i = 0; i < 4; i++) {
        // Steps of 2 bytes visit coin settings, their copy, game settings and their copy, which
        // relies on the four words lying next to each other.
        uint32_t offset = EEPROM_COIN_SETTINGS + 2 * i;
        if (!write_with_retries(words[i], 2, offset, attempts)) return static_cast<int>(offset);
    }
    return -1;
}

static bool write_game_code(int attempts)
{
    uint8_t code[4];
    copy_game_code(code);
    return write_with_retries(code, 4, EEPROM_CODE_A, attempts) && write_with_retries(code, 4, EEPROM_CODE_B, attempts);
}

// Stops at the first write that keeps failing, leaving EepromBusy set; the next boot
// fails the header check and formats again.
void format_eeprom(void)
{
    EepromBusy = 1;
    static const uint8_t k_zero[4] = {};
    // 512 writes of 4 bytes clear the old game code first, so a format broken off during the
    // clearing is recognised at the next load.
    for (uint32_t offset = 0; offset < 2048; offset += 4)
        if (!write_with_retries(k_zero, 4, offset, WRITES)) return;
    if (!write_game_code(WRITES)) return;
    if (write_settings_words(WRITES) >= 0) {
        // Spoils the first code and leaves the second, so read_header finds the two unequal and
        // reports 0.
        EepromIo.write(k_not_game, 4, EEPROM_CODE_A);
        return;
    }
    reset_rankings(-1);
    save_rankings();
    Coins.coin_counter = Coins.service_counter = Coins.free_play_counter = 0;
    save_counters();
    EepromBusy = 0;
}

void restore_factory_settings(void)
{
    CoinSettings = factory_coin_settings(RegionCode);
    GameSettings = 0;
    format_eeprom();
}

// The data is not used: the first read makes the port load the file.
void eeprom_read_through(void)
{
    EepromBusy = 1;
    for (uint32_t offset = 0; offset <= 2044; offset += 4) EepromIo.read(g_staging, 4, offset);
    EepromBusy = 0;
}

void save_counters(void)
{
    EepromBusy = 1;
    // Results are not checked here; the totals in RAM stay as they are and go out again with the
    // next save.
    write_u32_pair(EEPROM_COIN_COUNTER, Coins.coin_counter, WRITES);
    write_u32_pair(EEPROM_SERVICE_COUNTER, Coins.service_counter, WRITES);
    write_u32_pair(EEPROM_FREE_PLAY_COUNTER, Coins.free_play_counter, WRITES);
    EepromBusy = 0;
}

void save_seed(void)
{
    EepromBusy = 1;
    // Frame count and play time are mixed in so the next start gets a different seed. GlobalSeed
    // itself keeps its value.
    write_u32_pair(EEPROM_SEED, static_cast<uint32_t>(GlobalSeed) + FrameCounter + NormalPlayTime, WRITES);
    EepromBusy = 0;
}

// Each half is a transfer of its own, the count before the time.
static void save_statistics(uint32_t count_offset, uint32_t count, uint32_t time_offset, uint32_t time)
{
    // If the two halves end up different, read_pair rejects them and that total loads as 0.
    EepromBusy = 1;
    write_with_retries(&count, 4, count_offset, FEW_WRITES);
    write_with_retries(&count, 4, count_offset + 4, FEW_WRITES);
    write_with_retries(&time, 4, time_offset, FEW_WRITES);
    write_with_retries(&time, 4, time_offset + 4, FEW_WRITES);
    EepromBusy = 0;
}

void save_play_statistics(void)
{
    save_statistics(EEPROM_NORMAL_PLAY_COUNT, NormalPlayCount, EEPROM_NORMAL_PLAY_TIME, NormalPlayTime);
}

void save_vs_statistics(void)
{
    save_statistics(EEPROM_VERSUS_PLAY_COUNT, VersusPlayCount, EEPROM_VERSUS_PLAY_TIME, VersusPlayTime);
}

static void report_save_failure(const char *text)
{
    draw_line(184, 160, text, 2);
}

// A failure leaves the menu on this step, so the whole routine runs again next frame.
void save_settings(void)
{
    EepromBusy = 1;
    uint16_t *words = CurrentGameThread->words;
    uint16_t coin = words[CONFIG_COIN_WORD], game = words[CONFIG_GAME_WORD];
    // The exclusive or picks out changed bits: going from 0 to 0x200 resets the rankings, a change
    // outside 0x600 keeps them. It must precede the assignment to GameSettings, after which a
    // repeated run sees no difference and resets nothing.
    if ((game ^ GameSettings) & 0x600) {
        reset_rankings(-1);
        save_rankings();
    }
    CoinSettings = coin;
    GameSettings = game;
    if (!write_game_code(FEW_WRITES)) {
        report_save_failure("NG:Write Code Data");
        return;
    }
    switch (write_settings_words(FEW_WRITES)) {
    case -1:
        // All four words are written, so the menu moves on with its frame count at 0, from which
        // show_saving_screen counts.
        words[CONFIG_STEP] = 3;
        words[CONFIG_FRAMES] = 0;
        EepromBusy = 0;
        return;
    case EEPROM_COIN_SETTINGS: report_save_failure("NG:Write System DataA"); break;
    case EEPROM_COIN_SETTINGS + 2: report_save_failure("NG:Write System DataB"); break;
    case EEPROM_GAME_SETTINGS: report_save_failure("NG:Write Game DataA"); break;
    default: report_save_failure("NG:Write Game DataB"); break;
    }
    // Makes the code copies differ, so a load before a successful save formats instead of using
    // half-written settings.
    EepromIo.write(k_not_game, 4, EEPROM_CODE_A);
}

void show_saving_screen(void)
{
    uint16_t *words = CurrentGameThread->words;
    draw_line(104, 112, "NOW  SAVING  NEW  CONFIGURATION", 0);
    draw_line(304, 128, "IN  EEPROM...", 0);
    // The message stays for 64 calls; the 65th lowers the menu level and clears the state words.
    if (++words[CONFIG_FRAMES] <= 64) return;
    words[CONFIG_LEVEL]--;
    for (int i = CONFIG_STATE; i < CONFIG_STATE_END; i++) words[i] = 0;
}

// Counters past 2^31 print as the unsigned values they are.
void draw_counter_readout(void)
{
    char text[16];
    // Pads to six digits, 42 as 000042. Larger values print in full, at most ten digits, which fit
    // the buffer.
    snprintf(text, sizeof text, "%06u", Coins.coin_counter);
    draw_line(8, 216, text, 0);
    snprintf(text, sizeof text, "%06u", Coins.service_counter);
    draw_line(8, 228, text, 0);
}

void read_developer_flag(void)
{
    // Replaces bit 0 with that of trailer byte 6 and keeps the other flags.
    DeveloperFlags = (DeveloperFlags & ~1u) | (trailer()[6] & 1u);
}

void read_region_code(void)
{
    // Has to run before load_settings, whose factory values are chosen by region.
    RegionCode = trailer()[7];
}

void eeprom_idle_a(void) {}

void eeprom_idle_b(void) {}
