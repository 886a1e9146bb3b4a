/*
 * Turns a captured state into one file image and back: a 40-byte header, the blocks each after an
 * 8-byte length, then the coroutine snapshot. A save captures into a state packed in that very
 * layout, so that only snapshot and header are added around the blocks; a state laid out otherwise
 * is streamed into a new image. A load checks the header, then the CRC, then each length, and
 * marks the state valid only at the end. The running game is captured as a backup before the
 * loaded state replaces it, and put back if that fails.
 */
#include "port/tools/savestate.h"

#include "platform/plat_file_user.h"
#include "platform/plat_image.h"
#include "port/tools/savestate_worker.h"

#include <SDL3/SDL.h>
#include <zlib.h>

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// The header is copied as raw memory while streamed length words go through SDL's little-endian
// calls; the two agree only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "state files are little-endian");

static const char k_magic[8] = {'S', 'K', 'V', 'S', 'T', 'A', 'T', 'E'};
static constexpr uint32_t k_version = 2;
static constexpr uint64_t k_header_size = 40;
// After the blocks: room for the largest coroutine snapshot, of which only what a save
// writes is ever touched.
static constexpr uint64_t k_snapshot_room = CORO_SNAPSHOT_HEADER_SIZE + 8 + CORO_SNAPSHOT_DATA_SIZE;

static const char *const k_not_state = "not a state file";
static const char *const k_other_build = "the state was saved by a different build";
static const char *const k_damaged = "the state file is damaged";
static const char *const k_layout = "the state file does not match this build's layout";

// Copied whole to and from the file, so the fields must add up to 40 bytes without padding. The
// reserved word is written as zero and not looked at on reading.
struct StateFileHeader {
    char magic[8];
    uint32_t version;
    uint32_t reserved;
    uint64_t build_hash;
    // Where the writer's image lay in memory; rebase needs it to move saved addresses to where the
    // image lies now.
    uint64_t image_base;
    uint32_t payload_length;
    uint32_t payload_crc;
};
static_assert(sizeof(StateFileHeader) == k_header_size, "state file header layout");

// Made on first use and kept for the life of the process; loads read into the same state that
// saves capture into.
static SaveState *g_file_state;
// Holds the running game during a load. Its video memory is in the GPU mode, so file_kind would
// refuse it for a file.
static SaveState *g_backup;

static bool file_kind(const SaveState *s)
{
    return s && s->vram_mode == STATE_VRAM_CPU && s->audio_mode == STATE_AUDIO_ALL && s->keep_sound_ram == 1;
}

// The code as it would lie at base 0, so that one build has one hash wherever it was loaded.
static uint64_t code_hash(const PlatImageSection &text)
{
    // Static, to keep 64 KiB off the stack, so only one thread may hash. The worker never comes
    // here: put_header has run before the image is handed over.
    static uint8_t chunk[1 << 16];
    uint64_t hash = STATE_FNV_BASIS;
    for (uint64_t at = 0; at < text.size; at += sizeof chunk) {
        // The last chunk is cut to what is left: 150000 bytes are hashed as 65536, 65536 and
        // 18928, and the hash runs on from chunk to chunk as over one piece.
        uint64_t n = text.size - at < sizeof chunk ? text.size - at : sizeof chunk;
        Plat_ImageCopyUnmoved(chunk, text.address + at, n);
        hash = PortStateFnv(hash, chunk, n);
    }
    return hash;
}

uint64_t PortBuildHash(void)
{
    static uint64_t hash;
    static bool made;
    if (!made) {
        PlatImageSection text = {};
        hash = Plat_ImageSection(".text", &text) ? code_hash(text) : STATE_FNV_BASIS;
        made = true;
    }
    return hash;
}

static uint32_t crc_of(const uint8_t *bytes, uint64_t n)
{
    // crc32 with a null buffer gives the starting value; crc32_z is used for the sum because it
    // takes a size_t length.
    return static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), bytes, n));
}

static bool write_payload(const SaveState *state, SDL_IOStream *out)
{
    StateBlockEntry table[STATE_BLOCK_COUNT];
    PortStateBlockTable(state, table);
    // An empty block still gets its length word of 0, so the reader meets one word per block, in
    // enum order.
    for (const StateBlockEntry &e : table) {
        if (!SDL_WriteU64LE(out, e.length)) return false;
        if (e.length && SDL_WriteIO(out, e.data, e.length) != e.length) return false;
    }
    return PortCoroSnapshotWrite(state->coroutines, out) == 0;
}

