/*
 * Implements the library calls that set up the GPU, move images and draw. A call traces or checks
 * its arguments, updates the shared GpuLibrary state where needed, and then goes through jtb,
 * which a full ResetGraph fills with the layer's driver. Image and table calls pass an operation
 * from the table to jtb.callNow, while DrawPrimitive waits for queued work and runs its packet
 * directly. Kernel services come from GpuKernel, which has working defaults.
 */
#include "quon/libgpu/libgpu.h"

#include "quon/libgpu/driver.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

GpuLibraryState GpuLibrary;

static int NoResetInterrupts(void)
{
    return 0;
}
static GpuCallback NoDmaCallback(int, GpuCallback)
{
    return nullptr;
}
static uint32_t Ntsc(void)
{
    return 0;
}

static const GpuKernelHooks k_default_kernel = {NoResetInterrupts, NoDmaCallback, Ntsc};
GpuKernelHooks GpuKernel = k_default_kernel;

void Quon_GpuSetKernelHooks(const GpuKernelHooks *hooks)
{
    // The hooks are copied, so the caller's structure need not outlive the call.
    GpuKernel = hooks ? *hooks : k_default_kernel;
}

// From drawEnv to the display flags: invalid until the next PutDispEnv / PutDrawEnv.
static void InvalidateCaches(void)
{
    uint8_t *state = reinterpret_cast<uint8_t *>(&GpuLibrary);
    memset(state + offsetof(GpuLibraryState, drawEnv), 0xFF,
           offsetof(GpuLibraryState, padding) - offsetof(GpuLibraryState, drawEnv));
}

int ResetGraph(int mode)
{
    // Only the low three bits count, so mode 8 acts as 0. Modes 0, 3 and 5 do the full reset; the
    // others just call the driver's reset.
    int m = mode & 7;
    if (m == 0 || m == 3) {
        printf("ResetGraph:jtb=%08x,env=%08x\n", GPU_ADDR(&jtb), GPU_ADDR(&GpuLibrary));
        fflush(stdout);
    }
    if (m != 0 && m != 3 && m != 5) {
        GPU_TRACE("ResetGraph(%d)...\n", mode);
        return jtb.reset(1, 0);
    }
    // Also clears the debug level and the draw callback, so both must be set again after a full
    // reset. The fields assigned below depend on this coming first.
    memset(&GpuLibrary, 0, sizeof GpuLibrary);
    GpuKernel.resetInterrupts();
    Quon_GpuInstallDriver(&jtb);
    GpuLibrary.type = static_cast<uint8_t>(Quon_GpuType());
    GpuLibrary.queueMode = 1;
    GpuLibrary.vramWidth = GPU_VRAM_WIDTH;
    GpuLibrary.vramHeight = GPU_VRAM_HEIGHT;
    // Covers drawEnv to dispFlags, which leaves the type, queue mode and sizes just set intact.
    InvalidateCaches();
    return GpuLibrary.type;
}

int SetGraphDebug(int level)
{
    int old = GpuLibrary.debugLevel;
    // Kept in 8 bits, so a level of 256 is stored as 0 and prints nothing.
    GpuLibrary.debugLevel = static_cast<uint8_t>(level);
    if (GpuLibrary.debugLevel)
        GpuPrintHook("SetGraphDebug:level:%d,type:%d reverse:%d\n", GpuLibrary.debugLevel, GpuLibrary.type,
                     GpuLibrary.reverse);
    return old;
}

int GetGraphDebug(void)
{
    return GpuLibrary.debugLevel;
}
int GetGraphType(void)
{
    return GpuLibrary.type;
}

int SetGraphReverse(int flag)
{
    GPU_TRACE("SetGraphReverse(%d)...\n", flag);
    int old = GpuLibrary.reverse;
    GpuLibrary.reverse = static_cast<uint8_t>(flag);
    jtb.displayCommand(0x08000000u | static_cast<uint32_t>(jtb.displayQuery(8)) | (flag ? 0x80u : 0u));
    return old;
}

int SetGrapQue(int mode)
{
    GPU_TRACE("SetGrapQue(%d)...\n", mode);
    int old = GpuLibrary.queueMode;
    // Setting the current mode again does nothing. On a change the driver is reset while the old
    // mode is still stored, and the callback of DMA channel 2 is removed.
    if (mode != old) {
        jtb.reset(1, 0);
        GpuLibrary.queueMode = static_cast<uint8_t>(mode);
        GpuKernel.setDmaChannelCallback(2, nullptr);
    }
    return old;
}

GpuCallback DrawSyncCallback(GpuCallback fn)
{
    GPU_TRACE("DrawSyncCallback(%08x)...\n", GPU_ADDR(fn));
    // Recorded so that a state block naming this callback can be accepted later.
    GpuRememberDrawCallback(fn);
    GpuCallback old = GpuLibrary.drawCallback;
    GpuLibrary.drawCallback = fn;
    return old;
}

