// TIM images uploaded through the real renderer of video memory and read back from it.
#include "platform/sdl3_video.h"
#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"
#include "sdklib/tim.h"
#include "sdklib/uploads.h"
#include "tests/sdklib/tim_bytes.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <vector>

// Clears video memory first and reads back windows a little larger than the uploads, so a value
// that spills past an edge fails as surely as a wrong one inside.
TEST(TimRender, UploadsLandAtTheirPlacesInVideoMemory)
{
    ASSERT_GE(TestXvfbStart(), 0);
    static const GpuKernelHooks hooks = {ResetInterrupts, SetDmaChannelCallback, GetVideoStandard};
    Quon_GpuSetKernelHooks(&hooks);
    Quon_VideoInstall();
    ResetGraph(0);
    RECT all = {0, 0, 1024, 512};
    ClearImage(&all, 0, 0, 0);

    std::vector<uint8_t> tim;
    put32(tim, 0x10);
    put32(tim, 0x9); // 8-bit pixels with a colour table
    put_block(tim, 0, 480, 256, 1, 0x0400);
    // Ten words by six rows, holding 0x0100 to 0x013B in reading order.
    put_block(tim, 700, 300, 10, 6, 0x0100);
    TimInfo info;
    ASSERT_GT(get_tim_addr(tim.data(), tim.size(), &info), 0);
    const RECT &c = *info.clutRect, &r = *info.imageRect;
    EXPECT_EQ(UploadClut256(info.clutPixels, c.x, c.y), MakeClutWord(0, 480));
    // The rectangle counts 16-bit words, and each word holds two 8-bit pixels, so ten words are
    // passed as 20 pixels.
    EXPECT_EQ(UploadTexturePage(info.imagePixels, 1, 0, r.x, r.y, r.w * 2, r.h), MakeTexturePageWord(1, 0, 700, 300));

    std::vector<uint16_t> image = read_back(698, 299, 14, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 14; x++) {
            int vx = 698 + x, vy = 299 + y;
            bool inside = vx >= 700 && vx < 710 && vy >= 300 && vy < 306;
            // For example, (701, 302) is row 2, column 1 of the image: 0x100 + 2 * 10 + 1 = 0x115.
            uint16_t want = inside ? static_cast<uint16_t>(0x100 + (vy - 300) * 10 + (vx - 700)) : 0;
            ASSERT_EQ(image[y * 14 + x], want) << vx << "," << vy;
        }
    // Rows 479 to 481, 258 wide: index 258 + n is column n of the table's row 480, and n = 256 is
    // just past its last colour.
    std::vector<uint16_t> colours = read_back(0, 479, 258, 3);
    EXPECT_EQ(colours[258 + 0], 0x0400);
    EXPECT_EQ(colours[258 + 255], 0x04FF);
    EXPECT_EQ(colours[258 + 256], 0);
    EXPECT_EQ(colours[0], 0);
    EXPECT_EQ(colours[2 * 258 + 5], 0);
    Quon_VideoClose();
}
