/*
 * Copies chains of packets into one fixed array of 64-bit slots and hands them to the dispatcher
 * at a flush. Copying means a packet's memory is no longer needed for drawing once it is queued. A
 * partial flush draws the queued slots, and a full flush also completes pending read-backs.
 */
#include "quon/libgpu/queue.h"

#include "quon/libgpu/packet.h"
#include "quon/libgpu/renderer.h"
#include "quon/log/log.h"

#include <cstring>

GpuQueueRecord GpuQueue;

static void AppendBody(const void *packet, uint64_t length)
{
    uint64_t *out = GpuQueue.slots + GpuQueue.count;
    const uint8_t *body = static_cast<const uint8_t *>(packet) + sizeof(PacketHeader);
    if (PacketIsSlotted(PacketCommand(packet))) {
        memcpy(out, body, length * sizeof(uint64_t));
    } else {
        for (uint64_t k = 0; k < length; k++) {
            uint32_t word;
            // Packed words sit at 4-byte steps, and each one is widened to its own slot.
            memcpy(&word, body + 4 * k, sizeof word);
            out[k] = word;
        }
    }
    GpuQueue.count += static_cast<int32_t>(length);
}

void GPU_Enqueue(const void *packet)
{
    // Stays set until a full flush; an image store reads it to decide whether its read-back can
    // finish at once.
    GpuQueue.used = 1;
    for (;;) {
        const PacketHeader *head = static_cast<const PacketHeader *>(packet);
        uint64_t length = head->length;
        if (length > static_cast<uint64_t>(GPU_QUEUE_SLOTS)) {
            // Not even an empty queue holds it: left out rather than overflowing.
            QUON_LOGE("packet 0x%X long, likely corrupted", static_cast<unsigned>(length));
        } else if (length > 0) {
            // Only a packet with a body has a command byte; a bare table entry ends at 16 bytes.
            if (GpuQueue.count + length > static_cast<uint64_t>(GPU_QUEUE_SLOTS)) {
                if (length > 256) QUON_LOGE("packet 0x%X long, likely corrupted", static_cast<unsigned>(length));
                QUON_LOGI("GPU queue full, flushing");
                // With 16380 slots used, a 5-slot packet would need 16385, so the queue is emptied
                // first and the packet is never split.
                GpuPartialFlush();
            }
            AppendBody(packet, length);
        }
        if (head->next == PACKET_END) return;
        packet = reinterpret_cast<const void *>(static_cast<uintptr_t>(head->next));
    }
}

void GpuPartialFlush(void)
{
    GpuDraw->resetStaging();
    if (GpuQueue.count > 0) {
        DispatchPackets(GpuQueue.slots, GpuQueue.count);
        GpuDraw->flushBuffer();
    }
    GpuQueue.count = 0;
}

void GpuFullFlush(void)
{
    // Drawing must go out before the sync, which then fills the read-back buffers.
    GpuPartialFlush();
    GpuDraw->exequeSync();
    GpuQueue.pending = 0;
    GpuQueue.used = 0;
}

uint32_t Quon_GpuStatusGet(void)
{
    GpuFullFlush();
    return GpuQueue.status;
}

void Quon_GpuStatusSet(uint32_t word)
{
    // Drawing already queued is dispatched before the status word changes.
    GpuFullFlush();
    GpuQueue.status = word;
}
