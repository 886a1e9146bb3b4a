/*
 * Fills the SoundLib table, through which the sound requests reach the console's sound library.
 * bind_sound_library has to run before init_sound, which skips entries that are still null and
 * would leave the library unstarted.
 */
#include "game/cabinet/sound_library.h"

#include "game/cabinet/sound_requests.h"
#include "sdklib/sound/sound.h"

static void set_tick_mode(int mode)
{
    SetSoundTickMode((uint32_t)mode);
}

static int open_bank_header(void *header, int slot)
{
    return OpenSoundBankHeader(static_cast<uint8_t *>(header), slot);
}

static int transfer_bank_body(const void *body, int slot)
{
    return TransferSoundBankBody(static_cast<const uint8_t *>(body), slot);
}

static void set_main_volume(int left, int right, int left_mode, int right_mode)
{
    SoundCommonAttributes a{};
    a.mask = SOUND_ATTR_MAIN_LEFT | SOUND_ATTR_MAIN_RIGHT | SOUND_ATTR_MAIN_MODE_LEFT | SOUND_ATTR_MAIN_MODE_RIGHT;
    a.main_left = (int16_t)left;
    a.main_right = (int16_t)right;
    a.main_mode_left = (int16_t)left_mode;
    a.main_mode_right = (int16_t)right_mode;
    SetSoundCommonAttributes(&a);
}

void bind_sound_library(void)
{
    // The entries go by position, so their order has to follow the members of SoundLibrary.
    SoundLib = {SoundSystemInit,    set_tick_mode,           StartSoundTick, SetMasterVolume, open_bank_header,
                transfer_bank_body, SoundBankTransferStatus, CloseSoundBank, PlayNote,        ReleaseVoice,
                SetVoiceKeys,       SetVoiceVolume,          set_main_volume};
}
