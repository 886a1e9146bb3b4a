/*
 * Checks how TIM data in memory is parsed, walked with a cursor and uploaded. Each case assembles
 * its bytes with the put32 and put_block helpers, hands them to get_tim_addr or to SetTimCursor
 * and ReadNextTim, and compares the resulting pointers and lengths with offsets worked out by
 * hand. The fixture puts an array in place of real video memory before each case, so uploaded
 * pixels can be read back exactly. Malformed and truncated data must give -1 from the first route
 * and a null pointer from the second.
 */
#include "quon/libgpu/libgpu.h"
#include "sdklib/tim.h"
#include "sdklib/uploads.h"
#include "tests/sdklib/tim_bytes.h"
#include "tests/sdklib/vram_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// A 4-bit TIM: a 16-colour table and an image w x h pixels (w / 4 words wide).
static std::vector<uint8_t> make_tim(int clut_x, int clut_y, int x, int y, int w, int h)
{
    // The blocks must follow the two header words in this order, table then image. The table block
    // takes 12 + 2 * 16 = 44 bytes, so the image block starts at byte 52. The width w should be a
    // multiple of 4, since the division drops any remainder.
    std::vector<uint8_t> b;
    put32(b, 0x10);
    put32(b, 0x8);
    put_block(b, clut_x, clut_y, 16, 1, 0x7C00);
    put_block(b, x, y, w / 4, h, 0x100);
    return b;
}

// Gives each case a cleared array as video memory, so pixels left by an earlier case cannot
// satisfy or spoil a comparison.
class Tim : public testing::Test {
  protected:
    // The library is set up as a program does first, not left to whichever case ran before.
    void SetUp() override
    {
        // The renderer goes in before the reset, so the library is already bound to the array when
        // it is reset.
        InstallVramRenderer();
        ResetGraph(0);
    }
    void TearDown() override
    {
        Quon_GpuSetRenderer(nullptr);
    }
};

TEST_F(Tim, LengthAndCursorOfAFourBitImageWithItsTable)
{
    std::vector<uint8_t> data = make_tim(992, 3, 512, 0, 64, 64);
    std::vector<uint8_t> second = make_tim(960, 4, 0, 256, 8, 2);
    data.insert(data.end(), second.begin(), second.end());
    TimInfo info;
    // The length is in 32-bit words: 8 bytes of header, 44 of table and 12 + 2 * 16 * 64 = 2060 of
    // image make 2112 bytes, or 528 words.
    EXPECT_EQ(get_tim_addr(data.data(), data.size(), &info), 528);
    SetTimCursor(data.data(), data.size());
    ASSERT_EQ(ReadNextTim(&info), &info);
    EXPECT_EQ(info.imageRect->y, 0);
    ASSERT_EQ(ReadNextTim(&info), &info);
    // The second TIM begins at byte 2112; its table rectangle lies after 8 bytes of header and 4
    // of block length. The pointer leads into the caller's data, so that data has to outlive the
    // info.
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(info.clutRect), data.data() + 2112 + 12);
    EXPECT_EQ(info.imageRect->x, 0);
    EXPECT_EQ(info.imageRect->y, 256);
    EXPECT_EQ(info.flags, 8u);
    EXPECT_EQ(ReadNextTim(&info), nullptr) << "the end of the data";
}

TEST_F(Tim, UploadsLandAtTheirPlacesInVideoMemory)
{
    std::vector<uint8_t> data = make_tim(992, 3, 512, 100, 64, 64);
    TimInfo info;
    ASSERT_GT(get_tim_addr(data.data(), data.size(), &info), 0);
    const RECT &c = *info.clutRect, &r = *info.imageRect;
    uint16_t clut = UploadClut16(info.clutPixels, c.x, c.y);
    // The low three bits of the flags are the pixel mode, 0 here for 4 bits. The width is given as
    // 64 pixels although r.w is 16 words.
    uint16_t page = UploadTexturePage(info.imagePixels, static_cast<int>(info.flags & 7), 0, r.x, r.y, 64, r.h);
    EXPECT_EQ(clut, MakeClutWord(992, 3));
    EXPECT_EQ(page, MakeTexturePageWord(0, 0, 512, 100));

    // Leaves a margin of four columns on either side of the 16-word image and one row above and
    // below it.
    RECT around = {508, 99, 24, 66};
    std::vector<uint16_t> back(24 * 66, 0xDEAD);
    StoreImage(&around, back.data());
    DrawSync(0);
    for (int y = 0; y < 66; y++)
        for (int x = 0; x < 24; x++) {
            int vx = 508 + x, vy = 99 + y;
            bool inside = vx >= 512 && vx < 528 && vy >= 100 && vy < 164;
            uint16_t want = inside ? static_cast<uint16_t>(0x100 + (vy - 100) * 16 + (vx - 512)) : 0;
            ASSERT_EQ(back[y * 24 + x], want) << vx << "," << vy;
        }
    // Starts two columns before the table, so index 2 is its first colour, index 17 its last
    // (0x7C00 + 15) and index 18 lies just beyond it.
    RECT row = {990, 3, 20, 1};
    std::vector<uint16_t> colours(20);
    StoreImage(&row, colours.data());
    DrawSync(0);
    EXPECT_EQ(colours[1], 0);
    EXPECT_EQ(colours[2], 0x7C00);
    EXPECT_EQ(colours[17], 0x7C0F);
    EXPECT_EQ(colours[18], 0);
}

