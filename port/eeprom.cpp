#include "port/board_io.h"

#include "port/pref_path.h"
#include "port/tools/runahead.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

static uint8_t g_image[EEPROM_SIZE];
static int32_t g_loaded;
static std::string g_path;
static int g_failure_reported;

enum { ZN_IMAGE = 0, ZN_LOADED = 2048, ZN_REGISTERS = 2052, ZN_LATCH_A = 2068, ZN_LATCH_B = 2069 };

void PortEepromLoad(void)
{
    const char *env = getenv("SKV_EEPROM");
    g_loaded = 1;
    memset(g_image, 0xFF, sizeof g_image);
    if (env && strcmp(env, "none") == 0) {
        g_path.clear();
        return;
    }
    g_path = env && *env ? std::string(env) : PortPrefFilePath("eeprom.bin");
    if (g_path.empty()) return;
    if (FILE *f = fopen(g_path.c_str(), "rb")) {
        size_t got = fread(g_image, 1, sizeof g_image, f);
        (void)got; // a short file leaves the rest of a new EEPROM
        fclose(f);
    }
}

static int span(int length, uint32_t offset)
{
    if (!g_loaded) PortEepromLoad();
    if (length <= 0 || offset >= EEPROM_SIZE) return 0;
    uint32_t room = EEPROM_SIZE - offset;
    return static_cast<uint32_t>(length) < room ? length : static_cast<int>(room);
}

int PortEepromRead(void *buffer, int length, uint32_t offset)
{
    int n = span(length, offset);
    if (n > 0) memcpy(buffer, g_image + offset, static_cast<size_t>(n));
    return n;
}

// Written whole to a temporary file that replaces the old one, so a crash mid-write
// cannot lose the settings; the old file's permissions are kept.
static bool save_image(const std::string &path)
{
    namespace fs = std::filesystem;
    std::string temporary = path + ".tmp";
    FILE *f = fopen(temporary.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(g_image, 1, sizeof g_image, f) == sizeof g_image;
    ok = fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok && fs::exists(path, ec)) fs::permissions(temporary, fs::status(path, ec).permissions(), ec);
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

int PortEepromWrite(const void *buffer, int length, uint32_t offset)
{
    int n = span(length, offset);
    if (n <= 0) return n;
    memcpy(g_image + offset, buffer, static_cast<size_t>(n));
    // Hidden run-ahead frames are repeated for real, and saved then.
    if (g_path.empty() || PortRunaheadActive()) return n;
    if (!save_image(g_path) && !g_failure_reported) {
        fprintf(stderr, "[zn] cannot write %s\n", g_path.c_str());
        g_failure_reported = 1;
    }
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
