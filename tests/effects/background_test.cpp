// Stage backgrounds, the full picture and the logos loaded from the synthetic
// set into video memory held in a plain array: which file each request shows,
// its sprites in both buffers, the versus change, and reads that fail.
#include "game/cabinet/rom_files.h"
#include "game/play/play_seams.h"
#include "game/stage/background.h"
#include "port/board_memory.h"
#include "tests/fixtures/romset.h"
#include "tests/present/ot_walk.h"
#include "tests/present/present_fixture.h"

#include <cstring>

// A TIM of the set: its image and colour table as they go to video memory.
struct TimBlocks {
    // Position and size as the file states them for the image block. The width counts 16-bit words
    // of video memory, not texels.
    int x, y, w, h;
    std::vector<uint16_t> image, clut;
};

// Reads the file as an 8-byte header, a colour block and an image block, in that order. The first
// block is taken for the colour table unconditionally, so only a picture that has one can be
// named.
static TimBlocks set_tim(const std::string &name)
{
    for (const RomSetFile &f : RomSetFiles()) {
        if (f.name != name) continue;
        TimBlocks t{};
        const uint8_t *d = f.data.data();
        size_t at = 8;
        auto block = [&](std::vector<uint16_t> &out, bool place) {
            uint32_t length;
            uint16_t r[4];
            memcpy(&length, d + at, 4);
            memcpy(r, d + at + 4, 8);
            if (place) t.x = r[0], t.y = r[1], t.w = r[2], t.h = r[3];
            out.resize(size_t(r[2]) * r[3]);
            memcpy(out.data(), d + at + 12, out.size() * 2);
            // The stored length counts the block's own 12 header bytes as well as its pixels, so
            // adding it lands on the next block.
            at += length;
        };
        block(t.clut, false);
        block(t.image, true);
        return t;
    }
    ADD_FAILURE() << name << " is not in the set";
    return {};
}

// The words run row by row, w to a row, so the word for (i, j) is at j * w + i.
static bool vram_holds(int x, int y, int w, int h, const std::vector<uint16_t> &words)
{
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            if (Vram.pixels[y + j][x + i] != words[size_t(j) * w + i]) return false;
    return true;
}

// The search stops at the first empty name or at the end of the directory area. The pointer leads
// into the live directory, so a test can rename or redirect a file through it.
static RomDirectoryEntry *directory_entry(const char *name)
{
    RomDirectoryEntry *e = reinterpret_cast<RomDirectoryEntry *>(RomDirectory);
    for (size_t i = 0; i < ROM_DIRECTORY_SIZE / sizeof *e && e[i].name[0]; i++)
        if (!strcmp(e[i].name, name)) return &e[i];
    return nullptr;
}

class BackgroundTest : public PresentTest {
  protected:
    void SetUp() override
    {
        PresentTest::SetUp();
        // The three images are static so that the pointers installed below stay good after SetUp
        // returns. The directory is copied anew for each test, because some tests alter its
        // entries.
        static std::vector<uint8_t> fixed = RomSetMemberBytes("qox-05m.3h", ROM_BANK_SIZE);
        static std::vector<uint8_t> banked = RomSetMemberBytes("qox-06m.4h", ROM_BANK_SIZE);
        static std::vector<uint8_t> area = RomSetMemberBytes("qoxj_04.2h", ROM_AREA_SIZE);
        PortRomInstall(fixed.data(), banked.data(), 1, area.data(), area.size());
        copy_rom_directory();
        reset_play_seams();
        memset(&Background, 0, sizeof Background);
        memset(&Logos, 0, sizeof Logos);
    }
    // Compares at the fixed places, image at 320,256 and colours in row 482, rather than at the
    // position the file gives.
    static bool picture_is(const char *name)
    {
        TimBlocks t = set_tim(name);
        return vram_holds(320, 256, t.w, t.h, t.image) && vram_holds(0, 482, 256, 1, t.clut);
    }
    // The low byte is the red part. It stands for the whole colour because the sprites are tinted
    // with equal red, green and blue.
    static int grey(int buffer, int part)
    {
        return Background.sprite[buffer][part].code & 0xFF;
    }
};

