#pragma once
// The console's sound library on the sound processor: 24 voices whose register
// values are collected during a frame and written by the tick, sound RAM
// allocation and transfers, sound banks and notes. Main thread only; small
// integer results (a slot or voice, 0, or -1 on refusal).

#include <cstddef>
#include <cstdint>

enum : int { SOUND_VOICES = 24, SOUND_BANK_SLOTS = 16, SOUND_RAM_TABLE_ENTRIES = 32 };

// The bank header as the game's sample bank holds it (little endian).
enum : uint32_t {
    SOUND_BANK_HEADER_BYTES = 4132, // the buffer the port copies the game's header into
    SOUND_BANK_PROGRAM_BYTES = 16,
    SOUND_BANK_TONE_BYTES = 32,
    SOUND_BANK_TONES_PER_BLOCK = 16,
    SOUND_BANK_SIZE_TABLE_BYTES = 512,
    SOUND_BANK_TABLES = 32, // offset of the program records
};

// Items of SoundCommonAttributes.mask; a mask of 0 selects every item.
enum : uint64_t {
    SOUND_ATTR_MAIN_LEFT = 0x1,
    SOUND_ATTR_MAIN_RIGHT = 0x2,
    SOUND_ATTR_MAIN_MODE_LEFT = 0x4,
    SOUND_ATTR_MAIN_MODE_RIGHT = 0x8,
    SOUND_ATTR_CD_LEFT = 0x40,
    SOUND_ATTR_CD_RIGHT = 0x80,
    SOUND_ATTR_CD_REVERB = 0x100,
    SOUND_ATTR_CD_MIX = 0x200,
    SOUND_ATTR_EXT_LEFT = 0x400,
    SOUND_ATTR_EXT_RIGHT = 0x800,
    SOUND_ATTR_EXT_REVERB = 0x1000,
    SOUND_ATTR_EXT_MIX = 0x2000,
};

struct SoundCommonAttributes {
    uint64_t mask;
    int16_t main_left, main_right;
    int16_t main_mode_left, main_mode_right;
    int16_t unused[2];
    int16_t cd_left, cd_right;
    int32_t cd_reverb, cd_mix;
    int16_t ext_left, ext_right;
    int32_t ext_reverb, ext_mix;
};

// Start-up, tick and voice output.
void SoundSystemInit(void);
void SetSoundTickMode(uint32_t mode);
void StartSoundTick(void);
void StartSoundTickCallback(void);
void SoundTick(void);
void SoundTickVblankHandler(void);
void SoundTickHalfRateHandler(void);
void SetVoiceKeys(int on, uint32_t mask);
void SetSoundCommonAttributes(const SoundCommonAttributes *attributes);
void SetMasterVolume(int left, int right);
int SetVoiceVolume(int voice, int left, int right);
int SetVoiceVolumeRaw(int voice, uint16_t left, uint16_t right);
int GetVoiceVolume(int voice, uint16_t *left, uint16_t *right);
int ReleaseVoice(int voice);
void SoundTransferEventInit(void);
void SoundSpuReady(void);

// Sound RAM: the chip reset, allocation and transfers (byte addresses).
constexpr uint32_t SOUND_RAM_FIRST = 0x1010, SOUND_RAM_LAST_TRANSFER = 0x7FFF8, SOUND_RAM_BODY_MAX = 0x7EFF0;

struct SoundRamEntry {
    uint32_t start; // bits 0-27 address; bit 31 free; bit 30 the end entry; 0x2FFFFFFF deleted
    uint32_t size;
};
constexpr uint32_t SOUND_RAM_FREE = 0x80000000u, SOUND_RAM_END = 0x40000000u, SOUND_RAM_DELETED = 0x2FFFFFFFu,
                   SOUND_RAM_ADDRESS = 0x0FFFFFFFu;