// Every case goes through both routes, because a cursor that accepted data refused by get_tim_addr
// would let bad blocks through.
TEST_F(Tim, MalformedDataIsRefusedAndLeavesTheInfoAlone)
{
    std::vector<uint8_t> good = make_tim(0, 0, 0, 0, 16, 4);
    std::vector<uint8_t> wrong_id = good;
    wrong_id[0] = 0x11;
    std::vector<uint8_t> clut_too_long;
    put32(clut_too_long, 0x10);
    put32(clut_too_long, 0x8);
    // The block is 44 bytes long but claims 4000, far more than the 96 bytes of the whole file.
    put_block(clut_too_long, 0, 0, 16, 1, 0, 4000);
    put_block(clut_too_long, 0, 0, 4, 4, 0);
    std::vector<uint8_t> image_too_long;
    put32(image_too_long, 0x10);
    // Bit 3 is clear, so there is no table and the image block comes straight after the header.
    put32(image_too_long, 0x2);
    // Claims 48 bytes where 44 were written, so it runs one word past the end.
    put_block(image_too_long, 0, 0, 4, 4, 0, 12 + 32 + 4);
    std::vector<uint8_t> rect_too_big;
    put32(rect_too_big, 0x10);
    put32(rect_too_big, 0x2);
    put_block(rect_too_big, 0, 0, 4, 4, 0);
    // Height is the last halfword of the 12-byte block header, at offset 10; the block itself
    // starts at byte 8.
    rect_too_big[8 + 10] = 200; // height 200 rows in a block of 4
    // Three colours: an 18-byte table would leave the image and the cursor out of step.
    std::vector<uint8_t> odd_clut;
    put32(odd_clut, 0x10);
    put32(odd_clut, 0x8);
    put_block(odd_clut, 0, 0, 3, 1, 0);
    put_block(odd_clut, 0, 0, 4, 4, 0);
    struct Case {
        const char *what;
        const std::vector<uint8_t> *data;
        size_t size;
    } cases[] = {
        {"not a TIM", &wrong_id, wrong_id.size()},
        {"colour table past the end", &clut_too_long, clut_too_long.size()},
        {"image block past the end", &image_too_long, image_too_long.size()},
        {"rectangle larger than its block", &rect_too_big, rect_too_big.size()},
        {"colour table no whole number of words", &odd_clut, odd_clut.size()},
        {"file cut inside the image", &good, good.size() - 1},
        {"file cut inside a block header", &good, 8 + 44 + 6},
        {"no header", &good, 7},
        {"empty", &good, 0},
    };
    for (const Case &c : cases) {
        // The flags value 99 is a marker: if it survives the call, a refusal did not write the
        // flags.
        TimInfo info = {99, nullptr, nullptr, nullptr, nullptr};
        EXPECT_EQ(get_tim_addr(c.data->data(), c.size, &info), -1) << c.what;
        EXPECT_EQ(info.flags, 99u) << c.what;
        SetTimCursor(c.data->data(), c.size);
        EXPECT_EQ(ReadNextTim(&info), nullptr) << c.what;
    }
}

// Three 16-bit pixels make an 18-byte image block: the last block may end off a word.
TEST_F(Tim, AnImageBlockOfOddLengthIsReadWithinTheFile)
{
    std::vector<uint8_t> data;
    put32(data, 0x10);
    put32(data, 0x8);
    put_block(data, 0, 480, 16, 1, 0x7C00);
    put_block(data, 40, 7, 3, 1, 0x100);
    ASSERT_EQ(data.size(), 8u + 44 + 18);
    TimInfo info;
    // The length counts whole words, so the 18-byte image block adds 4 rather than 4.5: 17 words
    // cover 68 of the 70 bytes.
    ASSERT_EQ(get_tim_addr(data.data(), data.size(), &info), 2 + 11 + 4);
    EXPECT_EQ(info.imageRect->w, 3);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(info.imagePixels), data.data() + 8 + 44 + 12);
    SetTimCursor(data.data(), data.size());
    ASSERT_EQ(ReadNextTim(&info), &info);
    EXPECT_EQ(ReadNextTim(&info), nullptr) << "two bytes left are no TIM";
    EXPECT_EQ(get_tim_addr(data.data(), data.size() - 1, &info), -1) << "its last pixel cut off";
}

TEST_F(Tim, TraceLinesAtDebugLevelTwo)
{
    std::vector<uint8_t> data = make_tim(0, 0, 0, 0, 4, 1);
    // The old level is put back before the expectations run, so a failing one cannot leave tracing
    // on for later cases.
    int previous = SetGraphDebug(2);
    testing::internal::CaptureStderr();
    TimInfo info;
    get_tim_addr(data.data(), data.size(), &info);
    std::string err = testing::internal::GetCapturedStderr();
    SetGraphDebug(previous);
    EXPECT_NE(err.find("id  =00000010"), std::string::npos) << err;
    EXPECT_NE(err.find("mode=00000008"), std::string::npos);
    EXPECT_NE(err.find("timaddr="), std::string::npos);
    EXPECT_NE(err.find("sdklib\\src\\libgpu\\tmd"), std::string::npos);
}