TEST_F(BackgroundTest, EachRequestShowsItsPictureAtItsGrey)
{
    struct Case {
        int n;
        const char *name;
        int index, grey;
    };
    // Negative requests give picture 0 and numbers past 9 give picture 9. Adding 0x100 darkens the
    // tint from 128 to 96: 0x1FF has the low byte 255, so it shows picture 9 at 96. The bit is
    // also set in -1, which still gets 128.
    const Case cases[] = {{-1, "TIM/TBG00.TIM", 0, 128}, {0, "TIM/TBG00.TIM", 0, 128},
                          {12, "TIM/TBG09.TIM", 9, 128}, {0x103, "TIM/TBG03.TIM", 3, 96},
                          {5, "TIM/TBG05.TIM", 5, 128},  {0x1FF, "TIM/TBG09.TIM", 9, 96}};
    for (const Case &c : cases) {
        // A value no request yields, so a call that left the index alone would be noticed even
        // when two cases in a row expect 0.
        StageBackgroundIndex = 77;
        EXPECT_EQ(load_stage_background(c.n), 1);
        EXPECT_TRUE(picture_is(c.name)) << c.n;
        EXPECT_EQ(StageBackgroundIndex, c.index) << c.n;
        for (int b = 0; b < 2; b++)
            for (int part = 0; part < 2; part++) EXPECT_EQ(grey(b, part), c.grey) << c.n;
    }
}

TEST_F(BackgroundTest, BothBuffersLinkTheNewPictureBehindTheFields)
{
    load_stage_background(2);
    for (int b = 0; b < 2; b++) {
        draw_stage_background();
        std::vector<LinkedPacket> linked = walk_ot(current_display_buffer);
        ASSERT_EQ(linked.size(), 4u);
        // Two sprites make up the 320 pixels: a strip 64 wide at x 256, then the 256 wide part at
        // x 0. Texture pages are 64 words apart, so pages 7 and 5 begin at 448 and 320. The 128
        // words between them hold 256 texels of 8 bits.
        const uint32_t modes[2] = {0xE10004B7, 0xE10004B5};
        const uint32_t places[2] = {screen_xy(256, 0), screen_xy(0, 0)};
        const uint32_t sizes[2] = {64u | 240u << 16, 256u | 240u << 16};
        for (int part = 0; part < 2; part++) {
            const LinkedPacket &mode = linked[2 * part], &sprite = linked[2 * part + 1];
            EXPECT_EQ(mode.entry, 128);
            EXPECT_EQ(mode.words()[0], modes[part]);
            EXPECT_EQ(sprite.code(), 0x64);
            EXPECT_EQ(sprite.words()[0] & 0xFFFFFF, 0x808080u);
            EXPECT_EQ(sprite.words()[1], places[part]);
            // The upper half, 0x7880, is 482 * 64, which selects the colour table in row 482. The
            // texel offset is 0,0 for both parts.
            EXPECT_EQ(sprite.words()[2], 0x78800000u);
            EXPECT_EQ(sprite.words()[3], sizes[part]);
        }
        next_frame();
    }
}

TEST_F(BackgroundTest, APictureThatCannotBeReadUploadsAndDrawsNothing)
{
    load_stage_background(1);
    RomDirectoryEntry *missing = directory_entry("TIM/TBG05.TIM");
    RomDirectoryEntry *junk = directory_entry("TIM/TBG06.TIM");
    const RomDirectoryEntry *recording = directory_entry("PLYD00.HEX");
    ASSERT_TRUE(missing && junk && recording);
    // Two ways to fail: the first file can no longer be found by name, while the second is found
    // but its entry leads to the bytes of a recording.
    missing->name[0] = 'X';
    junk->address = recording->address;
    junk->size = recording->size;
    for (int n : {5, 6}) {
        // Marks a column inside the picture's area, so an upload that went ahead in spite of the
        // failed read would overwrite it.
        for (int y = 256; y < 496; y++) Vram.pixels[y][400] = 0x1234;
        load_stage_background(n);
        EXPECT_EQ(Vram.pixels[300][400], 0x1234) << n;
        // The index follows the request even though the read failed.
        EXPECT_EQ(StageBackgroundIndex, n);
        draw_stage_background();
        EXPECT_TRUE(walk_ot(current_display_buffer).empty()) << n;
    }
    // A failed read must not stick: the next good picture links its four packets again.
    load_stage_background(2);
    draw_stage_background();
    EXPECT_EQ(walk_ot(current_display_buffer).size(), 4u);
}

