// The board block (EEPROM image, control registers, output latches): whatever a load takes in,
// the next EEPROM read and write and switch reads run on it, and the state saves, loads and
// saves to the same bytes before and after.
#include "fuzz/fuzz_support.h"
#include "port/board_io.h"

#include <cstdlib>

static FuzzBytes g_start(ZN_STATE_SIZE);

static void save(void *block)
{
    PortZnStateSave(block);
}

static bool load(const void *block)
{
    PortZnStateLoad(block);
    return true;
}

void FuzzSetUp(void)
{
    // No EEPROM file: a block that says "not loaded" starts a new image, never a file.
    setenv("SKV_EEPROM", "none", 1);
    PortEepromLoad();
    PortZnStateSave(g_start.data());
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    seeds.push_back(g_start);
    const uint8_t settings[8] = {1, 1, 2, 2, 0x55, 0x55, 0, 0};
    PortEepromWrite(settings, sizeof settings, 0x40);
    PortBoardRegisterWrite(1, 0x1234);
    PortCounterOutputSet(0x03);
    PortLockoutOutputSet(0x10);
    FuzzBytes block(ZN_STATE_SIZE);
    PortZnStateSave(block.data());
    seeds.push_back(block);
    PortZnStateLoad(g_start.data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < ZN_STATE_SIZE) return 0;
    PortZnStateLoad(data);
    FuzzCheckSaveLoadSave(ZN_STATE_SIZE, save, load);
    uint8_t bytes[16] = {};
    PortEepromRead(bytes, sizeof bytes, data[0] * 8u);
    PortEepromWrite(bytes, sizeof bytes, data[1] * 8u);
    PortReadPlayerSwitches(0);
    PortReadSystemSwitches();
    FuzzCheckSaveLoadSave(ZN_STATE_SIZE, save, load);
    return 0;
}
