/*
 * Gathers the drawing and display functions into one constant table of function pointers; entries
 * are positional, so their order must follow the member order of GpuRenderer.
 */
#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_renderer.h"

const GpuRenderer RendererTable = {
    Draw_PushPrim,         ResetStaging,         Draw_FlushBuffer,
    Draw_FillImage,        Draw_MoveImage,       Draw_LoadImage,
    Draw_StoreImage,       Draw_ExequeSync,      Draw_SetDrawMode,
    Draw_SetTextureWindow, Draw_SetAreaStart,    Draw_SetAreaEnd,
    Draw_SetOffset,        Draw_SetMaskMode,     Draw_ResetDisplay,
    Draw_SetDisplayEnable, Draw_SetDisplayStart, Draw_SetHorizontalRange,
    Draw_SetVerticalRange, Draw_SetDisplayMode,  Draw_SetHorizontalScale,
};
