#pragma once
// The game's two display buffers in the console RAM image, its display set-up
// and the ordering-table entries each layer of the picture is linked into.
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

// A lower entry covers a higher one: entry 1049 is drawn first, entry 0 last.
enum : int {
    OT_FADE = 0,
    OT_TEXT = 3,
    OT_FIELD_FRONT = 4,
    OT_PIECE = 5,
    OT_FIELD_SIDE = 20,
    OT_DIGITS = 68,
    OT_GAUGE_BACK = 69,
    OT_PANEL = 72,
    OT_BACKGROUND = 128,
    OT_BACK_TEXT = 1028,
};

extern int32_t current_display_index;
extern DisplayBufferRecord *current_display_buffer;

DisplayBufferRecord *display_buffer(int index);
// An entry of the ordering table being built this frame.
OrderingTableEntry *current_ot_entry(int entry);
// Both buffers' environments for a width x height screen.
void set_display_buffers(int width, int height);
void init_display(int width, int height, int screen_distance);
