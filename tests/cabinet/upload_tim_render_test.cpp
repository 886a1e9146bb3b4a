// Each kind of upload_tim puts a TIM's image and colour table where the kind says,
// read back from the real renderer of video memory.
#include "game/cabinet/rom_files.h"
#include "platform/sdl3_video.h"
#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"
#include "tests/sdklib/tim_bytes.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <vector>

// Image pixels count up from 0x1000, colours from 0x2000: a place holds them or zeros.
static bool holds(int x, int y, int w, int h, uint16_t first)
{
    std::vector<uint16_t> got = read_back(x, y, w, h);
    for (int i = 0; i < w * h; i++)
        if (got[i] != static_cast<uint16_t>(first + i)) return false;
    return true;
}

constexpr int IMAGE_X = 100, IMAGE_Y = 20, IMAGE_W = 4, IMAGE_H = 2;
constexpr int CLUT_X = 16, CLUT_Y = 300, CLUT_W = 16;

struct Place {
    int x, y;
};

TEST(UploadTim, EveryKindLandsAtItsPlace)
{
    ASSERT_GE(TestXvfbStart(), 0);
    static const GpuKernelHooks hooks = {ResetInterrupts, SetDmaChannelCallback, GetVideoStandard};
    Quon_GpuSetKernelHooks(&hooks);
    Quon_VideoInstall();
    ResetGraph(0);

    std::vector<uint8_t> tim;
    put32(tim, 0x10);
    put32(tim, 0x9); // 8-bit pixels with a colour table
    put_block(tim, CLUT_X, CLUT_Y, CLUT_W, 1, 0x2000);
    put_block(tim, IMAGE_X, IMAGE_Y, IMAGE_W, IMAGE_H, 0x1000);

    struct Case {
        int kind;
        Place image;
        Place clut; // x -1: not loaded
    } cases[] = {
        {0, {100, 20}, {16, 300}},  {1, {228, 20}, {16, 302}},   {2, {228, 20}, {144, 300}},
        {8, {0, 0}, {256, 0}},      {16, {832, 0}, {272, 496}},  {17, {832, 128}, {288, 496}},
        {32, {100, 20}, {-1, 0}},   {33, {228, 20}, {-1, 0}},    {34, {164, 20}, {-1, 0}},
        {35, {292, 20}, {-1, 0}},   {48, {100, 276}, {16, 300}}, {5, {100, 20}, {16, 300}},
        {-1, {100, 20}, {16, 300}}, {36, {100, 20}, {-1, 0}},    {49, {100, 20}, {-1, 0}},
        {200, {100, 20}, {-1, 0}},
    };
    RECT all = {0, 0, 1024, 512};
    for (const Case &c : cases) {
        ClearImage(&all, 0, 0, 0);
        upload_tim_sized(tim.data(), static_cast<uint32_t>(tim.size()), c.kind);
        EXPECT_TRUE(holds(c.image.x, c.image.y, IMAGE_W, IMAGE_H, 0x1000)) << "kind " << c.kind;
        if (c.clut.x >= 0) {
            EXPECT_TRUE(holds(c.clut.x, c.clut.y, CLUT_W, 1, 0x2000)) << "kind " << c.kind;
        } else {
            for (uint16_t v : read_back(CLUT_X, CLUT_Y, CLUT_W, 1)) EXPECT_EQ(v, 0) << "kind " << c.kind;
        }
        if (c.image.x != IMAGE_X || c.image.y != IMAGE_Y) {
            for (uint16_t v : read_back(IMAGE_X, IMAGE_Y, IMAGE_W, IMAGE_H)) EXPECT_EQ(v, 0) << "kind " << c.kind;
        }
    }

    // Three 16-bit pixels: an image block of 18 bytes, no whole number of words.
    std::vector<uint8_t> odd;
    put32(odd, 0x10);
    put32(odd, 0x2);
    put_block(odd, 500, 40, 3, 1, 0x1000);
    ClearImage(&all, 0, 0, 0);
    EXPECT_TRUE(upload_tim_sized(odd.data(), static_cast<uint32_t>(odd.size()), 0));
    EXPECT_TRUE(holds(500, 40, 3, 1, 0x1000));
    EXPECT_EQ(read_back(503, 40, 1, 1)[0], 0);

    // Data that is no TIM, or a TIM cut short, uploads nothing.
    ClearImage(&all, 0, 0, 0);
    EXPECT_FALSE(upload_tim_sized(tim.data(), static_cast<uint32_t>(tim.size() - 2), 0));
    EXPECT_FALSE(upload_tim_sized(odd.data(), static_cast<uint32_t>(odd.size() - 1), 0));
    std::vector<uint8_t> junk(64, 0x5A);
    EXPECT_FALSE(upload_tim_sized(junk.data(), static_cast<uint32_t>(junk.size()), 0));
    for (uint16_t v : read_back(0, 0, 1024, 512)) ASSERT_EQ(v, 0);
    Quon_VideoClose();
}
