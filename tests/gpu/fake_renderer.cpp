/*
 * Turns each renderer call into one text entry in Fake.calls by way of Record. Pixels take two
 * further paths: loads are copied into Fake.loads on the spot, while read-backs wait in
 * Fake.pending until ExequeSync fills their buffers with storeValue. InstallFakeRenderer has to
 * run before a test, as it empties the shared Fake and hands the function table to the library.
 */
#include "fake_renderer.h"

#include <cstdarg>
#include <cstdio>

FakeRenderer Fake;

static void Record(const char *format, ...)
{
    char line[128];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Fake.calls.push_back(line);
}

// Bits 5 and 6 of the command byte pick polygon, line or rectangle; other commands take one slot.
// 0x28 is a flat quad of 1 + 4 = 5 slots, and 0x3C adds 4 for texture and 3 for colour, 12 in all.
// 0x4C has 4 points and one extra slot, so 6; 0x60 carries its size in a slot, so 3. The result is
// capped at left.
int FakePrimitiveLength(const uint64_t *slot, int left)
{
    uint32_t c = static_cast<uint32_t>(*slot) >> 24;
    int textured = (c >> 2) & 1, gouraud = (c >> 4) & 1;
    int n = 0;
    switch ((c >> 5) & 3) {
    case 1: {
        int corners = (c & 0x08) ? 4 : 3;
        n = 1 + corners + textured * corners + gouraud * (corners - 1);
        break;
    }
    case 2: {
        int bits = (c >> 2) & 3;
        int points = bits >= 2 ? bits + 1 : 2;
        n = 1 + points + gouraud * (points - 1) + (bits != 0);
        break;
    }
    case 3: n = 2 + textured + (((c >> 3) & 3) == 0 ? 1 : 0); break;
    default: n = 1; break;
    }
    return n < left ? n : left;
}

static int PushPrim(const uint64_t *slot, int left)
{
    int n = FakePrimitiveLength(slot, left);
    // Touch every slot the primitive claims, so a wrong `left` shows under the sanitizer.
    uint64_t sum = 0;
    for (int k = 0; k < n; k++) sum += slot[k];
    Record("prim %02X n=%d", static_cast<unsigned>(static_cast<uint32_t>(*slot) >> 24), n);
    (void)sum;
    return n;
}

static void ResetStaging(void)
{
    // Off by default, so tests that compare Fake.calls exactly need not list these calls.
    if (Fake.recordStaging) Record("resetStaging");
}

static void FlushBuffer(void)
{
    Record("flushBuffer");
}

static void FillImage(const RECT *r, uint8_t red, uint8_t green, uint8_t blue)
{
    Record("fill %d,%d %dx%d rgb %d,%d,%d", r->x, r->y, r->w, r->h, red, green, blue);
}

static void MoveImage(const RECT *r, int x, int y)
{
    Record("move %d,%d %dx%d to %d,%d", r->x, r->y, r->w, r->h, x, y);
}

static void LoadImage(const RECT *r, const void *pixels)
{
    Record("load %d,%d %dx%d", r->x, r->y, r->w, r->h);
    const uint16_t *p = static_cast<const uint16_t *>(pixels);
    int count = r->w > 0 && r->h > 0 ? r->w * r->h : 0;
    // The pixels are copied so that a test may reuse its buffer. A size that is zero or negative
    // still adds an entry, an empty one.
    Fake.loads.emplace_back(p, p + count);
}

static void StoreImage(const RECT *r, void *buffer)
{
    Record("store %d,%d %dx%d", r->x, r->y, r->w, r->h);
    Fake.pending.push_back({static_cast<uint16_t *>(buffer), r->w > 0 && r->h > 0 ? r->w * r->h : 0});
}

static int ExequeSync(void)
{
    // Recorded before the list is emptied, so the number tells how many read-backs this call
    // finishes.
    Record("exequeSync %d", static_cast<int>(Fake.pending.size()));
    for (auto &p : Fake.pending)
        for (int k = 0; k < p.second; k++) p.first[k] = Fake.storeValue;
    Fake.pending.clear();
    return 0;
}

static void SetDrawMode(uint32_t word)
{
    Record("drawMode %08X", word);
}
static void SetTextureWindow(int mx, int my, int ox, int oy)
{
    Record("textureWindow %d %d %d %d", mx, my, ox, oy);
}
static void SetAreaStart(int x, int y)
{
    Record("areaStart %d,%d", x, y);
}
static void SetAreaEnd(int x, int y)
{
    Record("areaEnd %d,%d", x, y);
}
static void SetOffset(int x, int y)
{
    Record("offset %d,%d", x, y);
}
static void SetMaskMode(int set, int check)
{
    Record("mask %d %d", set, check);
}
static void ResetDisplay(void)
{
    Record("resetDisplay");
}
static void SetDisplayEnable(int on)
{
    Record("displayEnable %d", on);
}
static void SetDisplayStart(int x, int y)
{
    Record("displayStart %d,%d", x, y);
}
static void SetHorizontalRange(int a, int b)
{
    Record("hrange %d %d", a, b);
}
static void SetVerticalRange(int a, int b)
{
    Record("vrange %d %d", a, b);
}
static void SetDisplayMode(uint32_t m)
{
    Record("displayMode %06X", m);
}

static int SetHorizontalScale(int a, int b)
{
    Record("hscale %d %d", a, b);
    return a == 0 || b == 0 ? -1 : 0;
}

// Filled by position, so the order must follow the fields of GpuRenderer. Swapping two functions
// of the same signature, such as SetAreaStart and SetAreaEnd, would still compile.
static const GpuRenderer k_fake = {
    PushPrim,         ResetStaging,   FlushBuffer,        FillImage,        MoveImage,       LoadImage,
    StoreImage,       ExequeSync,     SetDrawMode,        SetTextureWindow, SetAreaStart,    SetAreaEnd,
    SetOffset,        SetMaskMode,    ResetDisplay,       SetDisplayEnable, SetDisplayStart, SetHorizontalRange,
    SetVerticalRange, SetDisplayMode, SetHorizontalScale,
};

const GpuRenderer *InstallFakeRenderer(void)
{
    Fake = FakeRenderer{};
    Quon_GpuSetRenderer(&k_fake);
    return &k_fake;
}

std::vector<std::string> DrawingCalls(void)
{
    std::vector<std::string> out;
    // Searching backward from position 0 tests for a prefix, needed because the entry ends in a
    // varying count.
    for (const std::string &c : Fake.calls)
        if (c != "flushBuffer" && c.rfind("exequeSync", 0) != 0) out.push_back(c);
    return out;
}
