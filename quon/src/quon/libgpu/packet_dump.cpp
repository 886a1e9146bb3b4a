/*
 * Prints command words and environments as text through the replaceable GpuPrintHook, unpacking
 * the bit fields of packed words back into pixel coordinates first.
 */
#include "quon/libgpu/packet.h"

#include <cstdio>

GpuPrintFn GpuPrintHook = printf;

void DumpTexturePageWord(uint16_t word)
{
    // Bit 4 adds 256 and bit 11 adds 512, while the low four bits count 64-pixel columns: 0x009A
    // prints (1,0,640,256).
    int y = ((word >> 4) & 1) * 256 + ((word >> 11) & 1) * 512;
    GpuPrintHook("tpage: (%d,%d,%d,%d)\n", (word >> 7) & 3, (word >> 5) & 3, (word & 0xF) * 64, y);
}

void DumpClutWord(uint16_t word)
{
    // The column is stored in 16-pixel steps, so 0x7814 prints (320,480).
    GpuPrintHook("clut: (%d,%d)\n", (word & 0x3F) * 16, word >> 6);
}

void DumpDrawEnvironment(const DrawEnvironment *env)
{
    GpuPrintHook("clip (%3d,%3d)-(%d,%d)\n", env->clip.x, env->clip.y, env->clip.w, env->clip.h);
    GpuPrintHook("ofs  (%3d,%3d)\n", env->ofs[0], env->ofs[1]);
    GpuPrintHook("tw   (%d,%d)-(%d,%d)\n", env->tw.x, env->tw.y, env->tw.w, env->tw.h);
    GpuPrintHook("dtd   %d\n", env->dtd);
    GpuPrintHook("dfe   %d\n", env->dfe);
    DumpTexturePageWord(env->tpage);
}

void DumpDisplayEnvironment(const DisplayEnvironment *env)
{
    GpuPrintHook("disp   (%3d,%3d)-(%d,%d)\n", env->disp.x, env->disp.y, env->disp.w, env->disp.h);
    GpuPrintHook("screen (%3d,%3d)-(%d,%d)\n", env->screen.x, env->screen.y, env->screen.w, env->screen.h);
    GpuPrintHook("isinter %d\n", env->isinter);
    GpuPrintHook("isrgb24 %d\n", env->isrgb24);
}
