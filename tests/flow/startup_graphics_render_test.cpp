// The start-up images read back from video memory through the real renderer: each
// at the place the list gives, its palette at the list's colour-table word, the
// block palette row copied below itself; and the upload of TIMs held in memory,
// including those whose headers do not fit what was loaded.
#include "game/flow/startup_graphics.h"
#include "game/main/ram_layout.h"
#include "quon/libgpu/libgpu.h"
#include "sdklib/tim.h"
#include "tests/fixtures/romset.h"
#include "tests/fixtures/romset_tim.h"
#include "tests/flow/flow_fixture.h"
#include "tests/present/render_fixture.h"

#include <cstring>

// Gives a copy of the file's bytes, or an empty vector when the set has no file of that name.
static std::vector<uint8_t> rom_file(const std::string &name)
{
    for (const RomSetFile &f : RomSetFiles())
        if (f.name == name) return f.data;
    return {};
}

// Copies bytes, so the source need not be aligned for 16-bit access.
static std::vector<uint16_t> words_of(const void *p, size_t count)
{
    std::vector<uint16_t> out(count);
    memcpy(out.data(), p, count * 2);
    return out;
}

static std::vector<uint16_t> row_of(int x, int y, int w)
{
    return read_vram(x, y, w, 1);
}

class StartupGraphics : public PresentRenderTest {
  protected:
    // The ROM set is installed after the base set-up and before any test body, since
    // load_startup_graphics takes its files from it.
    void SetUp() override
    {
        PresentRenderTest::SetUp();
        install_synthetic_rom_set();
    }
};

TEST_F(StartupGraphics, ImagesLandAtTheListsPlacesAndTheBlockRowIsCopiedFiveTimes)
{
    load_startup_graphics();
    // The list ends at the row whose name is empty.
    for (const StartupImage *row = StartupImageList; row->name[0]; row++) {
        // The file is kept in a local because the pointers in tim refer to its bytes and are used
        // until the end of the loop body.
        std::vector<uint8_t> file = rom_file(row->name);
        TimInfo tim;
        ASSERT_GE(get_tim_addr(file.data(), file.size(), &tim), 0) << row->name;
        const RECT &image = *tim.imageRect, &clut = *tim.clutRect;
        EXPECT_EQ(read_vram(row->x, row->y, image.w, image.h), words_of(tim.imagePixels, size_t(image.w) * image.h))
            << row->name;
        // A palette word holds x / 16 in its low six bits and y above them, so 0x7810 means x 0x10
        // * 16 = 256 and y 480.
        EXPECT_EQ(row_of((row->clut & 0x3F) * 16, row->clut >> 6, clut.w), words_of(tim.clutPixels, size_t(clut.w)))
            << row->name;
    }
    std::vector<uint16_t> blocks = row_of(0, 504, 176);
    // If row 504 were blank, the copies below would match it without anything having been copied.
    EXPECT_NE(blocks, std::vector<uint16_t>(176, 0)) << "the block palettes are there to copy";
    for (int y = 505; y <= 509; y++) EXPECT_EQ(row_of(0, y, 176), blocks) << y;
    // The copy must stop on both sides: entries from 176 on stay zero, and so does row 510 below
    // the fifth copy.
    EXPECT_EQ(row_of(176, 505, 16), std::vector<uint16_t>(16, 0)) << "only 176 entries are copied";
    EXPECT_EQ(row_of(0, 510, 176), std::vector<uint16_t>(176, 0));
}

// The second install replaces the set from SetUp with one lacking the files. A pattern is put into
// row 504 by hand, as no image supplies it now, and must still reach rows 505 to 509.
TEST_F(StartupGraphics, MissingFilesAreSkippedAndTheRowIsStillCopied)
{
    install_synthetic_rom_set(false);
    std::vector<uint16_t> pattern(176);
    // Neighbouring entries differ by 37, so a copy shifted by even one entry would not match.
    for (int i = 0; i < 176; i++) pattern[i] = uint16_t(0x1234 + 37 * i);
    RECT r = {0, 504, 176, 1};
    LoadImage(&r, pattern.data());
    load_startup_graphics();
    for (int y = 505; y <= 509; y++) EXPECT_EQ(row_of(0, y, 176), pattern) << y;
    EXPECT_EQ(read_vram(320, 0, 32, 48), std::vector<uint16_t>(32 * 48, 0)) << "no block texture";
}

// A TIM of our own with a colour table at (0, 500) and its image at (0, 0): the
// upload must use the caller's places, not these.
static std::vector<uint8_t> own_tim(int mode, int width, int height, int clut_w)
{
    // A palette width of 0 also makes its height 0, which gives a TIM without a colour table.
    RomSetPicture p = romset_picture({mode, width, height, 0, 0, 0, 500, clut_w, clut_w ? 1 : 0});
    for (size_t i = 0; i < p.pixels.size(); i++)
        p.pixels[i] = uint16_t(mode == TIM_16BIT ? 0x0421 * (i % 31) : i % 13 + 1);
    for (size_t i = 0; i < p.clut.size(); i++) p.clut[i] = uint16_t(0x0400 + 3 * i);
    return romset_tim(p);
}

