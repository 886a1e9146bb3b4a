// The EEPROM file: whatever the file holds, the image is its first 2048 bytes with the rest of
// a new EEPROM after a short file, reads stay inside it, and a write leaves a whole file behind.
#include "fuzz/fuzz_support.h"
#include "port/board_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const char *g_path;
static char g_kept[1040];

void FuzzSetUp(void)
{
    static char path[1024];
    snprintf(path, sizeof path, "%s", FuzzTempPath("eeprom.bin"));
    g_path = path;
    snprintf(g_kept, sizeof g_kept, "%s.old", g_path);
    setenv("SKV_EEPROM", g_path, 1);
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    FuzzBytes image(EEPROM_SIZE, 0xFF);
    seeds.push_back(image);
    for (int i = 0; i < EEPROM_SIZE; i++) image[i] = static_cast<uint8_t>(i * 31);
    seeds.push_back(image);
    seeds.emplace_back(image.begin(), image.begin() + 100);
}

// The kept copy of a file that held no image is the file as it was, byte for byte.
static void check_kept_copy(const uint8_t *data, size_t size)
{
    FILE *f = fopen(g_kept, "rb");
    bool foreign = size != 0 && size != EEPROM_SIZE;
    FUZZ_CHECK(foreign == (f != nullptr));
    if (!f) return;
    std::vector<uint8_t> kept(size + 1);
    FUZZ_CHECK(fread(kept.data(), 1, kept.size(), f) == size);
    FUZZ_CHECK(memcmp(kept.data(), data, size) == 0);
    fclose(f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each input starts with no copy beside the file, as a first run does: copies left by
    // earlier inputs would take every free name in the end.
    remove(g_kept);
    if (!FuzzWriteFile(g_path, data, size)) return 0;
    PortEepromLoad();
    uint8_t image[EEPROM_SIZE];
    FUZZ_CHECK(PortEepromRead(image, EEPROM_SIZE, 0) == EEPROM_SIZE);
    size_t kept = size < EEPROM_SIZE ? size : EEPROM_SIZE;
    FUZZ_CHECK(memcmp(image, data, kept) == 0);
    for (size_t i = kept; i < EEPROM_SIZE; i++) FUZZ_CHECK(image[i] == 0xFF);
    // Offsets and lengths taken from the file itself, as the game's bytes would give them.
    uint32_t offset = size >= 2 ? (data[0] | data[1] << 8) & 0xFFF : 0;
    int length = size >= 3 ? data[2] * 16 : 1;
    uint8_t chunk[4096] = {};
    int got = PortEepromRead(chunk, length, offset);
    FUZZ_CHECK(got >= 0 && got <= length);
    FUZZ_CHECK(offset < EEPROM_SIZE ? offset + got <= EEPROM_SIZE : got == 0);
    if (PortEepromWrite(chunk, length, offset) <= 0) return 0;
    PortEepromFlush();
    PortEepromWait();
    check_kept_copy(data, size);
    FILE *f = fopen(g_path, "rb");
    FUZZ_CHECK(f);
    fseek(f, 0, SEEK_END);
    FUZZ_CHECK(ftell(f) == EEPROM_SIZE);
    fclose(f);
    return 0;
}