// Everything in the header but the CRC, which the writer adds from the finished payload.
static void put_header(uint8_t *file, uint64_t size)
{
    StateFileHeader h = {};
    memcpy(h.magic, k_magic, sizeof k_magic);
    h.version = k_version;
    h.build_hash = PortBuildHash();
    h.image_base = Plat_ImageBase();
    // The cast loses nothing, because both callers have passed the size through fits_header.
    h.payload_length = static_cast<uint32_t>(size - k_header_size);
    memcpy(file, &h, sizeof h);
}

const char *PortStateImageReplace(const char *path, uint8_t *file, uint64_t size)
{
    // The field lies in the header, outside the bytes summed, so storing the CRC cannot change it.
    // Summing here also puts that pass over the whole payload on the worker in a hotkey save.
    uint32_t crc = crc_of(file + k_header_size, size - k_header_size);
    memcpy(file + offsetof(StateFileHeader, payload_crc), &crc, sizeof crc);
    return Quon_UserFileReplace(path, file, size, nullptr);
}

// For saves on the calling thread. SDL keeps its error string per thread, so the worker calls
// PortStateImageReplace itself and hands its reason back as text.
static int replace(const char *path, uint8_t *file, uint64_t size)
{
    const char *why = PortStateImageReplace(path, file, size);
    if (!why) return 0;
    SDL_SetError("cannot write %s: %s", path, why);
    return -1;
}

static bool fits_header(uint64_t size)
{
    // The first test keeps the subtraction from wrapping and refuses a header with nothing after
    // it; the second is the reach of the 32-bit payload_length.
    return size > k_header_size && size - k_header_size <= UINT32_MAX;
}

// A state packed as the file lays it out, the first block after the header.
static bool in_file_layout(const SaveState *state)
{
    // The 8 is the first block's length word, so that block starts at byte 48. A state packed with
    // another lead fails here and is streamed.
    return state->packed && state->block[0] == state->packed + k_header_size + 8;
}

// The blocks of a state in the file's layout are the file already: the snapshot goes after
// them and the header before.
static int packed_image(const SaveState *state, uint64_t *size)
{
    // The stream covers just the room after the last block, so a snapshot too long for it fails to
    // write instead of running past the buffer.
    SDL_IOStream *tail = SDL_IOFromMem(state->packed + state->packed_tail, state->packed_size - state->packed_tail);
    if (!tail) return -1;
    // The stream's position afterwards gives the snapshot's real length, and the file ends there,
    // not at packed_size.
    bool written = PortCoroSnapshotWrite(state->coroutines, tail) == 0;
    *size = state->packed_tail + static_cast<uint64_t>(SDL_TellIO(tail));
    SDL_CloseIO(tail);
    if (!written || !fits_header(*size)) {
        SDL_SetError("the state file could not be built");
        return -1;
    }
    // The header fills the room before the first length word, so the blocks stay as captured and
    // the state can still be used.
    put_header(state->packed, *size);
    return 0;
}

// Any other state is streamed into a file image of its own.
static int streamed_image(const SaveState *state, const char *path)
{
    SDL_IOStream *stream = SDL_IOFromDynamicMem();
    if (!stream) return -1;
    static const uint8_t k_blank_header[k_header_size] = {};
    // The blank header holds the first 40 bytes so that the payload lands in its place; the real
    // one needs the final length.
    bool built = SDL_WriteIO(stream, k_blank_header, sizeof k_blank_header) == sizeof k_blank_header &&
                 write_payload(state, stream);
    Sint64 size = SDL_GetIOSize(stream);
    uint8_t *file = static_cast<uint8_t *>(
        SDL_GetPointerProperty(SDL_GetIOProperties(stream), SDL_PROP_IOSTREAM_DYNAMIC_MEMORY_POINTER, nullptr));
    int result = -1;
    // SDL gives a negative size on failure, so the sign is tested before the cast.
    if (built && size > 0 && fits_header(static_cast<uint64_t>(size)) && file) {
        put_header(file, static_cast<uint64_t>(size));
        result = replace(path, file, static_cast<uint64_t>(size));
    }
    // The image belongs to the stream, so the stream is closed only once the file has been
    // written.
    SDL_CloseIO(stream);
    return result;
}

static bool writable(const SaveState *state, const char *path)
{
    if (!state || !state->valid || !file_kind(state)) {
        SDL_SetError("this state cannot be written to a file");
        return false;
    }
    if (!path) {
        SDL_InvalidParamError("path");
        return false;
    }
    return true;
}

int PortStateWriteFile(const SaveState *state, const char *path)
{
    if (!writable(state, path)) return -1;
    if (!in_file_layout(state)) return streamed_image(state, path);
    uint64_t size;
    return packed_image(state, &size) == 0 ? replace(path, state->packed, size) : -1;
}

