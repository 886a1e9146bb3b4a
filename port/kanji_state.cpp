// The text printer's save-state block: its streams and pools as they lie in memory. The
// glyph texture is not in it; the next flush rebuilds it.
#include "port/kanji.h"

#include "port/kanji_pools.h"

#include <bit>
#include <cstdio>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the block is stored as the machine holds it");
static_assert(sizeof(KanjiPools) == KANJI_STATE_SIZE);

int PortKanjiStateSize(void)
{
    return KANJI_STATE_SIZE;
}

void PortKanjiStateSave(uint8_t *block)
{
    memcpy(block, &Kanji, offsetof(KanjiPools, reserved));
}

// The element of `pool` that `address` names, or -1 when it names none.
template <typename T, size_t N>
static ptrdiff_t element_of(const void *address, const T (&pool)[N])
{
    uintptr_t a = reinterpret_cast<uintptr_t>(address), base = reinterpret_cast<uintptr_t>(pool);
    if (a < base || a >= base + sizeof pool || (a - base) % sizeof(T)) return -1;
    return static_cast<ptrdiff_t>((a - base) / sizeof(T));
}

// Whether a packet has the length and command (either texture or blend bit aside) `Init*` gave it.
static bool is_packet(const void *packet, uint8_t command, uint64_t length)
{
    return static_cast<const PacketHeader *>(packet)->length == length && (PacketCommand(packet) & 0xFC) == command;
}

// Why a loaded stream record cannot be used, or null. Its pointers name the running pools,
// whose loaded contents are in `p`. A record no open has filled has no text; any other owns
// whole sprites and the text beside them, its text ended inside its buffer.
static const char *stream_fault(const KanjiPools &p, const KanjiStream &s)
{
    if (!s.text) return s.sprites ? "sprites without text" : nullptr;
    ptrdiff_t k = element_of(s.sprites, Kanji.sprites);
    if (k < 0) return "sprites outside the pool";
    if (element_of(s.text, Kanji.text) != 2 * k) return "text not beside its sprites";
    if (s.capacity < 1 || k + s.capacity > KANJI_SPRITES) return "capacity outside the pool";
    if (s.length < 0 || s.length >= 2 * s.capacity || p.text[2 * k + s.length] != 0) return "text length";
    // The flush draws the stream's table as it lies: a length on the table's own entry or a
    // command of another kind would have the packet reader run past the record.
    if (s.ot.length != 0) return "an ordering table entry with a body";
    for (int g = 0; g < s.capacity; g++)
        if (!is_packet(&p.sprites[k + g], 0x2C, 9)) return "a glyph sprite that is no textured quad";
    if (s.withBackground && !is_packet(&s.background, 0x60, 3)) return "a background that is no rectangle";
    return nullptr;
}

// Only the open streams and the current one are ever reached; the records a reset closed
// keep stale lengths over text that reopened streams have since printed on. The open
// streams lie one after another from the start of the pools, as the opens laid them out.
static const char *pools_fault(const KanjiPools &p)
{
    if (p.open < 0 || p.open > KANJI_STREAMS) return "open streams";
    if (p.current < 0 || p.current >= KANJI_STREAMS || (p.open > 0 && p.current >= p.open)) return "current stream";
    if (p.used < 0 || p.used > KANJI_SPRITES) return "used glyph sprites";
    if (p.glyphs < 0 || p.glyphs > KANJI_FLUSH_GLYPHS) return "glyphs of the last flush";
    if (p.open == 0) return stream_fault(p, p.streams[p.current]);
    int end = 0;
    for (int i = 0; i < p.open; i++) {
        const KanjiStream &s = p.streams[i];
        if (const char *fault = stream_fault(p, s)) return fault;
        if (s.sprites != &Kanji.sprites[end]) return "a stream not where the one before it ends";
        end += s.capacity;
    }
    return p.used == end ? nullptr : "used glyph sprites";
}

// The block as the pools it describes, or null with a message when a load must refuse it.
static const KanjiPools *read_pools(const void *block)
{
    static KanjiPools loaded;
    memcpy(&loaded, block, offsetof(KanjiPools, reserved));
    if (const char *fault = pools_fault(loaded)) {
        fprintf(stderr, "[kanji] state block refused, nothing changed: %s\n", fault);
        return nullptr;
    }
    return &loaded;
}

int PortKanjiStateCheck(const void *block)
{
    return read_pools(block) ? 0 : -1;
}

int PortKanjiStateLoad(const void *block)
{
    const KanjiPools *loaded = read_pools(block);
    if (!loaded) return -1;
    memcpy(&Kanji, loaded, offsetof(KanjiPools, reserved));
    return 0;
}
