// The TIM reader: every image it hands out lies inside the data, with as many pixels as its
// rectangle needs, and walking a file image by image ends at its last byte or before.
#include "sdklib/tim.h"
#include "fuzz/fuzz_support.h"

#include <cstring>

static void put32(FuzzBytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

static void put_block(FuzzBytes &b, int x, int y, int w, int h)
{
    put32(b, 12 + 2u * w * h);
    put32(b, static_cast<uint16_t>(x) | static_cast<uint32_t>(y) << 16);
    put32(b, static_cast<uint16_t>(w) | static_cast<uint32_t>(h) << 16);
    for (int i = 0; i < 2 * w * h; i++) b.push_back(static_cast<uint8_t>(i * 7));
}

// A TIM of pixel mode `mode` with a colour table of `colours` entries (none when 0).
static FuzzBytes make_tim(int mode, int colours, int w, int h)
{
    FuzzBytes b;
    put32(b, 0x10);
    put32(b, static_cast<uint32_t>(mode) | (colours ? TIM_HAS_CLUT : 0));
    if (colours) put_block(b, 0, 480, colours, 1);
    put_block(b, 320, 0, w, h);
    return b;
}

void FuzzSetUp(void) {}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    seeds.push_back(make_tim(0, 16, 4, 8));
    seeds.push_back(make_tim(1, 256, 8, 4));
    seeds.push_back(make_tim(2, 0, 6, 6));
    FuzzBytes two = make_tim(0, 16, 2, 2);
    FuzzBytes second = make_tim(2, 0, 3, 1);
    two.insert(two.end(), second.begin(), second.end());
    seeds.push_back(two);
}

static bool inside(const uint8_t *data, size_t size, const void *p, uint64_t bytes)
{
    const uint8_t *q = static_cast<const uint8_t *>(p);
    return q >= data && q <= data + size && bytes <= static_cast<uint64_t>(data + size - q);
}

static void check_image(const uint8_t *data, size_t size, const RECT *rect, const void *pixels)
{
    FUZZ_CHECK(inside(data, size, rect, sizeof(RECT)));
    uint64_t bytes = 2ull * static_cast<uint16_t>(rect->w) * static_cast<uint16_t>(rect->h);
    FUZZ_CHECK(inside(data, size, pixels, bytes));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TimInfo info;
    SetTimCursor(data, size);
    const uint8_t *cursor = data;
    while (ReadNextTim(&info)) {
        if (info.flags & TIM_HAS_CLUT) check_image(data, size, info.clutRect, info.clutPixels);
        check_image(data, size, info.imageRect, info.imagePixels);
        int32_t words = get_tim_addr(cursor, size - (cursor - data), &info);
        FUZZ_CHECK(words >= 2 && 4ull * words <= size - (cursor - data));
        cursor += 4ull * words;
    }
    return 0;
}