int SoundChipReset(int keep_ram);
int SoundRamTableSetup(int count, SoundRamEntry *table);
int32_t SoundRamAlloc(uint32_t size);
void SoundRamFree(uint32_t address);
void SoundRamTableCompact(void);
void SoundRamSetTransferMode(int mode);
uint32_t SoundRamSetTransferStart(uint32_t address);
uint32_t SoundRamWriteBody(const uint8_t *source, uint32_t length);
uint32_t SoundRamWrite(const uint8_t *source, uint32_t length);
uint32_t SoundRamRead(uint8_t *destination, uint32_t length);
uint16_t SoundRamFifoWrite(const uint8_t *source, uint32_t length);
uint32_t SoundRamAddressSet(int index, uint32_t address);
void SoundRegWriteShifted(int index, uint32_t value, int shift);
int SoundRamSetTransferIdle(int value);
int SoundRamTransferIdle(void);
void SoundRamTransferDone(void);
void SoundRaiseTransferDone(void);
void SoundSetTransferDmaCallback(void (*callback)(void));
int SoundSetReverbEnabled(int on);
int SoundAddressOverlapsAllocation(uint32_t address_8);
int SoundRawAddressOverlapsAllocation(uint32_t address);
uint32_t SoundVoiceBitsSet(int on, uint32_t mask, int low_index, int high_index);
uint32_t SoundSetNoiseVoices(int on, uint32_t mask);
void SoundSpuIdle(void);

// The shape of a bank header: false when it is no bank header or its tables
// would not fit the header buffer.
struct SoundBankLayout {
    uint32_t programs;    // 64 or 128
    uint32_t unit_shift;  // sample sizes in 8-byte (3) or 4-byte (2) units
    uint32_t tone_blocks; // programs that have tones
    uint32_t samples;
    uint32_t volume;
};
bool SoundBankLayoutOf(const uint8_t *header, SoundBankLayout *out);
uint32_t SoundBankSizeTableOffset(const SoundBankLayout &layout);
uint32_t SoundBankBodySize(const uint8_t *header, const SoundBankLayout &layout);

// Banks and notes. The header must stay in place and writable while its bank is
// open: the library keeps pointers into it and writes sample addresses into it.
int OpenSoundBankHeader(uint8_t *header, int slot);
int OpenSoundBankHeaderAt(uint8_t *header, int slot, uint32_t address);
int TransferSoundBankBody(const uint8_t *body, int slot);
int SoundBankTransferStatus(int wait);
void CloseSoundBank(int slot);
int PlayNote(int voice, int slot, int program, int tone, int note, int fine, int left, int right);

// Sequences: 4 of 5 slots each in the library's 4096-byte sequence area. A slot's
// owner number (sequence x 5 + slot) is what its voices carry as their owner; the
// tick steps the slots of every sequence whose bit is set in the sequence mask, by
// the slot's flag bits. Nothing in this program opens a sequence.
enum : int { SOUND_SEQUENCES = 4, SOUND_SEQUENCE_SLOTS = 5, SOUND_SEQUENCE_AREA_BYTES = 4096 };
enum : uint16_t {
    SOUND_SEQ_EVENT = 0x1,
    SOUND_SEQ_STOP = 0x2,
    SOUND_SEQ_RESET = 0x4,
    SOUND_SEQ_PAUSE = 0x8,
    SOUND_SEQ_SLIDE_UP = 0x10,
    SOUND_SEQ_SLIDE_DOWN = 0x20,
    SOUND_SEQ_SPARE = 0xC0,
    SOUND_SEQ_RESET_CLEARS = 0x40F, // what a reset takes away before it sets SOUND_SEQ_RESET again
};
void SequenceStepEvent(int owner);
void SequenceStop(int owner);
void SequencePause(int owner);
void SequenceReset(int owner);
// Every slot of the sequence (0 to 3) as SequenceReset does one.
void SequenceResetAll(int sequence);
void SequenceVolumeSlide(int owner);
void SequenceVolumeStep(int owner);
int SequenceSetVolume(int owner, int left, int right, int apply);
void SequenceReleaseVoices(int owner);
void SoundClearAdsrAddend(void);
void SoundReverbOff(void);

// The "snd" save-state block. A load refuses (-1, nothing changed) a block whose
// pointers are not this program's own or whose counts and indices are out of range.
enum : uint32_t { SOUND_STATE_SIZE = 2416 };
uint32_t Quon_SoundStateSize(void);
void Quon_SoundStateSave(void *block);
int Quon_SoundStateLoad(const void *block);
// The load's judgement alone: 0, or -1 with the load's message.
int Quon_SoundStateCheck(const void *block);
