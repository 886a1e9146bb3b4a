#pragma once
// The GPU queue: drawing is deferred into it and decoded at a flush.
#include <cstdint>

constexpr int GPU_QUEUE_SLOTS = 16384;
constexpr int GPU_MAX_DOWNLOADS = 64;

// Consumes slots from `slot` on (at most `left`); returns the number used.
typedef int (*GpuCustomHandler)(const uint64_t *slot, int left, void *user);

struct GpuDownload {
    uint64_t destination;
    uint64_t bytes;
};

struct GpuCustomCommand {
    GpuCustomHandler handler;
    void *user;
};

struct GpuQueueRecord {
    uint8_t used;
    int32_t count;
    uint64_t slots[GPU_QUEUE_SLOTS];
    uint32_t status;
    int32_t pending;
    GpuDownload downloads[GPU_MAX_DOWNLOADS];
    GpuCustomCommand custom[256];
};

extern GpuQueueRecord GpuQueue;

void GPU_Enqueue(const void *packet);
void DispatchPackets(const uint64_t *slots, int count);
// Decodes and draws what is queued (partial); also finishes read-backs (full).
void GpuPartialFlush(void);
void GpuFullFlush(void);

uint32_t Quon_GpuStatusGet(void);
void Quon_GpuStatusSet(uint32_t word);