// Video memory is counted in 16-bit units: 128 pixels of 8 bits take 64 units, 16 pixels of 4 bits
// take 4, and 8 pixels of 16 bits take 8.
TEST_F(StartupGraphics, TimsInMemoryGoToTheCallersPlaces)
{
    struct Case {
        const char *name;
        int mode, width, height, clut_w;
        int units;   // the image's width in video memory
        int colours; // palette entries uploaded
    } cases[] = {
        {"8-bit, 64 units wide", TIM_8BIT, 128, 4, 256, 64, 256},
        {"4-bit", TIM_4BIT, 16, 2, 16, 4, 16},
        {"16-bit with a colour table: pixels only", TIM_16BIT, 8, 2, 16, 8, 0},
    };
    const int x = 640, y = 300, clut_x = 256, clut_y = 480;
    // Packs the palette's place: 480 << 6 | 256 / 16 gives 0x7810, the literal used in the tests
    // below.
    const uint16_t clut = uint16_t(clut_y << 6 | clut_x / 16);
    for (const Case &c : cases) {
        // The checks for zeros need blank video memory in each case; the 256 palette entries of
        // the first case would otherwise show behind the 16 of the second.
        init_display(320, 240, 800);
        std::vector<uint8_t> file = own_tim(c.mode, c.width, c.height, c.clut_w);
        TimInfo tim;
        ASSERT_GE(get_tim_addr(file.data(), file.size(), &tim), 0);
        EXPECT_NE(upload_tim_record(file.data(), uint32_t(file.size()), x, y, clut), 0) << c.name;
        EXPECT_EQ(read_vram(x, y, c.units, c.height), words_of(tim.imagePixels, size_t(c.units) * c.height)) << c.name;
        std::vector<uint16_t> palette = row_of(clut_x, clut_y, 256);
        // The whole row of 256 is compared, so entries past the palette's end must be zero; for
        // the 16-bit case that is all of them.
        std::vector<uint16_t> expected(256, 0);
        if (c.colours) memcpy(expected.data(), tim.clutPixels, size_t(c.colours) * 2);
        EXPECT_EQ(palette, expected) << c.name;
        EXPECT_EQ(read_vram(0, 0, c.units, c.height), std::vector<uint16_t>(size_t(c.units) * c.height, 0))
            << c.name << ": not at the TIM's own place";
        EXPECT_EQ(row_of(0, 500, 16), std::vector<uint16_t>(16, 0)) << c.name;
    }
}

TEST_F(StartupGraphics, TheColourBlocksLengthSetsThePalettesWidth)
{
    std::vector<uint8_t> file = own_tim(TIM_4BIT, 16, 2, 32);
    uint16_t half = 16;
    // Offset 16 is the width in the palette's rectangle: eight bytes of file header, four of block
    // length, then x and y. The length is left alone, so all 32 entries must still arrive and
    // entry 32 must be untouched.
    memcpy(&file[16], &half, 2); // the rectangle says 16 colours; the block holds 32
    EXPECT_NE(upload_tim_record(file.data(), uint32_t(file.size()), 640, 300, 0x7810), 0);
    std::vector<uint16_t> palette = row_of(256, 480, 40);
    for (int i = 0; i < 32; i++) EXPECT_EQ(palette[i], 0x0400 + 3 * i) << i;
    EXPECT_EQ(palette[32], 0);
}

// Each refusal must return 0 and leave both target areas blank, so a file with a bad palette may
// not get its pixels uploaded first. The 1040-entry palette exceeds the 1024 units of a video
// memory row.
TEST_F(StartupGraphics, TimsThatDoNotFitWhatWasLoadedUploadNothing)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        uint32_t size;
    } cases[] = {
        {"no colour table", own_tim(TIM_16BIT, 8, 2, 0), 0},
        {"cut short", own_tim(TIM_8BIT, 128, 4, 256), 4},
        {"a palette wider than video memory", own_tim(TIM_4BIT, 16, 2, 1040), 0},
        {"no TIM at all", std::vector<uint8_t>(64, 0x5A), 0},
    };
    for (Case &c : cases) {
        init_display(320, 240, 800);
        // The size field counts the bytes held back from the call: the second case reports four
        // fewer than the file has, the others report the full length.
        uint32_t size = uint32_t(c.file.size()) - c.size;
        EXPECT_EQ(upload_tim_record(c.file.data(), size, 640, 300, 0x7810), 0) << c.name;
        EXPECT_EQ(read_vram(640, 300, 64, 4), std::vector<uint16_t>(256, 0)) << c.name;
        EXPECT_EQ(row_of(256, 480, 256), std::vector<uint16_t>(256, 0)) << c.name;
    }
}
