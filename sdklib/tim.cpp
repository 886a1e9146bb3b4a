#include "sdklib/tim.h"

#include "quon/libgpu/libgpu.h"
#include "quon/log/log.h"

#include <cstring>

// The readers' trace lines name the SDK module they come from.
#define READER_TRACE(...) Quon_Log(LOG_INFO, "sdklib\\src\\libgpu\\tmd", __LINE__, __func__, __VA_ARGS__)

static const uint8_t *g_cursor;
static uint64_t g_cursor_left;

static uint32_t word_at(const uint8_t *p)
{
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

// One block: u32 byte length (block included), RECT, pixels. Returns its length,
// or 0 when it does not fit or its rectangle needs more pixels than it holds. A
// colour table must also be whole words, or the image block after it would be read
// out of step; the image block ends the TIM, so an odd rectangle's block is taken.
static uint32_t read_block(const uint8_t *tim, uint64_t at, uint64_t size, RECT **rect, const void **pixels,
                           const char *what, bool whole_words)
{
    if (size < at + 12) {
        QUON_LOGE("TIM %s block header past the end of the data (%llu bytes)", what, (unsigned long long)size);
        return 0;
    }
    uint32_t n = word_at(tim + at);
    RECT r;
    memcpy(&r, tim + at + 4, sizeof r);
    uint64_t need = 12 + 2ull * static_cast<uint16_t>(r.w) * static_cast<uint16_t>(r.h);
    if (whole_words && n % 4) {
        QUON_LOGE("TIM %s block length %u is not a whole number of words: not a TIM", what, n);
        return 0;
    }
    if (n < need || at + n > size) {
        QUON_LOGE("TIM %s block claims %u bytes for %dx%d; the data holds %llu from offset %llu", what, n, r.w, r.h,
                  (unsigned long long)size, (unsigned long long)at);
        return 0;
    }
    *rect = reinterpret_cast<RECT *>(const_cast<uint8_t *>(tim + at + 4));
    *pixels = tim + at + 12;
    return n;
}

int32_t get_tim_addr(const void *tim, uint64_t size, TimInfo *info)
{
    const uint8_t *p = static_cast<const uint8_t *>(tim);
    if (!p || size < 8 || word_at(p) != 0x10) return -1;
    uint32_t flags = word_at(p + 4);
    if (GetGraphDebug() >= 2) {
        READER_TRACE("id  =%08x\n", word_at(p));
        READER_TRACE("mode=%08x\n", flags);
        READER_TRACE("timaddr=%08x\n", GPU_ADDR(p + 8));
    }
    TimInfo out = {flags, nullptr, nullptr, nullptr, nullptr};
    uint64_t at = 8;
    int32_t words = 2;
    if (flags & TIM_HAS_CLUT) {
        uint32_t n = read_block(p, at, size, &out.clutRect, &out.clutPixels, "colour-table", true);
        if (!n) return -1;
        at += n;
        words += static_cast<int32_t>(n / 4);
    }
    uint32_t n = read_block(p, at, size, &out.imageRect, &out.imagePixels, "image", false);
    if (!n) return -1;
    *info = out;
    return words + static_cast<int32_t>(n / 4);
}

int SetTimCursor(const void *address, uint64_t size)
{
    g_cursor = static_cast<const uint8_t *>(address);
    g_cursor_left = size;
    return 0;
}

TimInfo *ReadNextTim(TimInfo *info)
{
    int32_t n = get_tim_addr(g_cursor, g_cursor_left, info);
    if (n < 0) return nullptr;
    g_cursor += 4ull * n;
    g_cursor_left -= 4ull * n;
    return info;
}
