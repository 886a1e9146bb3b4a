// The sound library's block: a load takes only this program's own functions and bank
// pointers and counts in range, so the next tick and notes stay inside the library's
// tables, and the state saves, loads and saves to the same bytes before and after them.
#include "fuzz/fuzz_support.h"
#include "quon/spu/spu.h"
#include "sdklib/sound/sound.h"

#include <cstring>

static FuzzBytes g_start(SOUND_STATE_SIZE);
static uint8_t g_header[SOUND_BANK_HEADER_BYTES];
static uint8_t g_body[64];
static int g_slot;

static void save(void *block)
{
    Quon_SoundStateSave(block);
}

static bool load(const void *block)
{
    return Quon_SoundStateLoad(block) == 0;
}

// One program of two tones on one looping sample of four ADPCM blocks.
static void build_bank(void)
{
    memcpy(g_header, "pBAV", 4);
    g_header[4] = 7;
    g_header[18] = 1;
    g_header[22] = 1;
    g_header[24] = 127;
    uint8_t *program = g_header + 32;
    program[0] = 2;
    program[1] = 127;
    program[4] = 64;
    for (int t = 0; t < 2; t++) {
        uint8_t *tone = g_header + 32 + 16 * 128 + 32 * t;
        tone[1] = (uint8_t)(t * 4);
        tone[2] = 127;
        tone[3] = (uint8_t)(32 + 64 * t);
        tone[4] = 60;
        tone[16] = 0x0F;
        tone[18] = 0xC0;
        tone[19] = 0x1F;
        tone[22] = 1;
    }
    g_header[32 + 16 * 128 + 512 + 2] = sizeof g_body / 8;
    for (size_t b = 0; b < sizeof g_body; b += 16) {
        g_body[b + 1] = b == 0 ? 0x04 : b + 16 == sizeof g_body ? 0x03 : 0;
        memset(g_body + b + 2, 0x4C, 14);
    }
}

static void play(int round)
{
    PlayNote(round % 24, g_slot, 0, round & 1, 48 + 5 * round, round * 9, 127 - round, 40 + round);
    SetVoiceVolume((round * 7) % 24, 100, 20);
    if (round % 3 == 2) ReleaseVoice((round * 5) % 24);
    SoundTick();
}

void FuzzSetUp(void)
{
    Quon_SpuInit();
    build_bank();
    SoundSystemInit();
    SetSoundTickMode(1);
    StartSoundTick();
    SetMasterVolume(127, 127);
    g_slot = OpenSoundBankHeader(g_header, -1);
    TransferSoundBankBody(g_body, g_slot);
    Quon_SoundStateSave(g_start.data());
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    Quon_SoundStateLoad(g_start.data());
    seeds.push_back(g_start);
    FuzzBytes block(SOUND_STATE_SIZE);
    for (int round = 0; round < 6; round++) {
        play(round);
        Quon_SoundStateSave(block.data());
        seeds.push_back(block);
    }
    Quon_SoundStateLoad(g_start.data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < SOUND_STATE_SIZE) return 0;
    Quon_SoundStateLoad(g_start.data());
    if (Quon_SoundStateLoad(data) != 0) return 0;
    FuzzCheckSaveLoadSave(SOUND_STATE_SIZE, save, load);
    for (int round = 0; round < 3; round++) play(round);
    FuzzCheckSaveLoadSave(SOUND_STATE_SIZE, save, load);
    return 0;
}
