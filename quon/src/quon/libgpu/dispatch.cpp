/*
 * Decodes a batch of queued GPU slots and hands each command to the renderer. The command is the
 * top byte of a slot's low 32 bits, and it selects a fill, a copy, a drawing register, a primitive
 * or a registered custom handler. Each branch says how many slots it used and the walk moves on by
 * that number, which is at least 1, so the loop ends. A fill or copy cut off by the end of the
 * batch stops the walk.
 */
#include "quon/libgpu/packet.h"
#include "quon/libgpu/queue.h"
#include "quon/libgpu/renderer.h"
#include "quon/log/log.h"

// Helpers log under the dispatcher's own name.
#define DISPATCH_LOGW(...) Quon_Log(LOG_WARN, __FILE__, __LINE__, "DispatchPackets", __VA_ARGS__)

static uint32_t Word(const uint64_t *slot)
{
    return static_cast<uint32_t>(*slot);
}

// The 16 bits are taken as signed, so 0xFFFF reads as -1.
static int16_t Low(const uint64_t *slot)
{
    return static_cast<int16_t>(Word(slot) & 0xFFFF);
}

static int16_t High(const uint64_t *slot)
{
    return static_cast<int16_t>(Word(slot) >> 16);
}

// Shifting by 21 puts bit 10 in the sign position and the shift back spreads it: 0x3FF stays 1023,
// 0x400 becomes -1024 and 0x7FF becomes -1.
static int SignExtend11(uint32_t bits)
{
    return static_cast<int>(static_cast<int32_t>(bits << 21) >> 21);
}

static void Fill(const uint64_t *slot)
{
    uint32_t colour = Word(slot);
    RECT rect = {Low(slot + 1), High(slot + 1), Low(slot + 2), High(slot + 2)};
    GpuDraw->fillImage(&rect, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The destination sits between the two halves of the source: slot 1 holds the source corner, slot
// 2 the destination and slot 3 the size.
static void Move(const uint64_t *slot)
{
    RECT source = {Low(slot + 1), High(slot + 1), Low(slot + 3), High(slot + 3)};
    GpuDraw->moveImage(&source, Low(slot + 2), High(slot + 2));
}

static void SetRegister(uint8_t command, uint32_t word)
{
    switch (command) {
    case 0xE1:
        // Only the low 11 status bits follow the draw mode; the others keep their value.
        GpuQueue.status = (GpuQueue.status & ~0x7FFu) | (word & 0x7FFu);
        GpuDraw->setDrawMode(word);
        break;
    case 0xE2:
        GpuDraw->setTextureWindow(word & 0x1F, (word >> 5) & 0x1F, (word >> 10) & 0x1F, (word >> 15) & 0x1F);
        break;
    case 0xE3: GpuDraw->setAreaStart(word & 0x3FF, (word >> 10) & 0x3FF); break;
    case 0xE4: GpuDraw->setAreaEnd(word & 0x3FF, (word >> 10) & 0x3FF); break;
    case 0xE5: GpuDraw->setOffset(SignExtend11(word & 0x7FF), SignExtend11((word >> 11) & 0x7FF)); break;
    // The caller lets in 0xE1 to 0xE6, so this case is 0xE6.
    default: GpuDraw->setMaskMode(word & 1, (word >> 1) & 1); break;
    }
}

// Returns the slots consumed. A missing handler or a length outside 1 to left counts as one slot,
// so the next slot is then decoded as a command of its own.
static int Custom(uint8_t command, const uint64_t *slot, int left)
{
    const GpuCustomCommand &entry = GpuQueue.custom[command];
    if (!entry.handler) {
        DISPATCH_LOGW("unsupported command %02X", command);
        return 1;
    }
    int n = entry.handler(slot, left, entry.user);
    if (n < 1 || n > left) {
        DISPATCH_LOGW("custom command %02X returned invalid length %d", command, n);
        return 1;
    }
    return n;
}

// A primitive's slot count comes from the renderer; one that claims more than
// is queued ends the batch rather than stepping past it.
static int Primitive(const uint64_t *slot, int left)
{
    int n = GpuDraw->pushPrim(slot, left);
    return n < 1 ? 1 : (n > left ? left : n);
}

void DispatchPackets(const uint64_t *slots, int count)
{
    int i = 0;
    while (i < count) {
        const uint64_t *slot = slots + i;
        int left = count - i;
        uint8_t c = static_cast<uint8_t>(Word(slot) >> 24);
        int used = 1;
        if (c == 0x02 || c == 0x80) {
            int need = c == 0x02 ? 3 : 4;
            if (left < need) {
                DISPATCH_LOGW("command %02X needs %d slots, %d left", c, need, left);
                return;
            }
            // Whatever was staged before the fill or copy must land under it.
            GpuDraw->flushBuffer();
            if (c == 0x02)
                Fill(slot);
            else
                Move(slot);
            used = need;
        } else if (c >= 0xE1 && c <= 0xE6) {
            SetRegister(c, Word(slot));
        } else if (c >= 0x20 && c <= 0x7F) {
            // The renderer gets the slots left as well, since a primitive's length is not known
            // here.
            used = Primitive(slot, left);
        } else if (c > 0x01 && c != 0xA0 && c != 0xC0) {
            used = Custom(c, slot, left);
        }
        i += used;
    }
}
