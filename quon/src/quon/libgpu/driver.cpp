/*
 * Supplies the operations behind the GPU jump table. Transfers and packet chains go to the queue
 * functions, display words go straight to the renderer, and the sync and flush entries empty the
 * queue. The Slot functions turn the table's integer arguments back into pointers. Display words
 * and Quon_GpuRunWords do not wait for queued packets, so a caller that needs those drawn first
 * must sync beforehand.
 */
#include "quon/libgpu/driver.h"

#include "quon/libgpu/renderer.h"
#include "quon/log/log.h"

static int SlotClearImage(uintptr_t rect, uintptr_t colour)
{
    return Quon_GpuClearImage(reinterpret_cast<RECT *>(rect), static_cast<uint32_t>(colour));
}

static int SlotEnqueueChain(uintptr_t packet, uintptr_t)
{
    return Quon_GpuEnqueueChain(reinterpret_cast<const void *>(packet));
}

static int SlotStoreImage(uintptr_t rect, uintptr_t buffer)
{
    return Quon_GpuStoreImage(reinterpret_cast<const RECT *>(rect), reinterpret_cast<void *>(buffer));
}

static int SlotLoadImage(uintptr_t rect, uintptr_t pixels)
{
    return Quon_GpuLoadImage(reinterpret_cast<const RECT *>(rect), reinterpret_cast<const void *>(pixels));
}

static int SlotDisplayQuery(int)
{
    return 0;
}
static int SlotQuery(void)
{
    return 0;
}
static uint32_t SlotStatus(void)
{
    return 0;
}

// The initialiser is positional, so its order must match the slot order of GpuJumpTable.
void Quon_GpuInstallDriver(GpuJumpTable *table)
{
    *table = GpuJumpTable{
        "quon",           Quon_GpuCallNowSized,     Quon_GpuCallNow, SlotClearImage, Quon_GpuDisplayCommand,
        Quon_GpuRunWords, SlotEnqueueChain,         SlotStoreImage,  SlotLoadImage,  Quon_GpuFlush,
        SlotDisplayQuery, Quon_GpuClearOTagReverse, SlotQuery,       Quon_GpuReset,  SlotStatus,
        Quon_GpuSync,
    };
}

// Passes size as the operation's second argument and drops data; Quon_GpuCallNow does the reverse.
int Quon_GpuCallNowSized(GpuTransferFn fn, uintptr_t param, uintptr_t size, uintptr_t)
{
    return fn(param, size);
}

int Quon_GpuCallNow(GpuTransferFn fn, uintptr_t param, uintptr_t, uintptr_t data)
{
    return fn(param, data);
}

// x goes in the low half and y in the high half: (5, 3) gives 0x00030005.
static uint32_t PackXY(int x, int y)
{
    return static_cast<uint32_t>(x) + (static_cast<uint32_t>(y) << 16);
}

static int16_t Clamp(int16_t value, int16_t limit)
{
    return value < 0 ? 0 : (value > limit ? limit : value);
}

// The fill is queued with the mask word first; the packet is copied at once.
int Quon_GpuClearImage(RECT *rect, uint32_t colour)
{
    static FourSlotPacket packet;
    // The clamped size is written back to the caller's rectangle; a negative size becomes 0.
    rect->w = Clamp(rect->w, GPU_VRAM_WIDTH - 1);
    rect->h = Clamp(rect->h, GPU_VRAM_HEIGHT - 1);
    packet.head = {PACKET_END, 4};
    // A mask word of 0 turns both mask settings off, so they do not carry over into the fill.
    packet.slots[0] = 0xE6000000u;
    // The colour's top byte is cut off so it cannot alter the command byte.
    packet.slots[1] = 0x02000000u | (colour & 0xFFFFFFu);
    packet.slots[2] = PackXY(rect->x, rect->y);
    packet.slots[3] = PackXY(rect->w, rect->h);
    GPU_Enqueue(&packet);
    return 0;
}

void Quon_GpuDisplayCommand(uint32_t word)
{
    // Six bits are kept, so command 0x45 acts as 0x05.
    uint32_t command = (word >> 24) & 0x3F;
    switch (command) {
    case 0x00: GpuDraw->resetDisplay(); break;
    case 0x01:
    case 0x02:
    case 0x04: break;
    // Bit 0 set means display off, hence the inverted test.
    case 0x03: GpuDraw->setDisplayEnable((word & 1) == 0); break;
    // The mask 0x3FE makes the start column even: 5 becomes 4.
    case 0x05: GpuDraw->setDisplayStart(word & 0x3FE, (word >> 10) & 0x3FF); break;
    case 0x06: GpuDraw->setHorizontalRange(word & 0xFFF, (word >> 12) & 0xFFF); break;
    case 0x07: GpuDraw->setVerticalRange(word & 0x3FF, (word >> 10) & 0x3FF); break;
    case 0x08: GpuDraw->setDisplayMode(word & 0xFFFFFF); break;
    default: QUON_LOGW("unhandled ctl %02X (%08X)", command, word); break;
    }
}

int Quon_GpuRunWords(const uint64_t *slots, int count)
{
    // The slots are dispatched inside this call and not added to the queue.
    GpuQueue.used = 1;
    if (count > 0) DispatchPackets(slots, count);
    return 0;
}

int Quon_GpuEnqueueChain(const void *packet)
{
    GPU_Enqueue(packet);
    return 0;
}

int Quon_GpuFlush(void)
{
    GpuFullFlush();
    return 0;
}

// Links each entry to the one before it, so a table of 3 runs 2, 1, 0 and then ends. Drawing
// therefore starts from the last entry. A count of 0 or less leaves the table alone.
int Quon_GpuClearOTagReverse(OrderingTableEntry *table, int n)
{
    if (n <= 0) return 0;
    for (int i = n - 1; i >= 1; i--) table[i] = {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&table[i - 1])), 0};
    table[0] = {PACKET_END, 0};
    return 0;
}

int Quon_GpuReset(int, int)
{
    // Pending work is finished, not thrown away; both arguments are ignored.
    if (GpuQueue.pending > 0) GpuFullFlush();
    return 0;
}

int Quon_GpuSync(int, int)
{
    GpuFullFlush();
    return 0;
}

// Asking for the type also flushes pending work.
int Quon_GpuType(void)
{
    if (GpuQueue.pending > 0) GpuFullFlush();
    return 0;
}

int Quon_GpuSetCustomCommand(unsigned command, GpuCustomHandler handler, void *user)
{
    if (command > 255) return -1;
    // A null handler removes the entry and drops its user pointer, after which the dispatcher
    // reports the command as unsupported.
    GpuQueue.custom[command] = {handler, handler ? user : nullptr};
    return 0;
}

// Returns the index of the slot that took the word, or -1 with nothing stored when the queue is
// full.
int Quon_GpuWriteGP0(uint32_t word)
{
    GpuQueue.used = 1;
    if (GpuQueue.count >= GPU_QUEUE_SLOTS) {
        QUON_LOGW("GPU queue full");
        return -1;
    }
    GpuQueue.slots[GpuQueue.count] = word;
    return GpuQueue.count++;
}

int Quon_GpuSetHorizontalScale(int first, int second)
{
    return GpuDraw->setHorizontalScale(first, second);
}
