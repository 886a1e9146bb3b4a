// The routines of the items that nothing in the game calls: the debug text of both
// players' grades on the text printer, the clearing of a player's held and running item,
// and the rotation loaded from three angles.
#include "game/play/player.h"
#include "game/versus/item_handlers.h"
#include "game/versus/items.h"
#include "port/kanji.h"
#include "port/kanji_pools.h"
#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgte/gte.h"
#include "sdklib/kanji_glyph.h"
#include "tests/fixtures/romset_parts.h"
#include "tests/sdklib/vram_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Drives the debug text from stream to pixels: the fixture connects the graphics library to a
// software VRAM, resets the printer's shared Kanji state and sets a font, then the tests open the
// stream, print the grades held in PlayerRecords and check cached glyphs, their places and the
// upload. The last two tests need no fixture; one clears part of a local player record, the other
// loads a rotation into the geometry engine and reads it back. UNTOUCHED is the fill that tells
// pixels nobody has written from uploaded ones.
constexpr uint16_t UNTOUCHED = 0xAAAA;

class DebugText : public testing::Test {
  protected:
    void SetUp() override
    {
        static const GpuKernelHooks hooks = {ResetInterrupts, SetDmaChannelCallback, GetVideoStandard};
        Quon_GpuSetKernelHooks(&hooks);
        InstallVramRenderer();
        ResetGraph(0);
        for (auto &row : Vram.pixels) std::fill(std::begin(row), std::end(row), UNTOUCHED);
        // Loading a zeroed state drops whatever stream an earlier test left open, so stream
        // numbers start from 0 in each test.
        std::vector<uint8_t> empty(KANJI_STATE_SIZE);
        ASSERT_EQ(PortKanjiStateLoad(empty.data()), 0);
        PortKanjiSetFont(bios.data());
    }
    void TearDown() override
    {
        // The font bytes belong to this fixture's vector, so the printer lets go of them before
        // they are freed. The drawing queue is drained while the renderer is still installed.
        SetKanjiFontBase(nullptr);
        DrawSync(0);
        Quon_GpuSetRenderer(nullptr);
        Quon_GpuSetKernelHooks(nullptr);
    }
    std::vector<uint8_t> bios = romset_bios();
};

TEST_F(DebugText, TheStreamIsTheOnlyOneOpen)
{
    open_debug_text(); // twice: the first stream is closed again
    open_debug_text();
    // Had the first stream stayed open, the count would be 2.
    EXPECT_EQ(Kanji.open, 1);
    EXPECT_EQ(DebugTextStream, 0u);
    EXPECT_EQ(DebugTextStreamShown, 0u);
    const KanjiStream &s = Kanji.streams[0];
    EXPECT_EQ(s.x, 120);
    EXPECT_EQ(s.y, 156);
    EXPECT_EQ(s.w, 96);
    EXPECT_EQ(s.h, 64);
    EXPECT_EQ(s.textureX, 960);
    EXPECT_EQ(s.textureY, 256);
    EXPECT_EQ(s.capacity, 64);
    EXPECT_EQ(s.withBackground, 0);
}

// Full-width forms of the grade names' digits and capitals.
static uint32_t full_width(char c)
{
    // The sum lands on the Shift-JIS full-width forms: '9' is 0x39 and gives 0x8258, 'S' is 0x53
    // and gives 0x8272. Lower-case letters sit one code further on, so it holds for digits and
    // capitals only.
    return uint32_t(uint8_t(c)) + 0x821F;
}