static int refuse(SaveState *state, const char *why)
{
    // A read may have replaced some blocks and not others, so after a refusal the state must not
    // pass for a whole one; writable turns it away until it is valid again.
    state->valid = 0;
    SDL_SetError("%s", why);
    return -1;
}

// The largest payload this build writes: its blocks, their lengths, the snapshot header,
// its data length and every stack whole.
static uint64_t payload_limit(const SaveState *state)
{
    // The length words take 25 * 8 = 200 bytes of this. The sum bounds what PortStateReadFile
    // allocates on the word of a header.
    uint64_t n = STATE_BLOCK_COUNT * 8 + CORO_SNAPSHOT_HEADER_SIZE + 8 + CORO_SNAPSHOT_DATA_SIZE;
    for (uint64_t size : state->size) n += size;
    return n;
}

// Reads the header and checks everything it says before any payload byte is read.
static int check_header(SaveState *state, int fd, uint64_t file_size, StateFileHeader *h)
{
    if (file_size < k_header_size || Quon_UserFileRead(fd, h, sizeof *h) != sizeof *h ||
        memcmp(h->magic, k_magic, sizeof k_magic) != 0)
        return refuse(state, k_not_state);
    if (h->version != k_version || h->build_hash != PortBuildHash()) return refuse(state, k_other_build);
    // The sum is made in 64 bits and cannot wrap. A payload_length of 100 needs a file of exactly
    // 140 bytes, so both a cut file and one with extra bytes are refused.
    if (file_size != k_header_size + h->payload_length) return refuse(state, k_damaged);
    if (h->payload_length > payload_limit(state)) return refuse(state, k_layout);
    return 0;
}

static bool read_blocks(SaveState *state, SDL_IOStream *in)
{
    StateBlockEntry table[STATE_BLOCK_COUNT];
    PortStateBlockTable(state, table);
    for (const StateBlockEntry &e : table) {
        Uint64 length = 0;
        // The file's length must equal the state's own before it is used, so a block cannot
        // overrun its buffer. Blocks before a mismatch are already overwritten; the caller then
        // marks the state invalid.
        if (!SDL_ReadU64LE(in, &length) || length != e.length) return false;
        if (length && SDL_ReadIO(in, e.data, length) != length) return false;
    }
    return PortCoroSnapshotRead(state->coroutines, in) == 0;
}

static void rebase_word(uint8_t *at, uint64_t old_base, uint64_t old_end, int64_t delta)
{
    uint64_t v;
    memcpy(&v, at, 8);
    // Unsigned addition wraps, so a negative delta works too: with the base going from 0x5000 to
    // 0x3000, the word 0x5010 becomes 0x3010. A word equal to old_end lies outside and stays.
    if (v >= old_base && v < old_end) v += static_cast<uint64_t>(delta);
    memcpy(at, &v, 8);
}

// Addresses of the writing process inside its image move by the difference of the bases.
static void rebase(SaveState *state, uint64_t old_base)
{
    uint64_t base = Plat_ImageBase();
    if (old_base == base) return;
    // The build hash has matched by now, so this image's size is also the size of the writer's.
    uint64_t old_end = old_base + Plat_ImageSize();
    int64_t delta = static_cast<int64_t>(base - old_base);
    StateBlockEntry table[STATE_BLOCK_COUNT];
    PortStateBlockTable(state, table);
    // Addresses are looked for at multiples of 8 from each block's start; a tail shorter than 8
    // bytes is left as it is.
    for (const StateBlockEntry &e : table)
        for (uint64_t offset = 0; offset + 8 <= e.length; offset += 8)
            rebase_word(e.data + offset, old_base, old_end, delta);
    PortCoroSnapshotRebase(state->coroutines, old_base, old_end, delta);
}

static int take_payload(SaveState *state, const uint8_t *payload, uint32_t length, uint64_t old_base)
{
    // An empty payload holds none of the blocks (and no stream can be opened over it).
    if (length == 0) return refuse(state, k_layout);
    SDL_IOStream *in = SDL_IOFromConstMem(payload, length);
    if (!in) {
        state->valid = 0;
        return -1;
    }
    // The stream must end exactly after the snapshot; bytes left over mean another layout.
    bool read = read_blocks(state, in) && SDL_TellIO(in) == static_cast<Sint64>(length);
    SDL_CloseIO(in);
    if (!read) return refuse(state, k_layout);
    rebase(state, old_base);
    uint64_t model_length;
    // The used length of the model has a block of its own, so it is held against the model
    // buffer's size before the state counts as valid.
    memcpy(&model_length, state->block[STATE_BLOCK_MODEL_LENGTH], 8);
    if (model_length > state->size[STATE_BLOCK_MODEL] || PortCoroSnapshotCheck(state->coroutines) != 0)
        return refuse(state, k_layout);
    state->valid = 1;
    return 0;
}

