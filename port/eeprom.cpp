/*
 * Serves the EEPROM from an image in memory, loaded on first access, and hands the image to a
 * writer after a write unless no file is used or run-ahead is active. It also packs the image, the
 * loaded flag, the board registers and two output latches into a state block, and restores them
 * from it.
 */
#include "port/board_io.h"

#include "port/eeprom_file.h"
#include "port/tools/runahead.h"

#include <cstring>

static uint8_t g_image[EEPROM_SIZE];
static int32_t g_loaded;

// Offsets in the state block, without gaps: four 4-byte registers from 2052 end at 2068, where the
// latch bytes follow. Moving one makes older blocks unreadable.
enum { ZN_IMAGE = 0, ZN_LOADED = 2048, ZN_REGISTERS = 2052, ZN_LATCH_A = 2068, ZN_LATCH_B = 2069 };

void PortEepromLoad(void)
{
    // Writes still waiting belong to the file being left.
    PortEepromFlush();
    PortEepromWait();
    g_loaded = 1;
    // Filled before the load, which overwrites only what the file holds: a 100-byte file leaves
    // byte 100 onward at 0xFF.
    memset(g_image, 0xFF, sizeof g_image);
    int unsaved = 0;
    // A failure is said once for each file, and what another file waits for is never this one's.
    if (EepromFileLoad(g_image, &unsaved) == EEPROM_OTHER_FILE) EepromWriterForget();
    if (g_eeprom_file.unread) EepromWriterWatchExit();
    if (unsaved) EepromWriterPutUnsaved(g_image);
}

static int span(int length, uint32_t offset)
{
    if (!g_loaded) PortEepromLoad();
    if (length <= 0 || offset >= EEPROM_SIZE) return 0;
    // An access across the end is shortened: 10 bytes at EEPROM_SIZE - 4 become 4. The offset test
    // above keeps this subtraction from wrapping.
    uint32_t room = EEPROM_SIZE - offset;
    return static_cast<uint32_t>(length) < room ? length : static_cast<int>(room);
}

int PortEepromRead(void *buffer, int length, uint32_t offset)
{
    int n = span(length, offset);
    if (n > 0) memcpy(buffer, g_image + offset, static_cast<size_t>(n));
    return n;
}

int PortEepromWrite(const void *buffer, int length, uint32_t offset)
{
    int n = span(length, offset);
    if (n <= 0) return n;
    memcpy(g_image + offset, buffer, static_cast<size_t>(n));
    // Hidden run-ahead frames are repeated for real, and saved then.
    if (!g_eeprom_file.path || PortRunaheadActive()) return n;
    EepromWriterPut(g_image);
    return n;
}

int PortZnStateSize(void)
{
    return ZN_STATE_SIZE;
}

static void put_u32(uint8_t *p, uint32_t v)
{
    for (int k = 0; k < 4; k++) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

static uint32_t get_u32(const uint8_t *p)
{
    // The top byte is widened to unsigned before its shift, as shifting it as an int could reach
    // the sign bit.
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

void PortZnStateSave(void *block)
{
    uint8_t *b = static_cast<uint8_t *>(block);
    memcpy(b + ZN_IMAGE, g_image, sizeof g_image);
    put_u32(b + ZN_LOADED, static_cast<uint32_t>(g_loaded));
    for (uint32_t i = 0; i < 4; i++) put_u32(b + ZN_REGISTERS + 4 * i, PortBoardRegisterRead(i));
    b[ZN_LATCH_A] = PortCounterOutputs();
    b[ZN_LATCH_B] = PortLockoutOutputs();
}

void PortZnStateLoad(const void *block)
{
    const uint8_t *b = static_cast<const uint8_t *>(block);
    memcpy(g_image, b + ZN_IMAGE, sizeof g_image);
    g_loaded = static_cast<int32_t>(get_u32(b + ZN_LOADED));
    for (uint32_t i = 0; i < 4; i++) PortBoardRegisterWrite(i, get_u32(b + ZN_REGISTERS + 4 * i));
    PortCounterOutputClear(0xFF);
    PortCounterOutputSet(b[ZN_LATCH_A]);
    PortLockoutOutputClear(0xFF);
    PortLockoutOutputSet(b[ZN_LATCH_B]);
}
