/*
 * Defines the board's address layout and the sizes of its regions, and declares the arrays behind
 * them with the functions that translate addresses, switch ROM banks and save or restore state.
 */
#pragma once
// The board's 16 MB address window, the emulated console RAM and the ROM bank window.
#include <cstddef>
#include <cstdint>

constexpr uint32_t BOARD_BASE = 0x1f000000u;
constexpr uint32_t BOARD_SIZE = 0x1000000u;
constexpr uint32_t BOARD_FIXED_ROM = 0x1f000000u;
// The fixed ROM, this window and the scratchpad lie end to end, each ROM region ROM_BANK_SIZE
// long, so a larger bank size would overrun the scratchpad.
constexpr uint32_t BOARD_BANK_WINDOW = 0x1f400000u;
constexpr uint32_t BOARD_SCRATCHPAD = 0x1f800000u;
constexpr uint32_t BOARD_INPUT_P1 = 0x1fa00000u;
constexpr uint32_t BOARD_INPUT_P2 = 0x1fa00100u;
constexpr uint32_t BOARD_INPUT_P3 = 0x1fa10000u;
constexpr uint32_t BOARD_INPUT_P4 = 0x1fa10100u;
constexpr uint32_t BOARD_INPUT_TEST = 0x1fa00200u;
constexpr uint32_t BOARD_INPUT_COINS = 0x1fa00300u;
constexpr uint32_t BOARD_SWITCH_WORD1 = 0x1fb40010u;
constexpr uint32_t BOARD_SWITCH_WORD2 = 0x1fb40020u;
constexpr uint32_t BOARD_SOUND_WORD = 0x1fb40040u;
constexpr uint32_t BOARD_SOUND_LATCH = 0x1fb60000u;
constexpr uint32_t BOARD_ROM_AREA = 0x1fb80000u;

constexpr uint32_t ROM_BANK_SIZE = 0x400000u;
constexpr uint32_t SCRATCHPAD_SIZE = 0x1000u;
constexpr uint32_t ROM_AREA_SIZE = 0x80000u;
constexpr uint32_t CONSOLE_RAM_SIZE = 0x801000u;
// Only this part of console RAM, 0x1c9000 up to 0x240000, goes into a saved state.
constexpr uint32_t CONSOLE_RAM_WINDOW_START = 0x1c9000u;
constexpr uint32_t CONSOLE_RAM_WINDOW_SIZE = 0x77000u;
constexpr uint32_t KERNEL_THREAD_AREA_SIZE = 768u;
// Must equal the block layout's total, which board_memory.cpp checks at compile time.
constexpr int HW_RAM_STATE_SIZE = 492312;

// Board address a lives at BoardMemoryMap[a - BOARD_BASE].
extern uint8_t BoardMemoryMap[BOARD_SIZE];
extern uint8_t ConsoleRamImage[CONSOLE_RAM_SIZE];
extern uint8_t KernelThreadArea[KERNEL_THREAD_AREA_SIZE];

void *PortBoardToHost(uint32_t address);
// Returns 64 bits because a pointer outside the board array comes back as its own host address.
uint64_t PortHostToBoard(const void *pointer);
void PortRomSelectBank(int32_t bank);
void PortRomLoadedStub(void *record, const char *file_name);
void PortRomInstall(const uint8_t *fixed, const uint8_t *banked, int32_t bank_count, const uint8_t *area,
                    uint64_t area_size);
int32_t PortRomCurrentBank(void);

int PortHwRamStateSize(void);
void PortHwRamStateSave(void *block);
void PortHwRamStateLoad(const void *block);

long PortRamScan(long *first, long *last, long *count);
long PortRamWindowSize(void);
void *PortRamWindow(void);
