// Sound banks: a header indexing programs, tones and sample sizes, and a body of
// samples placed in sound RAM. The header is read and written in place.
#include "sdklib/sound/sound_lib.h"

#include "quon/spu/spu.h"

// What a header holds, checked against the header buffer before anything changes.
bool SoundBankLayoutOf(const uint8_t *header, SoundBankLayout *out)
{
    // Byte 0 is not part of this test; it only helps choose the program count below.
    if (!header || header[1] != 'B' || header[2] != 'A' || header[3] != 'V') return false;
    uint32_t version = SoundRead32(header + 4);
    out->programs = header[0] == 'p' && version >= 5 ? 128 : 64;
    out->unit_shift = version >= 5 ? 3 : 2;
    out->tone_blocks = SoundRead16(header + 18);
    out->samples = header[22];
    out->volume = header[24];
    // Sample start addresses go into program records, two to a record.
    if (out->tone_blocks > out->programs || out->samples / 2 >= out->programs) return false;
    // With 128 programs three tone blocks fit (32 + 2048 + 1536 + 512 = 4128 of 4132 bytes), with
    // 64 programs five.
    return SoundBankSizeTableOffset(*out) + SOUND_BANK_SIZE_TABLE_BYTES <= SOUND_BANK_HEADER_BYTES;
}

uint32_t SoundBankSizeTableOffset(const SoundBankLayout &layout)
{
    return SOUND_BANK_TABLES + SOUND_BANK_PROGRAM_BYTES * layout.programs +
           SOUND_BANK_TONE_BYTES * SOUND_BANK_TONES_PER_BLOCK * layout.tone_blocks;
}

uint32_t SoundBankBodySize(const uint8_t *header, const SoundBankLayout &layout)
{
    const uint8_t *sizes = header + SoundBankSizeTableOffset(layout);
    uint32_t total = 0;
    // Entry 0 counts too, so samples + 1 entries are read, at most 256, which is exactly the
    // table's 512 bytes.
    for (uint32_t i = 0; i <= layout.samples; i++) total += (uint32_t)SoundRead16(sizes + 2 * i) << layout.unit_shift;
    return total;
}

// The last headers handed to opens in this run, with their program counts: the
// only ones a saved state may name. Kept apart from the headers themselves, which
// a check must not read.
static struct {
    const uint8_t *header;
    uint32_t programs;
} g_known[SOUND_BANK_SLOTS];
// The next entry to overwrite; after 16 different headers the oldest entry goes first.
static unsigned g_known_next;

static void RememberHeader(const uint8_t *header, uint32_t programs)
{
    // A header opened again only updates its count, so no address stands in the table twice.
    for (auto &known : g_known)
        if (known.header == header) {
            known.programs = programs;
            return;
        }
    g_known[g_known_next] = {header, programs};
    g_known_next = (g_known_next + 1) % SOUND_BANK_SLOTS;
}

int SoundBankKnownPrograms(const uint8_t *header)
{
    // Compares addresses without following them. The null test keeps unused entries, whose header
    // is null, from matching.
    for (const auto &known : g_known)
        if (header && known.header == header) return (int)known.programs;
    return -1;
}

static int FindSlot(int slot)
{
    // A slot of -1 asks for the first free one; a named slot must itself be free, and one holding
    // only a header counts as taken.
    if (slot == -1) {
        for (int s = 0; s < SOUND_BANK_SLOTS; s++)
            if (g_sound.slot_state[s] == SOUND_SLOT_FREE) return s;
        return -1;
    }
    if (slot < 0 || slot >= SOUND_BANK_SLOTS || g_sound.slot_state[slot] != SOUND_SLOT_FREE) return -1;
    return slot;
}

static void IndexToneBlocks(uint8_t *programs, uint32_t count)
{
    // Only programs with tones own a block, so tone counts 3, 0, 2 store the indices 0, 1, 1.
    // FindTone reads this word to reach a program's tones.
    uint32_t block = 0;
    for (uint32_t p = 0; p < count; p++) {
        uint8_t *record = programs + SOUND_BANK_PROGRAM_BYTES * p;
        SoundWrite32(record + 8, block);
        if (record[0] != 0) block++;
    }
}

