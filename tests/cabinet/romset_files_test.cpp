// Every file the game reads loads from the synthetic set through the game's own file
// layer, in the format, pixel mode, size and place its loader expects.
#include "game/cabinet/rom_files.h"
#include "game/main/ram_layout.h"
#include "port/board_memory.h"
#include "sdklib/tim.h"
#include "tests/fixtures/romset.h"

#include <gtest/gtest.h>

#include <vector>

// Loads files of the synthetic ROM set by name and checks that they have the shape the game's
// loaders count on. The suite installs the ROMs and the directory once; the vectors are static
// because the board is handed bare pointers into them, which must last through all the tests.
// Pictures go into the load buffer one over the other and are checked through the rectangles
// get_tim_addr finds. Demonstration inputs and maps are loaded with an explicit room instead.
struct SetFiles : testing::Test {
    static void SetUpTestSuite()
    {
        static std::vector<uint8_t> fixed = RomSetMemberBytes("qox-05m.3h", ROM_BANK_SIZE);
        static std::vector<uint8_t> banked = RomSetMemberBytes("qox-06m.4h", ROM_BANK_SIZE);
        static std::vector<uint8_t> area = RomSetMemberBytes("qoxj_04.2h", ROM_AREA_SIZE);
        PortRomInstall(fixed.data(), banked.data(), 1, area.data(), area.size());
        copy_rom_directory();
    }
};

// Width counts pixels, but the positions and clut_w count 16-bit units of video memory, so the two
// cannot be added directly.
struct Expected {
    const char *name;
    int mode;                   // 0 4-bit, 1 8-bit, 2 16-bit
    int width, height;          // pixels
    int x, y;                   // where the image says it goes
    int clut_x, clut_y, clut_w; // clut_w 0: none needed
};

// Places and modes as the loaders read them; the backgrounds also must fit the load room.
static const Expected k_tims[] = {
    {"TIM/BLOK.TIM", 0, 128, 48, 320, 0, 16, 504, 160},
    {"TIM/SNOW.TIM", 0, 20, 20, 320, 100, 320, 128, 16},
    {"TIM/SPIRAL.TIM", 0, 44, 44, 320, 130, 320, 174, 16},
    {"TIM/COL.TIM", 2, 64, 9, 192, 487, 0, 0, 0},
    {"TIM/TBG00.TIM", 1, 320, 240, 320, 256, 0, 482, 256},
    {"TIM/TBG05.TIM", 1, 320, 240, 320, 256, 0, 482, 256},
    {"TIM/TBG09.TIM", 1, 320, 240, 320, 256, 0, 482, 256},
    {"TIM/Q.TIM", 1, 320, 240, 320, 256, 0, 482, 256},
    {"TIM/FBI.TIM", 1, 320, 240, 320, 256, 0, 482, 256},
    {"TIM/T_ROGO5.TIM", 1, 320, 240, 320, 256, 320, 496, 256},
    {"TIM/T_ROGO6.TIM", 1, 320, 240, 832, 256, 832, 496, 192},
    {"TIM/T_ROGO8.TIM", 1, 320, 240, 832, 256, 832, 496, 192},
    {"TIM/LOGOS.TIM", 1, 256, 104, 704, 256, 0, 484, 256},
    {"TIM/SOUSA.TIM", 1, 256, 160, 512, 256, 320, 497, 256},
    {"TIM/STAFF.TIM", 0, 256, 112, 576, 0, 576, 128, 16},
    {"TIM/T_FONT1.TIM", 0, 256, 256, 384, 0, 0, 487, 16},
    {"TIM/T_FONT2.TIM", 0, 256, 256, 448, 0, 64, 487, 16},
    {"TIM/T_FONT3.TIM", 0, 256, 256, 512, 0, 128, 487, 16},
};