TEST_F(DebugText, BothGradesArePrintedByName)
{
    struct Case {
        uint16_t grade1, grade2;
        const char *text;
    } cases[] = {
        {0, 9, "9 S1"},
        {16, 18, "S8 VT"},
        {17, 17, "S9 S9"},
        {19, 200, "VT VT"}, // past the top grade both show the top grade
    };
    for (const Case &c : cases) {
        open_debug_text();
        PlayerRecords[0].grade = c.grade1;
        PlayerRecords[1].grade = c.grade2;
        print_grades_debug();
        std::string text = c.text;
        std::vector<uint32_t> codes;
        std::string places, want_places;
        for (size_t i = 0; i < text.size(); i++)
            if (text[i] != ' ') {
                codes.push_back(full_width(text[i]));
                // Characters advance by 16 pixels from x 120. In "9 S1" the space uses up its cell
                // but makes no glyph, so the three glyphs stand at 120, 152 and 168.
                want_places += "(" + std::to_string(120 + 16 * i) + ",156)";
            }
        // A wrong count ends the test here, because the loop below indexes the cache and the
        // places by it.
        ASSERT_EQ(Kanji.glyphs, int(codes.size())) << c.text;
        for (size_t g = 0; g < codes.size(); g++) {
            const uint8_t *glyph = reinterpret_cast<const uint8_t *>(KanjiGlyphAddress(codes[g]));
            EXPECT_EQ(std::memcmp(Kanji.cache[g], glyph, KANJI_GLYPH_BYTES), 0) << c.text << " glyph " << g;
            places += "(" + std::to_string(Kanji.places[g].x) + "," + std::to_string(Kanji.places[g].y) + ")";
        }
        EXPECT_EQ(places, want_places) << c.text;
        EXPECT_EQ(Kanji.streams[0].length, 0) << "flushed";
        DrawSync(0);
        EXPECT_NE(Vram.pixels[256][960], UNTOUCHED) << "the glyphs are uploaded at (960, 256)";
    }
}

TEST(ClearItemState, TheHeldItemTheRunningItemAndTheTwoRowClearsGo)
{
    // The fields that must survive get non-zero values too, so a clear that reaches too far would
    // show.
    PlayerRecord p = {};
    uint8_t name_entry[52] = {};
    p.held_item_id = 7;
    p.clears_2 = 11;
    p.busy_item = 16;
    p.items_available = 0x12345;
    p.item_picks = 4;
    p.name_entry = name_entry;
    p.clears_3 = 5;
    p.all_clears = 2;
    clear_item_state(&p);
    EXPECT_EQ(p.held_item_id, 0);
    EXPECT_EQ(p.clears_2, 0u);
    EXPECT_EQ(p.busy_item, 0);
    EXPECT_EQ(p.items_available, 0x12345u);
    EXPECT_EQ(p.item_picks, 4u);
    EXPECT_EQ(p.name_entry, name_entry);
    EXPECT_EQ(p.clears_3, 5u);
    EXPECT_EQ(p.all_clears, 2);
}

// Quarter turns worked by hand with Rx(a) = (1 0 0 / 0 c -s / 0 s c), Ry(a) = (c 0 s / 0 1 0
// / -s 0 c) and Rz(a) = (c -s 0 / s c 0 / 0 0 1), in units of 4096.
TEST(RotationFromAngles, TheProductRxRyRzBecomesTheEnginesRotation)
{
    // A full circle is 4096, so 1024 is a quarter turn, and -1024 and 3072 are the same turn.
    struct Case {
        int16_t ax, ay, az;
        int16_t m[3][3];
    } cases[] = {
        {0, 0, 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {1024, 0, 0, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
        {0, 0, 1024, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
        {2048, 0, 0, {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}},
        {1024, 1024, 0, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
        // Rz . Ry . Rx would give (0 0 1 / 0 1 0 / -1 0 0) here.
        {1024, 1024, 1024, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}}},
        {-1024, 0, 3072, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
    };
    InitGeometry();
    // The translation is loaded first to prove that setting the rotation leaves it alone.
    SetTranslation(5, -6, 7);
    for (const Case &c : cases) {
        set_rotation_from_angles(c.ax, c.ay, c.az);
        TransformMatrix got;
        ReadRotationMatrix(&got);
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(got.m[r][k], c.m[r][k] * 4096)
                    << c.ax << "," << c.ay << "," << c.az << " [" << r << "][" << k << "]";
        LongVector t;
        ReadTranslation(&t);
        EXPECT_EQ(t.x, 5);
        EXPECT_EQ(t.y, -6);
        EXPECT_EQ(t.z, 7);
    }
}