TEST_F(BackgroundTest, AVersusMatchFlashesWhiteGoesBlackAndComesBackOnTheFirstPicture)
{
    load_stage_background(4);
    *PlayWords.game_flags = 0x8;
    // Per frame: buffer 0's grey, buffer 1's grey, the state after the step.
    struct Step {
        int grey0, grey1, state;
    };
    // Each step changes only the buffer being built. A buffer rises by 16 from 128 and stops at
    // 255, falls by 32 to 0, then rises by 32 back to 128. State 3 comes when the first buffer is
    // back at 128 and state 4 when the second is.
    const Step want[] = {
        {144, 128, 0}, {144, 144, 0}, {160, 144, 0}, {160, 160, 0}, {176, 160, 0}, {176, 176, 0}, {192, 176, 0},
        {192, 192, 0}, {208, 192, 0}, {208, 208, 0}, {224, 208, 0}, {224, 224, 0}, {240, 224, 0}, {240, 240, 0},
        {255, 240, 1}, {255, 208, 1}, {223, 208, 1}, {223, 176, 1}, {191, 176, 1}, {191, 144, 1}, {159, 144, 1},
        {159, 112, 1}, {127, 112, 1}, {127, 80, 1},  {95, 80, 1},   {95, 48, 1},   {63, 48, 1},   {63, 16, 1},
        {31, 16, 1},   {0, 0, 2},     {32, 0, 2},    {32, 32, 2},   {64, 32, 2},   {64, 64, 2},   {96, 64, 2},
        {96, 96, 2},   {128, 96, 3},  {128, 128, 4}, {128, 128, 4},
    };
    for (size_t f = 0; f < sizeof want / sizeof *want; f++) {
        EXPECT_EQ(update_background_fade(), 1);
        EXPECT_EQ(grey(0, 1), want[f].grey0) << "frame " << f;
        EXPECT_EQ(grey(1, 1), want[f].grey1) << "frame " << f;
        EXPECT_EQ(grey(current_display_index, 0), grey(current_display_index, 1)) << "frame " << f;
        EXPECT_EQ(Background.state, want[f].state) << "frame " << f;
        // Frame 28 is the last one with the old picture. In frame 29 both buffers go to 0 together
        // and the new picture is in place, so the exchange happens in the dark.
        if (f == 28) {
            EXPECT_TRUE(picture_is("TIM/TBG04.TIM"));
        }
        if (f == 29) {
            EXPECT_TRUE(picture_is("TIM/TBG00.TIM"));
        }
        next_frame();
    }
    EXPECT_EQ(StageBackgroundIndex, 0);
    *PlayWords.game_flags = 0;
    // Without the flag the step returns 0 and clears running. Setting the flag again therefore
    // starts a new change from state 0, with the first step from 128 to 144.
    EXPECT_EQ(update_background_fade(), 0);
    EXPECT_EQ(Background.running, 0);
    *PlayWords.game_flags = 0x8;
    update_background_fade();
    EXPECT_EQ(Background.state, 0);
    EXPECT_EQ(grey(current_display_index, 1), 144);
}

TEST_F(BackgroundTest, TheLogosAndTheFullPictureComeFromTheirFiles)
{
    load_logos();
    TimBlocks logos = set_tim("TIM/LOGOS.TIM");
    EXPECT_TRUE(vram_holds(704, 256, logos.w, logos.h, logos.image));
    EXPECT_TRUE(vram_holds(0, 484, 256, 1, logos.clut));
    draw_logo(1);
    std::vector<LinkedPacket> linked = walk_ot(current_display_buffer);
    ASSERT_EQ(linked.size(), 2u);
    EXPECT_EQ(linked[0].words()[0], 0xE10004BBu);
    EXPECT_EQ(linked[1].words()[1], screen_xy(32, 100));
    // The upper half, 0x7900, is 484 * 64, the row of the logos' own colours. Logo 1 starts at
    // texel row 64.
    EXPECT_EQ(linked[1].words()[2], 0x79004000u);
    EXPECT_EQ(linked[1].words()[3], 256u | 40u << 16);
    show_full_picture();
    // The full picture goes to the same place in video memory as a stage background and so
    // replaces it.
    EXPECT_TRUE(picture_is("TIM/Q.TIM"));
    next_frame();
    draw_background_picture();
    EXPECT_EQ(walk_ot(current_display_buffer).size(), 4u);
}

TEST_F(BackgroundTest, AMissingLogoFileDrawsNoLogo)
{
    directory_entry("TIM/LOGOS.TIM")->name[0] = 'X';
    load_logos();
    draw_logo(0);
    EXPECT_TRUE(walk_ot(current_display_buffer).empty());
}

TEST_F(BackgroundTest, APreparedChangeNamesTheOtherSlot)
{
    load_stage_background(1);
    prepare_background_change(7, 14);
    // The value is kept as given, while the number behind the name is limited: 14 becomes picture
    // 9, and -3 below becomes picture 0.
    EXPECT_EQ(PreparedBackground.value, 7);
    EXPECT_EQ(PreparedBackground.slot, 1);
    EXPECT_STREQ(PreparedBackground.name, "TIM/TBG09.TIM");
    EXPECT_STREQ(background_name(-3), "TIM/TBG00.TIM");
}
