#pragma once
// The game's two display buffers in the console RAM image and its display set-up.
#include "game/main/ram_layout.h"
#include "quon/libgpu/packet.h"

#include <cstddef>
#include <cstdint>

constexpr int DISPLAY_OT_ENTRIES = 1050;

struct DisplayBufferRecord {
    DisplayEnvironment disp;
    uint8_t disp_slot[4];
    DrawEnvironment draw;
    OrderingTableEntry ot[DISPLAY_OT_ENTRIES];
};
static_assert(sizeof(DisplayBufferRecord) == DISPLAY_BUFFER_STRIDE, "display buffer layout");
static_assert(offsetof(DisplayBufferRecord, ot) == 0xC0, "ordering table place");

extern int32_t DisplayBufferIndex;
extern DisplayBufferRecord *CurrentDisplayBuffer;

DisplayBufferRecord *display_buffer(int index);
// Both buffers' environments for a width x height screen.
void set_display_buffers(int width, int height);
void init_display(int width, int height, int screen_distance);
