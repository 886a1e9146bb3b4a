// The state-file reader's damage checks. An input whose first byte is odd is a payload
// that gets a good header of this build (so the checks past the CRC are reached); any other
// input is a whole file. Every refusal names one of the reader's causes and leaves the
// state not valid; an accepted file at this build's own image base writes back byte for byte.
#include "fuzz/fuzz_support.h"
#include "platform/plat_image.h"
#include "port/tools/savestate.h"

#include <SDL3/SDL.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

// Small owners, so that inputs stay small: each block a few bytes kept in place.
constexpr int OWNER_BYTES = 16;
static uint8_t g_owner_bytes[STATE_BLOCK_COUNT][OWNER_BYTES];

__attribute__((section(".skvdata"))) uint8_t FuzzGameData[32] = {1};
__attribute__((section(".skvbss"))) uint8_t FuzzGameBss[64];
static void *g_current_thread;

template <int B>
static uint64_t owner_size(int)
{
    return B >= STATE_BLOCK_RAND_SEED && B <= STATE_BLOCK_GPU_STATUS ? 4 : OWNER_BYTES;
}

template <int B>
static int64_t owner_save(void *block, int)
{
    memcpy(block, g_owner_bytes[B], owner_size<B>(0));
    return 0;
}

template <int B>
static int owner_load(const void *block, int)
{
    memcpy(g_owner_bytes[B], block, owner_size<B>(0));
    return 0;
}

template <int B>
static constexpr StateBlockOps owner(void)
{
    if (B <= STATE_BLOCK_CURRENT_THREAD || B == STATE_BLOCK_MODEL_LENGTH) return {};
    return {owner_size<B>, owner_save<B>, owner_load<B>, nullptr};
}

template <int... B>
static constexpr auto owners(std::integer_sequence<int, B...>)
{
    return std::array<StateBlockOps, sizeof...(B)>{owner<B>()...};
}

static const auto k_owners = owners(std::make_integer_sequence<int, STATE_BLOCK_COUNT>{});
static SaveState *g_state;

static const char *const k_causes[] = {
    "not a state file",
    "the state was saved by a different build",
    "the state file is damaged",
    "the state file does not match this build's layout",
};

static void park(void *)
{
    for (;;) PortCoroSwitch(PortCoroMain());
}

static FuzzBytes file_bytes(const char *path)
{
    FuzzBytes bytes;
    size_t size = 0;
    void *data = SDL_LoadFile(path, &size);
    if (data) bytes.assign(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
    SDL_free(data);
    return bytes;
}

// The file this build writes of the running state.
static FuzzBytes written(void)
{
    const char *path = FuzzTempPath("written.skvstate");
    if (PortStateCapture(g_state, nullptr) != 0 || PortStateWriteFile(g_state, path) != 0) abort();
    return file_bytes(path);
}

void FuzzSetUp(void)
{
    PortStateBindOwners(k_owners.data(), &g_current_thread);
    g_state = PortStateCreate(STATE_VRAM_CPU, STATE_AUDIO_ALL, 1);
    if (!g_state) abort();
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    seeds.push_back(written());
    // With a coroutine suspended inside its body, as a payload to be given a good header.
    PortCoroSwitch(PortCoroCreate(park, nullptr));
    FuzzBytes file = written();
    FuzzBytes payload = {1};
    payload.insert(payload.end(), file.begin() + 40, file.end());
    seeds.push_back(payload);
    PortCoroFree(PortCoroPoolRecord(0));
}

static FuzzBytes with_good_header(const uint8_t *payload, size_t size)
{
    FuzzBytes file(40, 0);
    memcpy(file.data(), "SKVSTATE", 8);
    uint32_t version = 2, length = static_cast<uint32_t>(size);
    uint32_t crc = static_cast<uint32_t>(crc32_z(crc32(0, Z_NULL, 0), payload, size));
    uint64_t hash = PortBuildHash(), base = Plat_ImageBase();
    memcpy(&file[8], &version, 4);
    memcpy(&file[16], &hash, 8);
    memcpy(&file[24], &base, 8);
    memcpy(&file[32], &length, 4);
    memcpy(&file[36], &crc, 4);
    file.insert(file.end(), payload, payload + size);
    return file;
}

static bool a_cause(const char *error)
{
    for (const char *cause : k_causes)
        if (strcmp(error, cause) == 0) return true;
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzBytes file = size > 0 && (data[0] & 1) ? with_good_header(data + 1, size - 1) : FuzzBytes(data, data + size);
    const char *path = FuzzTempPath("input.skvstate");
    static const uint8_t nothing = 0;
    if (!FuzzWriteFile(path, file.empty() ? &nothing : file.data(), file.size())) return 0;
    g_state->valid = 1;
    if (PortStateReadFile(g_state, path) != 0) {
        FUZZ_CHECK(g_state->valid == 0);
        FUZZ_CHECK(a_cause(SDL_GetError()));
        return 0;
    }
    FUZZ_CHECK(g_state->valid == 1);
    uint64_t base;
    memcpy(&base, &file[24], 8);
    if (base != Plat_ImageBase()) return 0;
    const char *again = FuzzTempPath("again.skvstate");
    FUZZ_CHECK(PortStateWriteFile(g_state, again) == 0);
    FuzzBytes back = file_bytes(again);
    FUZZ_CHECK(back.size() == file.size() && memcmp(back.data() + 40, file.data() + 40, file.size() - 40) == 0);
    return 0;
}
