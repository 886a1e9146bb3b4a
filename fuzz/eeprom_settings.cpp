// The game's reading of an EEPROM image: whatever it holds, the boot check leaves a memory
// that carries the game's code, a second boot writes nothing, and every ranking row whose
// copies agree is taken.
#include "fuzz/fuzz_support.h"
#include "game/cabinet/eeprom_data.h"
#include "game/records/rankings.h"
#include "port/board_memory.h"

#include <cstring>

static uint8_t g_image[2048];
static int g_writes;

static int image_read(void *buffer, int length, uint32_t offset)
{
    // Testing the offset first keeps the subtraction from wrapping: at offset 2040 a length of 8
    // fits, and 9 is refused with 0.
    if (length < 0 || offset > sizeof g_image || static_cast<uint32_t>(length) > sizeof g_image - offset) return 0;
    memcpy(buffer, g_image + offset, static_cast<size_t>(length));
    return length;
}

static int image_write(const void *buffer, int length, uint32_t offset)
{
    if (length < 0 || offset > sizeof g_image || static_cast<uint32_t>(length) > sizeof g_image - offset) return 0;
    // Accepted writes count even when they change no byte; refused ones do not.
    g_writes++;
    memcpy(g_image + offset, buffer, static_cast<size_t>(length));
    return length;
}

void FuzzSetUp(void)
{
    EepromIo = {image_read, image_write, nullptr};
    uint8_t *trailer = static_cast<uint8_t *>(PortBoardToHost(PROGRAM_ROM_TRAILER));
    // The first four bytes are the code that the check after the first boot expects twice at the
    // start of the image.
    memcpy(trailer, "SKVT\0\0\0\3", 8);
    read_region_code();
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    seeds.push_back(FuzzBytes(2048, 0xFF));
    FuzzBytes good(2048, 0);
    memcpy(good.data(), "SKVTSKVT", 8);
    good[8] = good[10] = 0x11;
    good[9] = good[11] = 0x03;
    seeds.push_back(good);
    seeds.emplace_back(good.begin(), good.begin() + 100);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A short input leaves the rest of the image at 0xFF, not at bytes from the previous run.
    memset(g_image, 0xFF, sizeof g_image);
    memcpy(g_image, data, size < sizeof g_image ? size : sizeof g_image);
    load_settings();
    FUZZ_CHECK(EepromBusy == 0);
    FUZZ_CHECK(memcmp(g_image, "SKVTSKVT", 8) == 0);
    // The first load may write to the image, so counting starts after it.
    g_writes = 0;
    load_settings();
    FUZZ_CHECK(g_writes == 0);
    reset_rankings(0);
    for (int r = 0; r < 3; r++) {
        const uint8_t *copy1 = g_image + EEPROM_RANKINGS + 20 * r, *copy2 = g_image + EEPROM_RANKINGS_COPY + 20 * r;
        // Rows are 20 bytes, so row 2 starts 40 bytes into each copy; a row whose copies differ is
        // not checked.
        if (!memcmp(copy1, copy2, 20)) FUZZ_CHECK(memcmp(&ranking_table_a[r], copy1, 20) == 0);
    }
    return 0;
}
