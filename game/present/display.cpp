/*
 * Sets up the screen and gives access to the two display buffers, which lie one after the other in
 * the console RAM image. init_display must run before current_ot_entry, because
 * current_display_buffer is null until then.
 */
#include "game/present/display.h"

#include "platform/sdl3_pad.h"
#include "port/board_memory.h"
#include "port/model_render.h"
#include "port/view_shims.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgte/gte.h"
#include "sdklib/environment.h"

int32_t current_display_index;
DisplayBufferRecord *current_display_buffer;

// Every light white in every channel.
static const TransformMatrix k_light_colours = {
    {{4096, 4096, 4096}, {4096, 4096, 4096}, {4096, 4096, 4096}}, 0, {0, 0, 0}};

DisplayBufferRecord *display_buffer(int index)
{
    return reinterpret_cast<DisplayBufferRecord *>(ConsoleRamImage + DISPLAY_BUFFER_0) + (index & 1);
}

// The entry is not checked here; callers must stay within 0 to 1049.
OrderingTableEntry *current_ot_entry(int entry)
{
    return &current_display_buffer->ot[entry];
}

// Each buffer draws where the other one is shown; a 480-line screen has room for one area only.
void set_display_buffers(int width, int height)
{
    int second = height == 480 ? 0 : 240;
    for (int i = 0; i < 2; i++) {
        DisplayBufferRecord *b = display_buffer(i);
        int draw_y = i ? second : 0, show_y = i ? 0 : second;
        InitDrawEnvironment(&b->draw, 0, draw_y, width, height);
        InitDisplayEnvironment(&b->disp, 0, show_y, width, height);
        b->draw.dtd = 1;
        b->draw.isbg = 1;
        b->draw.r0 = b->draw.g0 = b->draw.b0 = 0;
    }
}

void init_display(int width, int height, int screen_distance)
{
    PadInit(0);
    ResetGraph(0);
    PortGraphicsInit(width, height, 0, 0, 0);
    PortScreenOffsetCentre();
    InitGeometry();
    // The projection centre sits 8 lines below the middle: 320 x 240 gives (160, 128).
    SetGeometryOffset(width / 2, height / 2 + 8);
    SetScreenDistance(screen_distance);
    set_display_buffers(width, height);
    RECT all = {0, 0, GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT};
    ClearImage(&all, 0, 0, 0);
    SetAmbientColour(128, 128, 128);
    SetFarColour(0, 0, 0);
    SetLightColourMatrix(&k_light_colours);
    PortClearOTagHook(display_buffer(0)->ot, DISPLAY_OT_ENTRIES);
    PortClearOTagHook(display_buffer(1)->ot, DISPLAY_OT_ENTRIES);
    // Index and pointer must change together, since draw_banner picks its packet by one and its
    // table by the other.
    current_display_index = 0;
    current_display_buffer = display_buffer(0);
}