TEST_F(SetFiles, PicturesAreTimsOfTheirModeSizeAndPlace)
{
    uint8_t *buffer = ConsoleRamImage + RAM_LOAD_BUFFER;
    for (const Expected &e : k_tims) {
        // A file larger than the buffer's room is refused, so a positive size also shows that the
        // picture fits.
        int32_t size = load_rom_file(buffer, e.name);
        ASSERT_GT(size, 0) << e.name;
        TimInfo info;
        ASSERT_GT(get_tim_addr(buffer, static_cast<uint64_t>(size), &info), 0) << e.name;
        EXPECT_EQ(static_cast<int>(info.flags & 7), e.mode) << e.name;
        // The rectangle's width is in 16-bit units, which hold four 4-bit or two 8-bit pixels.
        // TIM/BLOK.TIM is 32 units wide: 32 * 4 = 128 pixels.
        int per_unit = e.mode == 0 ? 4 : e.mode == 1 ? 2 : 1;
        EXPECT_EQ(info.imageRect->w * per_unit, e.width) << e.name;
        EXPECT_EQ(info.imageRect->h, e.height) << e.name;
        EXPECT_EQ(info.imageRect->x, e.x) << e.name;
        EXPECT_EQ(info.imageRect->y, e.y) << e.name;
        EXPECT_LE(info.imageRect->x + info.imageRect->w, 1024) << e.name;
        // Of the rows above only TIM/COL.TIM stops here: its 16-bit pixels are colours themselves
        // and need no table.
        if (!e.clut_w) continue;
        ASSERT_TRUE(info.flags & TIM_HAS_CLUT) << e.name;
        EXPECT_EQ(info.clutRect->x, e.clut_x) << e.name;
        EXPECT_EQ(info.clutRect->y, e.clut_y) << e.name;
        EXPECT_EQ(info.clutRect->w, e.clut_w) << e.name;
        // Video memory is 1024 units wide. TIM/T_ROGO6.TIM just fits with 832 + 192 = 1024; a
        // table of 256 colours there would not.
        EXPECT_LE(info.clutRect->x + info.clutRect->w, 1024) << e.name;
    }
}

TEST_F(SetFiles, DemonstrationFilesFitTheirBuffers)
{
    struct Case {
        const char *name;
        uint32_t at, room;
    } cases[] = {
        {"PLYDXXX.HEX", RAM_DEMO_INPUT, RAM_DEMO_END - RAM_DEMO_INPUT},
        {"PLYDXX.HEX", RAM_DEMO_INPUT, RAM_DEMO_END - RAM_DEMO_INPUT},
        {"PLYD00.HEX", RAM_DEMO_INPUT, 4096}, // a lesson clears 8 KB from the piece list on
        {"PLYD01.HEX", RAM_DEMO_INPUT, 4096},
        {"PLYD02.HEX", RAM_DEMO_INPUT, 4096},
        {"PLYD03.HEX", RAM_DEMO_INPUT, 4096},
    };
    for (const Case &c : cases) {
        int32_t size = load_rom_file_into(ConsoleRamImage + c.at, c.room, c.name);
        EXPECT_GT(size, 0) << c.name;
        // An even size means whole 16-bit units, with no single byte left over at the end.
        EXPECT_EQ(size % 2, 0) << c.name;
    }
    for (const char *name : {"MAPXX.DAT", "MAP00.DAT", "MAP01.DAT", "MAP02.DAT"}) {
        uint16_t field[22][12];
        // The room is exactly 22 * 12 * 2 = 528 bytes, so a longer file is refused and a shorter
        // one returns another size.
        ASSERT_EQ(load_rom_file_into(field, sizeof field, name), static_cast<int32_t>(sizeof field)) << name;
        for (int c = 0; c < 12; c++) EXPECT_EQ(field[0][c], 1) << name << " floor";
        // Row 0 was checked as the floor. The walls in columns 0 and 11 leave ten columns between
        // them.
        for (int r = 1; r < 22; r++) EXPECT_TRUE(field[r][0] == 1 && field[r][11] == 1) << name << " walls";
    }
}
