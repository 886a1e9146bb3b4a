// Sound start-up: the sample bank out of the ROM, and where the sound goes.
#include "port/music/sound_start.h"

#include "platform/plat_env.h"
#include "platform/sdl3_audio.h"
#include "port/music/music_board.h"
#include "quon/kernel/kernel.h"
#include "quon/spu/libcd.h"
#include "quon/spu/spu.h"
#include "sdklib/sound/sound.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

uint8_t PortSampleBankHeader[SAMPLE_BANK_HEADER_BYTES];
uint8_t PortSampleBankBody[SAMPLE_BANK_BODY_BYTES];

namespace {

constexpr uint32_t DIRECTORY = 0x3F8000, DIRECTORY_ENTRIES = 512, ENTRY_BYTES = 32, FIXED_BASE = 0x1F000000,
                   FIXED_BYTES = 0x400000, BANK_OFFSET = 0x6A820, BANK_TOTAL = 419344,
                   MAIN_MIN = BANK_OFFSET + SAMPLE_BANK_HEADER_BYTES + SAMPLE_BANK_BODY_BYTES;

uint32_t Le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

const uint8_t *FindMainBin(const uint8_t *image)
{
    for (uint32_t i = 0; i < DIRECTORY_ENTRIES; i++) {
        const uint8_t *entry = image + DIRECTORY + ENTRY_BYTES * i;
        if (memcmp(entry, "MAIN.BIN", 8) == 0 && entry[8] == 0) return entry;
    }
    return nullptr;
}

// The bank at its place in the first "MAIN.BIN", the file wholly inside the image.
const uint8_t *FindBank(const uint8_t *image)
{
    const uint8_t *entry = FindMainBin(image);
    if (!entry) return nullptr;
    uint32_t address = Le32(entry + 24), size = Le32(entry + 28);
    if (address < FIXED_BASE || size < MAIN_MIN || (uint64_t)(address - FIXED_BASE) + size > FIXED_BYTES)
        return nullptr;
    const uint8_t *bank = image + (address - FIXED_BASE) + BANK_OFFSET;
    if (memcmp(bank, "pBAV", 4) != 0 || Le32(bank + 12) != BANK_TOTAL) return nullptr;
    // The library would read a body of the header's size out of the body buffer.
    SoundBankLayout layout;
    if (SoundBankLayoutOf(bank, &layout) && SoundBankBodySize(bank, layout) > SAMPLE_BANK_BODY_BYTES) return nullptr;
    return bank;
}

} // namespace

int PortSoundFindBank(const uint8_t *fixed_rom)
{
    const uint8_t *bank = FindBank(fixed_rom);
    if (!bank) {
        fprintf(stderr, "[sound] no sample bank in the ROM's MAIN.BIN\n");
        return -1;
    }
    memcpy(PortSampleBankHeader, bank, SAMPLE_BANK_HEADER_BYTES);
    memcpy(PortSampleBankBody, bank + SAMPLE_BANK_HEADER_BYTES, SAMPLE_BANK_BODY_BYTES);
    return 0;
}

void PortSoundInit(void)
{
    Quon_SpuSetOutputGain(0.35f);
    // A CD track's end reaches the kernel as a posted callback and its event.
    static const CdKernelHooks k_cd_kernel = {Quon_KernelPost, Quon_KernelRaise, SetInterruptHandler,
                                              SetDmaChannelCallback};
    Quon_CdSetKernelHooks(&k_cd_kernel);
    const char *wav = Plat_EnvGet("SKV_WAV");
    if (wav && *wav) {
        if (PortWavOpen(wav) != 0) return;
        atexit(PortWavFinish);
        PortMusicAudioInit(MUSIC_AUDIO_WAV);
        return;
    }
    const char *audio = Plat_EnvGet("SKV_AUDIO");
    if (audio && strcmp(audio, "none") == 0) {
        PortMusicAudioInit(MUSIC_AUDIO_NONE);
        return;
    }
    if (Quon_AudioInit() != 0) fprintf(stderr, "[sound] no audio device; running silent\n");
    PortMusicAudioInit(MUSIC_AUDIO_DEVICE);
}
