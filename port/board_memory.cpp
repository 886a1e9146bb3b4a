/*
 * Backs the board's address window, console RAM and kernel thread area with plain arrays, and
 * translates between board addresses and host pointers. PortRomInstall fills the ROM regions and
 * remembers the banked image, from which PortRomSelectBank later copies one bank at a time into
 * the window. The state functions pack the changeable parts into one fixed-layout block and
 * restore them, recording the ROM bank by number rather than by content.
 */
#include "port/board_memory.h"

#include <cstring>

uint8_t BoardMemoryMap[BOARD_SIZE];
uint8_t ConsoleRamImage[CONSOLE_RAM_SIZE];
uint8_t KernelThreadArea[KERNEL_THREAD_AREA_SIZE];

// -1 means no bank chosen yet, so the first install sees a bank other than 0 and fills the window.
static int32_t g_current_bank = -1;
static int32_t g_bank_count;
// Borrowed, not copied: the caller's image must stay alive as long as banks can be switched.
static const uint8_t *g_banked_image;

// Offsets inside the hw+ram state block.
enum {
    HW_SCRATCHPAD = 0x0000,
    HW_INPUTS = 0x1000,
    HW_SWITCH1 = 0x1006,
    HW_SWITCH2 = 0x1008,
    HW_SOUND_WORD = 0x100a,
    HW_LATCH = 0x100c,
    HW_BANK = 0x1010,
    HW_THREADS = 0x1014,
    HW_RAM = 0x1318,
};
// 0x1318 + 0x77000 is 492312; a changed offset or window size that breaks this sum stops the
// build.
static_assert(HW_RAM + CONSOLE_RAM_WINDOW_SIZE == HW_RAM_STATE_SIZE, "hw+ram block size");

static const uint32_t k_input_addresses[6] = {BOARD_INPUT_P1, BOARD_INPUT_P2,   BOARD_INPUT_P3,
                                              BOARD_INPUT_P4, BOARD_INPUT_TEST, BOARD_INPUT_COINS};

static uint8_t *board(uint32_t address)
{
    return BoardMemoryMap + (address - BOARD_BASE);
}

void *PortBoardToHost(uint32_t address)
{
    if (address >= BOARD_BASE && address - BOARD_BASE < BOARD_SIZE) return board(address);
    // Addresses outside the window are taken to be host addresses already and pass through by
    // value.
    return reinterpret_cast<void *>(static_cast<uintptr_t>(address));
}

uint64_t PortHostToBoard(const void *pointer)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    uintptr_t start = reinterpret_cast<uintptr_t>(BoardMemoryMap);
    // The comparison includes the end, so a pointer just past the array's last byte still
    // converts, to 0x20000000.
    if (p >= start && p - start <= BOARD_SIZE) return BOARD_BASE + (p - start);
    return p;
}

static void load_bank_window(int32_t bank)
{
    // A bank that does not exist reads as 0xFF throughout instead of leaving the previous bank's
    // data visible.
    if (bank < 0 || bank >= g_bank_count || !g_banked_image)
        memset(board(BOARD_BANK_WINDOW), 0xFF, ROM_BANK_SIZE);
    else
        memcpy(board(BOARD_BANK_WINDOW), g_banked_image + static_cast<size_t>(bank) * ROM_BANK_SIZE, ROM_BANK_SIZE);
}

void PortRomSelectBank(int32_t bank)
{
    // The game selects before every file read; the current bank costs nothing.
    if (bank == g_current_bank) return;
    g_current_bank = bank;
    load_bank_window(bank);
}

int32_t PortRomCurrentBank(void)
{
    return g_current_bank;
}

void PortRomLoadedStub(void *, const char *) {}

// Words are stored low byte first whatever the host's order, and need no alignment.
static void put_u16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

static uint16_t get_u16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void PortRomInstall(const uint8_t *fixed, const uint8_t *banked, int32_t bank_count, const uint8_t *area,
                    uint64_t area_size)
{
    memcpy(board(BOARD_FIXED_ROM), fixed, ROM_BANK_SIZE);
    memset(board(BOARD_ROM_AREA), 0xFF, ROM_AREA_SIZE);
    // A short area keeps the 0xFF fill after its end; a long one is cut at ROM_AREA_SIZE.
    if (area) memcpy(board(BOARD_ROM_AREA), area, area_size < ROM_AREA_SIZE ? area_size : ROM_AREA_SIZE);
    put_u16(board(BOARD_SWITCH_WORD1), 0xFFFF);
    put_u16(board(BOARD_SWITCH_WORD2), 0xFFFF);
    // Both must be set before load_bank_window runs below, since it reads them.
    g_banked_image = banked;
    g_bank_count = bank_count;
    if (g_current_bank != 0) {
        g_current_bank = 0;
        load_bank_window(0);
    }
}

