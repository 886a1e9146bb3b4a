#pragma once
// The game's use of the 2048-byte EEPROM: every value stored as a value-and-copy
// pair and believed only when both halves agree, every transfer retried.
#include <cstdint>

// The EEPROM transfers (each returns the bytes moved) and the text layer the settings
// screens draw with: a seam tests stand in for, to make transfers fail.
struct EepromSeams {
    int (*read)(void *buffer, int length, uint32_t offset);
    int (*write)(const void *buffer, int length, uint32_t offset);
    void (*draw_text)(int x, int y, const char *text, int colour);
};
extern EepromSeams EepromIo;

enum : uint32_t {
    EEPROM_CODE_A = 0,
    EEPROM_CODE_B = 4,
    EEPROM_COIN_SETTINGS = 8,
    EEPROM_GAME_SETTINGS = 12,
    EEPROM_COIN_COUNTER = 16,
    EEPROM_SERVICE_COUNTER = 24,
    EEPROM_FREE_PLAY_COUNTER = 32,
    EEPROM_SEED = 48,
    EEPROM_NORMAL_PLAY_TIME = 56,
    EEPROM_NORMAL_PLAY_COUNT = 64,
    EEPROM_VERSUS_PLAY_TIME = 72,
    EEPROM_VERSUS_PLAY_COUNT = 80,
    EEPROM_RANKINGS = 88,
    EEPROM_RANKINGS_COPY = 148,
};

// The last 8 bytes of the 512 KB program data area.
constexpr uint32_t PROGRAM_ROM_TRAILER = 0x1fbffff8u;

// Factory coin settings: "2 COINS 1 CREDIT" in regions 1 and 3, else "1 COIN  1 CREDIT".
constexpr uint16_t COIN_SETTINGS_DEFAULT = 224;
uint16_t factory_coin_settings(uint8_t region);

// The configuration menu's words in the test-mode thread's record.
enum : int {
    CONFIG_LEVEL = 0,     // 3 runs a screen, 2 shows the test menu's list
    CONFIG_STATE = 1,     // the menu's state words run from here to CONFIG_STATE_END
    CONFIG_STEP = 2,      // 3: the saving screen
    CONFIG_FRAMES = 3,    // frames of the current step
    CONFIG_STATE_END = 7, // one past the last state word
    CONFIG_COIN_WORD = 8, // the edited CoinSettings
    CONFIG_GAME_WORD = 9, // the edited GameSettings
};

extern uint8_t EepromBusy;
extern uint8_t RegionCode;
extern uint16_t CoinSettings;
extern uint16_t GameSettings;
extern uint16_t GlobalSeed;
extern uint32_t NormalPlayCount, NormalPlayTime, VersusPlayCount, VersusPlayTime;

void eeprom_read_through(void);
void load_settings(void);
void load_counters(void);
void load_play_statistics(void);
void load_seed(void);
void format_eeprom(void);
void restore_factory_settings(void);
void save_counters(void);
void save_seed(void);
void save_play_statistics(void);
void save_vs_statistics(void);
void save_settings(void);
void show_saving_screen(void);
void draw_counter_readout(void);
void read_developer_flag(void);
void read_region_code(void);
// The group's two empty routines.
void eeprom_idle_a(void);
void eeprom_idle_b(void);