int DrawSync(int mode)
{
    GPU_TRACE("DrawSync(%d)...\n", mode);
    return jtb.sync(mode, 0);
}

// Reports only; the call goes on with the rectangle as given.
static void CheckRect(const char *name, const RECT *rect)
{
    // A rectangle that ends exactly on the edge of video memory is still good.
    bool bad = rect->w <= 0 || rect->h <= 0 || rect->x < 0 || rect->y < 0 || rect->x + rect->w > GPU_VRAM_WIDTH ||
               rect->y + rect->h > GPU_VRAM_HEIGHT;
    // Level 1 reports bad rectangles, level 2 prints every one, and other levels print nothing.
    if (GpuLibrary.debugLevel == 1 && bad)
        GpuPrintHook("%s:bad RECT", name);
    else if (GpuLibrary.debugLevel == 2)
        GpuPrintHook("%s:", name);
    else
        return;
    GpuPrintHook("(%d,%d)-(%d,%d)\n", rect->x, rect->y, rect->w, rect->h);
}

static uintptr_t Arg(const void *p)
{
    return reinterpret_cast<uintptr_t>(p);
}

int ClearImage(RECT *rect, uint8_t r, uint8_t g, uint8_t b)
{
    CheckRect("ClearImage", rect);
    // The shifts bind before the ORs, so r 0x10, g 0x20 and b 0x30 give 0x302010. The size
    // argument is 0 because callNow does not pass it on.
    return jtb.callNow(jtb.clearImage, Arg(rect), 0, r | g << 8 | b << 16);
}

int ClearImageMasked(RECT *rect, uint8_t r, uint8_t g, uint8_t b)
{
    CheckRect("ClearImage", rect);
    return jtb.callNow(jtb.clearImage, Arg(rect), 0, 0x80000000u | r | g << 8 | b << 16);
}

int LoadImage(RECT *rect, const void *pixels)
{
    CheckRect("LoadImage", rect);
    jtb.callNow(jtb.loadImage, Arg(rect), 0, Arg(pixels));
    return 0;
}

int StoreImage(RECT *rect, void *buffer)
{
    CheckRect("StoreImage", rect);
    jtb.callNow(jtb.storeImage, Arg(rect), 0, Arg(buffer));
    return 0;
}

// Returns -1 for an empty rectangle and queues nothing. Otherwise the packet holds the command,
// the source corner, the destination and the size, in the order the dispatcher reads them.
int MoveImage(RECT *rect, int x, int y)
{
    CheckRect("MoveImage", rect);
    if (rect->w == 0 || rect->h == 0) return -1;
    // The packet is on the stack, so the enqueue must be done with it before this function
    // returns.
    FourSlotPacket packet = {{PACKET_END, 4}, {}};
    packet.slots[0] = 0x80000000u;
    packet.slots[1] = static_cast<uint32_t>(rect->x) + (static_cast<uint32_t>(rect->y) << 16);
    packet.slots[2] = static_cast<uint32_t>(x) + (static_cast<uint32_t>(y) << 16);
    packet.slots[3] = static_cast<uint32_t>(rect->w) + (static_cast<uint32_t>(rect->h) << 16);
    jtb.callNow(jtb.enqueueChain, Arg(&packet), 0, 0);
    return 0;
}

int DrawOTag(const void *table)
{
    GPU_TRACE("DrawOTag(%08x)...\n", GPU_ADDR(table));
    jtb.callNow(jtb.enqueueChain, Arg(table), 0, 0);
    return 0;
}

// The body is decoded as queue slots, so a packed body is widened first
// rather than read as slots it does not have.
void DrawPrimitive(const void *packet)
{
    // Work queued earlier is drawn first; without this the primitive would overtake it.
    jtb.sync(0, 0);
    const PacketHeader *head = static_cast<const PacketHeader *>(packet);
    // The mask limits the count to 255, which fits the 256 slots below.
    int count = static_cast<int>(head->length & 0xFF);
    const uint8_t *body = static_cast<const uint8_t *>(packet) + sizeof(PacketHeader);
    // The count is tested first so that an empty packet's command is not read.
    bool slotted = count > 0 && PacketIsSlotted(PacketCommand(packet));
    uint64_t slots[256];
    for (int k = 0; k < count; k++) {
        if (slotted) {
            memcpy(&slots[k], body + 8 * k, sizeof slots[k]);
        } else {
            // A packed body has 4 bytes per word, so word 3 is at offset 12; in a slotted body it
            // is at 24.
            uint32_t word;
            memcpy(&word, body + 4 * k, sizeof word);
            slots[k] = word;
        }
    }
    jtb.runWords(slots, count);
}

int ReadOddEvenFlag(void)
{
    // Bit 31 of the status moves down to bit 0, so the answer is 0 or 1.
    return static_cast<int>(jtb.status() >> 31);
}