int PortHwRamStateSize(void)
{
    return HW_RAM_STATE_SIZE;
}

// The block must have room for HW_RAM_STATE_SIZE bytes. The gaps at 0x100e and 0x1314 are not
// written, so they keep whatever the caller's buffer held.
void PortHwRamStateSave(void *block)
{
    uint8_t *b = static_cast<uint8_t *>(block);
    memcpy(b + HW_SCRATCHPAD, board(BOARD_SCRATCHPAD), SCRATCHPAD_SIZE);
    for (int i = 0; i < 6; i++) b[HW_INPUTS + i] = *board(k_input_addresses[i]);
    put_u16(b + HW_SWITCH1, get_u16(board(BOARD_SWITCH_WORD1)));
    put_u16(b + HW_SWITCH2, get_u16(board(BOARD_SWITCH_WORD2)));
    put_u16(b + HW_SOUND_WORD, get_u16(board(BOARD_SOUND_WORD)));
    put_u16(b + HW_LATCH, get_u16(board(BOARD_SOUND_LATCH)));
    memcpy(b + HW_BANK, &g_current_bank, 4);
    memcpy(b + HW_THREADS, KernelThreadArea, KERNEL_THREAD_AREA_SIZE);
    memcpy(b + HW_RAM, ConsoleRamImage + CONSOLE_RAM_WINDOW_START, CONSOLE_RAM_WINDOW_SIZE);
}

void PortHwRamStateLoad(const void *block)
{
    const uint8_t *b = static_cast<const uint8_t *>(block);
    memcpy(board(BOARD_SCRATCHPAD), b + HW_SCRATCHPAD, SCRATCHPAD_SIZE);
    for (int i = 0; i < 6; i++) *board(k_input_addresses[i]) = b[HW_INPUTS + i];
    put_u16(board(BOARD_SWITCH_WORD1), get_u16(b + HW_SWITCH1));
    put_u16(board(BOARD_SWITCH_WORD2), get_u16(b + HW_SWITCH2));
    put_u16(board(BOARD_SOUND_WORD), get_u16(b + HW_SOUND_WORD));
    put_u16(board(BOARD_SOUND_LATCH), get_u16(b + HW_LATCH));
    int32_t bank;
    memcpy(&bank, b + HW_BANK, 4);
    // Selecting the bank refills the window from the installed image, so the ROM must be installed
    // before a state is loaded.
    PortRomSelectBank(bank);
    memcpy(KernelThreadArea, b + HW_THREADS, KERNEL_THREAD_AREA_SIZE);
    memcpy(ConsoleRamImage + CONSOLE_RAM_WINDOW_START, b + HW_RAM, CONSOLE_RAM_WINDOW_SIZE);
}

// Counts the nonzero RAM bytes outside the saved window, which a state block would lose. Nonzero
// bytes at 0x1c9000 and 0x240000 give a count of 1, as the window ends just before 0x240000. With
// RAM all zero, first is CONSOLE_RAM_SIZE and last is 0. Each output pointer may be null.
long PortRamScan(long *first, long *last, long *count)
{
    long lo = CONSOLE_RAM_SIZE, hi = 0, outside = 0;
    for (long i = 0; i < static_cast<long>(CONSOLE_RAM_SIZE); i++) {
        if (!ConsoleRamImage[i]) continue;
        if (lo == static_cast<long>(CONSOLE_RAM_SIZE)) lo = i;
        hi = i;
        if (i < static_cast<long>(CONSOLE_RAM_WINDOW_START) ||
            i >= static_cast<long>(CONSOLE_RAM_WINDOW_START + CONSOLE_RAM_WINDOW_SIZE))
            outside++;
    }
    if (first) *first = lo;
    if (last) *last = hi;
    if (count) *count = outside;
    return outside;
}

long PortRamWindowSize(void)
{
    return CONSOLE_RAM_WINDOW_SIZE;
}

void *PortRamWindow(void)
{
    return ConsoleRamImage + CONSOLE_RAM_WINDOW_START;
}
