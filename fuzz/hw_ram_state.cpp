// The board memory block: whatever a load takes in, the ROM bank window shows a bank of the
// set or the empty pattern, and the state saves, loads and saves to the same bytes.
#include "fuzz/fuzz_support.h"
#include "port/board_memory.h"

#include <cstring>

static FuzzBytes g_start(HW_RAM_STATE_SIZE);
// Two made-up banks, so that a bank number from the block can name one of them or none.
static uint8_t g_banks[2 * ROM_BANK_SIZE];
static uint8_t g_fixed[ROM_BANK_SIZE];
static uint8_t g_area[ROM_AREA_SIZE];

static void save(void *block)
{
    PortHwRamStateSave(block);
}

static bool load(const void *block)
{
    PortHwRamStateLoad(block);
    return true;
}

void FuzzSetUp(void)
{
    memset(g_banks, 0x11, ROM_BANK_SIZE);
    memset(g_banks + ROM_BANK_SIZE, 0x22, ROM_BANK_SIZE);
    PortRomInstall(g_fixed, g_banks, 2, g_area, sizeof g_area);
    PortHwRamStateSave(g_start.data());
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    seeds.push_back(g_start);
    PortRomSelectBank(1);
    memset(ConsoleRamImage + CONSOLE_RAM_WINDOW_START, 0x5A, 64);
    FuzzBytes block(HW_RAM_STATE_SIZE);
    PortHwRamStateSave(block.data());
    seeds.push_back(block);
    PortHwRamStateLoad(g_start.data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < HW_RAM_STATE_SIZE) return 0;
    PortHwRamStateLoad(data);
    FuzzCheckSaveLoadSave(HW_RAM_STATE_SIZE, save, load);
    int32_t bank = PortRomCurrentBank();
    const uint8_t *window = static_cast<const uint8_t *>(PortBoardToHost(BOARD_BANK_WINDOW));
    uint8_t expected = bank == 0 ? 0x11 : bank == 1 ? 0x22 : 0xFF;
    FUZZ_CHECK(window[0] == expected && window[ROM_BANK_SIZE - 1] == expected);
    return 0;
}