// Until the file is open a failure leaves the state as it was, valid or not; from check_header on,
// each failure clears valid.
int PortStateReadFile(SaveState *state, const char *path)
{
    if (!file_kind(state)) {
        SDL_SetError("this state cannot be read from a file");
        return -1;
    }
    if (!path) {
        SDL_InvalidParamError("path");
        return -1;
    }
    // Only a regular file is opened, and without waiting: a FIFO there would hold the frame.
    uint64_t file_size = 0;
    int fd = Quon_UserFileOpen(path, &file_size);
    if (fd < 0) {
        SDL_SetError("%s: %s", path, Quon_UserFileRefusal(nullptr));
        return -1;
    }
    StateFileHeader h = {};
    uint8_t *payload = nullptr;
    int result = check_header(state, fd, file_size, &h);
    if (result == 0) {
        // malloc(0) may return null, which would look like a lack of memory; with one byte, an
        // empty payload gets as far as take_payload and its own message.
        payload = static_cast<uint8_t *>(malloc(h.payload_length ? h.payload_length : 1));
        if (!payload) {
            state->valid = 0;
            SDL_OutOfMemory();
            result = -1;
        }
    }
    // The payload is read into a buffer of its own, so no block is overwritten before the CRC has
    // matched.
    if (result == 0 && (Quon_UserFileRead(fd, payload, h.payload_length) != h.payload_length ||
                        crc_of(payload, h.payload_length) != h.payload_crc))
        result = refuse(state, k_damaged);
    Quon_UserFileClose(fd);
    if (result == 0) result = take_payload(state, payload, h.payload_length, h.image_base);
    free(payload);
    return result;
}

const char *PortStateFilePath(void)
{
    // Kept for later calls, so the caller must not free it. A failure is not kept, and the next
    // call tries again.
    static char *path;
    if (path) return path;
    char *folder = SDL_GetPrefPath("", "skv");
    if (!folder) return nullptr;
    // SDL's folder already ends in a separator, so none is added.
    if (SDL_asprintf(&path, "%sstate1.skvstate", folder) < 0) path = nullptr;
    SDL_free(folder);
    return path;
}

// The hotkey's state lies in the file's own layout, so that a capture is most of the file and
// a save hands the worker no second copy. A save under way keeps it until it is written.
static SaveState *file_state(void)
{
    PortStateSaveFileWait();
    if (!g_file_state)
        g_file_state = PortStateCreatePacked(STATE_VRAM_CPU, STATE_AUDIO_ALL, 1, k_header_size, k_snapshot_room);
    return g_file_state;
}

// Both saves begin here. As file_state waits first, a capture cannot write into an image the
// worker is still reading.
static SaveState *captured(const char *path)
{
    SaveState *state = file_state();
    if (!path || !state) {
        SDL_SetError("no state file");
        return nullptr;
    }
    if (PortStateCapture(state, nullptr) != 0) {
        SDL_SetError("the state could not be captured");
        return nullptr;
    }
    return state;
}

int PortStateSaveFile(const char *path)
{
    SaveState *state = captured(path);
    return state ? PortStateWriteFile(state, path) : -1;
}

int PortStateSaveFileStart(const char *path)
{
    SaveState *state = captured(path);
    uint64_t size;
    // Snapshot and header are laid down before the handover, which leaves the CRC and the disk to
    // the worker.
    if (!state || packed_image(state, &size) != 0) return -1;
    return PortStateWorkerStart(path, state->packed, size);
}

int PortStateLoadFile(const char *path)
{
    SaveState *state = file_state();
    if (!path || !state) {
        SDL_SetError("no state file");
        return -1;
    }
    // The file is read and checked in full first, so a bad one never touches the running game.
    if (PortStateReadFile(state, path) != 0) return -1;
    if (!g_backup) g_backup = PortStateCreate(STATE_VRAM_GPU, STATE_AUDIO_ALL, 1);
    if (!g_backup || PortStateCapture(g_backup, nullptr) != 0) {
        SDL_SetError("the running state could not be kept");
        return -1;
    }
    if (PortStateRestore(state, nullptr) == 0) return 0;
    PortStateRestore(g_backup, nullptr);
    // Set last, so that this message stands over any left by the two restores.
    SDL_SetError("the state could not be restored");
    return -1;
}