// Sample n starts at the value stored for i = n - 1.
static void WriteSampleStarts(uint8_t *header, const SoundBankLayout &layout, uint32_t address)
{
    uint8_t *programs = header + SOUND_BANK_TABLES;
    const uint8_t *sizes = header + SoundBankSizeTableOffset(layout);
    uint32_t sum = 0;
    for (uint32_t i = 0; i <= layout.samples; i++) {
        sum += (uint32_t)SoundRead16(sizes + 2 * i) << layout.unit_shift;
        // Addresses are stored in 8-byte units, two per program record, at bytes 12 and 14. With
        // address 0x1010, shift 3 and sizes 0, 10, 20 the values are 0x202, 0x20C and 0x220, the
        // last one in record 1.
        SoundWrite16(programs + SOUND_BANK_PROGRAM_BYTES * (i / 2) + (i % 2 ? 14 : 12),
                     (uint16_t)((address + sum) >> 3));
    }
}

// The way out for each refusal in OpenHeader, which passed 1 on entry; a successful open leaves
// that 1 in place.
static int Refuse(void)
{
    SoundRamSetTransferIdle(0);
    return -1;
}

// address < 0 places the samples through the allocator.
static int OpenHeader(uint8_t *header, int slot, int64_t address)
{
    SoundRamSetTransferIdle(1);
    int s = FindSlot(slot);
    SoundBankLayout layout;
    // The header and the slot tables stay unwritten until every check, including the placement,
    // has passed.
    if (s < 0 || !SoundBankLayoutOf(header, &layout)) return Refuse();
    uint32_t total = SoundBankBodySize(header, layout);
    int64_t placed = address >= 0 ? address : SoundRamAlloc(total);
    if (placed < 0) return Refuse();
    // The sum is 64-bit and cannot wrap. Only a block the allocator handed out is given back; an
    // address chosen by the caller was never taken from it.
    if (placed + total > SPU_RAM_SIZE) {
        if (address < 0) SoundRamFree((uint32_t)placed);
        return Refuse();
    }
    RememberHeader(header, layout.programs);
    // This limit belongs to the latest open, yet FindTone applies it to notes of every bank, next
    // to the bank's own count.
    g_sound_programs = (int16_t)layout.programs;
    IndexToneBlocks(header + SOUND_BANK_TABLES, layout.programs);
    WriteSampleStarts(header, layout, (uint32_t)placed);
    // The bank cannot play yet: FindTone wants SOUND_SLOT_OPEN, which TransferSoundBankBody sets.
    g_sound.slot_state[s] = SOUND_SLOT_HEADER;
    g_sound.open_slots++;
    g_sound.slot_header[s] = header;
    g_sound.slot_programs[s] = header + SOUND_BANK_TABLES;
    g_sound.slot_tones[s] = header + SOUND_BANK_TABLES + SOUND_BANK_PROGRAM_BYTES * layout.programs;
    g_sound.slot_address[s] = (uint32_t)placed;
    g_sound.slot_size[s] = total;
    return s;
}

int OpenSoundBankHeader(uint8_t *header, int slot)
{
    return OpenHeader(header, slot, -1);
}

int OpenSoundBankHeaderAt(uint8_t *header, int slot, uint32_t address)
{
    // The address widens to 64 bits, so even one with its top bit set stays positive and is not
    // taken for the allocator's -1.
    return OpenHeader(header, slot, address);
}

int TransferSoundBankBody(const uint8_t *body, int slot)
{
    // The slot must be in the header state, so a body goes over once per open.
    if (!body || slot < 0 || slot >= SOUND_BANK_SLOTS || g_sound.slot_state[slot] != SOUND_SLOT_HEADER) {
        g_sound_ram.transfer_idle = 1;
        return -1;
    }
    SoundRamSetTransferMode(0);
    SoundRamSetTransferStart(g_sound.slot_address[slot]);
    uint32_t size = g_sound.slot_size[slot];
    SoundRamWriteBody(body, size < SOUND_RAM_BODY_MAX ? size : SOUND_RAM_BODY_MAX);
    g_sound.slot_state[slot] = SOUND_SLOT_OPEN;
    return slot;
}

int SoundBankTransferStatus(int wait)
{
    return wait == 0;
}

void CloseSoundBank(int slot)
{
    // A slot that is free or still waiting for its body is left alone, so a second close changes
    // nothing.
    if (slot < 0 || slot >= SOUND_BANK_SLOTS || g_sound.slot_state[slot] != SOUND_SLOT_OPEN) return;
    SoundRamFree(g_sound.slot_address[slot]);
    g_sound.slot_state[slot] = SOUND_SLOT_FREE;
    g_sound.open_slots--;
}
