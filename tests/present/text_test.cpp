// Text placement, colours and the flush into the display buffer being built.
#include "game/cabinet/rom_files.h"
#include "game/present/fonts.h"
#include "game/present/text.h"
#include "tests/present/ot_walk.h"
#include "tests/present/present_fixture.h"
#include "tests/sdklib/tim_bytes.h"

#include <cstring>
#include <string>

class TextLayer : public PresentTest {
  protected:
    void SetUp() override
    {
        PresentTest::SetUp();
        init_text_layers();
    }
};

// x and y are on screen, u and v in the font page, and clut is the packed place of the colour row.
// code is 0x75 for menu and back text and 0x65 for big text, plus 2 when the glyph blends.
struct Glyph {
    int x, y, u, v;
    uint16_t clut;
    uint8_t code;
};

// What a linked or listed sprite shows.
static Glyph glyph_of(const uint8_t *packet)
{
    // The drawing words start 16 bytes into a record: the colour with the code in its top byte
    // (packet[19]), then x and y, then u, v and clut. A third word of 0x003E2008 gives u 8, v 32
    // and clut 0x3E. The int16_t casts keep negative positions negative.
    const uint32_t *w = reinterpret_cast<const uint32_t *>(packet + 16);
    return {int16_t(w[1]),           int16_t(w[1] >> 16),  int(w[2] & 0xFF),
            int((w[2] >> 8) & 0xFF), uint16_t(w[2] >> 16), packet[19]};
}

static std::vector<Glyph> listed(const Sprite8Record *list, int count)
{
    std::vector<Glyph> out;
    for (int i = 0; i < count; i++) out.push_back(glyph_of(reinterpret_cast<const uint8_t *>(&list[i])));
    return out;
}

// Big text has its own record type, so stepping through its list needs this overload; glyph_of
// reads both types alike.
static std::vector<Glyph> listed(const SpriteRecord *list, int count)
{
    std::vector<Glyph> out;
    for (int i = 0; i < count; i++) out.push_back(glyph_of(reinterpret_cast<const uint8_t *>(&list[i])));
    return out;
}

static void expect_glyphs(const std::vector<Glyph> &got, const std::vector<Glyph> &want)
{
    // Stops on a wrong count, as the loop below indexes got by want's size.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].x, want[i].x);
        EXPECT_EQ(got[i].y, want[i].y);
        EXPECT_EQ(got[i].u, want[i].u);
        EXPECT_EQ(got[i].v, want[i].v);
        EXPECT_EQ(got[i].clut, want[i].clut);
        EXPECT_EQ(got[i].code, want[i].code);
    }
}

enum { MENU, BIG, BACK };

struct Placement {
    int list;
    const char *text;
    int colour;
    std::vector<Glyph> glyphs;
};

// The pen starts at (10, 20). A space makes no glyph and advances 6 in menu text (10 + 8 + 6 =
// 24), 8 in back text (26) and 9 in big text (19). A newline returns to x 10 and goes down 8, or
// 12 for big text. Code 0xC8 shows the same cell as 0x48, at (64, 32), and 0x01 is drawn as a
// glyph.
TEST_F(TextLayer, GlyphsLandAtTheirPensPlaces)
{
    // Menu glyph c at (8 (c mod 16), 8 (c div 16)); big from (12 (c mod 16), 64 + 12 ((c - 32) div 16)).
    const Placement table[] = {
        {MENU, "A B", 0, {{10, 20, 8, 32, 0x3E, 0x75}, {24, 20, 16, 32, 0x3E, 0x75}}},
        {MENU, "AB\nC", 0, {{10, 20, 8, 32, 0x3E, 0x75}, {18, 20, 16, 32, 0x3E, 0x75}, {10, 28, 24, 32, 0x3E, 0x75}}},
        {MENU, "\xC8", 0, {{10, 20, 64, 32, 0x3E, 0x75}}},
        {MENU, "\x01", 0, {{10, 20, 8, 0, 0x3E, 0x75}}},
        {BIG, "A B", 0, {{10, 20, 12, 88, 0x3E, 0x65}, {28, 20, 24, 88, 0x3E, 0x65}}},
        {BIG, "A\nB", 0, {{10, 20, 12, 88, 0x3E, 0x65}, {10, 32, 24, 88, 0x3E, 0x65}}},
        {BIG, " ~", 0, {{19, 20, 168, 124, 0x3E, 0x65}}},
        {BACK, "A B", 0, {{10, 20, 8, 32, 0x3E, 0x75}, {26, 20, 16, 32, 0x3E, 0x75}}},
        {BACK, "A\nB", 0, {{10, 20, 8, 32, 0x3E, 0x75}, {10, 28, 16, 32, 0x3E, 0x75}}},
    };
    for (const Placement &p : table) {
        SCOPED_TRACE(p.text);
        // Empties the lists, so each case finds its glyphs from index 0.
        init_text_layers();
        if (p.list == MENU) draw_text(10, 20, p.text, p.colour);
        if (p.list == BIG) draw_big_text(10, 20, p.text, p.colour);
        if (p.list == BACK) draw_text_back(10, 20, p.text, p.colour);
        if (p.list == MENU) expect_glyphs(listed(Text.menu[0], Text.menu_count[0]), p.glyphs);
        if (p.list == BIG) expect_glyphs(listed(Text.big[0], Text.big_count[0]), p.glyphs);
        if (p.list == BACK) expect_glyphs(listed(Text.back[0], Text.back_count[0]), p.glyphs);
    }
}

struct Colour {
    int list;
    int colour;
    uint16_t clut;
    uint8_t code;
};

// A clut value is 64 times the row plus 0x3E, which is x 992 / 16. Bit 6 of the colour is ignored,
// so 0x42 picks row 2. Big text adds 16 before the palette lookup: 8 becomes entry 24, which is
// row 16, and 0x89 becomes entry 25, row 9, with blending.
TEST_F(TextLayer, ColoursPickPaletteEntriesAndBit7Blends)
{
    const Colour table[] = {
        {MENU, 0, 0x3E, 0x75},
        {MENU, 2, 0x3E + 2 * 64, 0x75},
        {MENU, 0x42, 0x3E + 2 * 64, 0x75},
        {MENU, 0x82, 0x3E + 2 * 64, 0x77},
        {MENU, 15, 0x3E + 15 * 64, 0x75},
        {MENU, 16, 0x3E, 0x75},
        {MENU, 24, 0x3E + 16 * 64, 0x75},
        {MENU, 25, 0x3E + 9 * 64, 0x75},
        {MENU, 31, 0x3E + 17 * 64, 0x75},
        {BIG, 8, 0x3E + 16 * 64, 0x65},
        {BIG, 15, 0x3E + 17 * 64, 0x65},
        {BIG, 0x89, 0x3E + 9 * 64, 0x67},
        {BACK, 0x83, 0x3E + 3 * 64, 0x77},
    };
    for (const Colour &c : table) {
        SCOPED_TRACE(c.colour);
        init_text_layers();
        if (c.list == MENU) draw_text(0, 0, "X", c.colour);
        if (c.list == BIG) draw_big_text(0, 0, "X", c.colour);
        if (c.list == BACK) draw_text_back(0, 0, "X", c.colour);
        const uint8_t *packet = c.list == MENU  ? reinterpret_cast<const uint8_t *>(&Text.menu[0][0])
                                : c.list == BIG ? reinterpret_cast<const uint8_t *>(&Text.big[0][0])
                                                : reinterpret_cast<const uint8_t *>(&Text.back[0][0]);
        EXPECT_EQ(glyph_of(packet).clut, c.clut);
        EXPECT_EQ(glyph_of(packet).code, c.code);
        // Raw texture: the colour bytes are never used, kept at 128.
        EXPECT_EQ(reinterpret_cast<const uint32_t *>(packet + 16)[0] & 0xFFFFFF, 0x808080u);
    }
}

TEST_F(TextLayer, AColourPastThePaletteDrawsNothing)
{
    // Without its blend bit 0xA0 is 32 again, one past the last palette entry. For big text 16 is
    // already too high, since 16 + 16 = 32.
    draw_text(0, 0, "AB", 32);
    draw_text(0, 0, "AB", 0xA0);
    draw_big_text(0, 0, "AB", 16);
    draw_big_text(0, 0, "AB", 31);
    EXPECT_EQ(Text.menu_count[0], 0);
    EXPECT_EQ(Text.big_count[0], 0);
}

TEST_F(TextLayer, AnEmptyStringChangesNothing)
{
    draw_text(5, 5, "", 0);
    draw_big_text(5, 5, "", 0);
    draw_text_back(5, 5, "", 0);
    EXPECT_EQ(Text.menu_count[0] + Text.big_count[0] + Text.back_count[0], 0);
}

TEST_F(TextLayer, GlyphsPastAListsRoomAreDropped)
{
    // This record comes directly after the last one of buffer 0's big list, so a glyph written too
    // far would change it.
    const SpriteRecord next_buffer_first = Text.big[1][0];
    std::string line(TEXT_BIG_ROOM + 5, 'Z');
    draw_big_text(0, 0, line.c_str(), 1);
    EXPECT_EQ(Text.big_count[0], TEXT_BIG_ROOM);
    EXPECT_EQ(memcmp(&Text.big[1][0], &next_buffer_first, sizeof next_buffer_first), 0);
    std::string many(TEXT_MENU_ROOM + 1, 'Q');
    draw_text(0, 0, many.c_str(), 1);
    draw_text(0, 0, "W", 1);
    EXPECT_EQ(Text.menu_count[0], TEXT_MENU_ROOM);
    // Q has u 8 and W would have 56, so this shows that the full list kept its earlier glyph.
    EXPECT_EQ(glyph_of(reinterpret_cast<uint8_t *>(&Text.menu[0][TEXT_MENU_ROOM - 1])).u, 8 * ('Q' % 16));
    std::string back(TEXT_BACK_ROOM * 2, 'R');
    draw_text_back(0, 0, back.c_str(), 1);
    EXPECT_EQ(Text.back_count[0], TEXT_BACK_ROOM);
    EXPECT_EQ(Text.menu_count[1] + Text.back_count[1] + Text.big_count[1], 0);
}

TEST_F(TextLayer, TheFlushLinksEachListBehindItsDrawMode)
{
    draw_text(0, 0, "AB", 0);
    draw_big_text(0, 0, "C", 0);
    draw_text_back(0, 0, "D", 0);
    // A packet is linked at the head of its entry, so the last one linked is drawn first. The
    // flush therefore has to link a list's glyphs before its draw mode, and menu text before big
    // text.
    flush_text();
    EXPECT_EQ(Text.menu_count[0] + Text.big_count[0] + Text.back_count[0], 0);
    std::vector<LinkedPacket> order = walk_ot(current_display_buffer);
    // Drawing order: the back list first, then big text under the menu text; the
    // first glyph written ends on top.
    const struct {
        int entry;
        const void *packet;
    } want[] = {
        {OT_BACK_TEXT, &Text.back_mode[0]}, {OT_BACK_TEXT, &Text.back[0][0]}, {OT_TEXT, &Text.big_mode[0]},
        {OT_TEXT, &Text.big[0][0]},         {OT_TEXT, &Text.menu_mode[0]},    {OT_TEXT, &Text.menu[0][1]},
        {OT_TEXT, &Text.menu[0][0]},
    };
    ASSERT_EQ(order.size(), std::size(want));
    for (size_t i = 0; i < order.size(); i++) {
        EXPECT_EQ(order[i].entry, want[i].entry) << i;
        EXPECT_EQ(order[i].packet, want[i].packet) << i;
    }
    EXPECT_EQ(order[0].code(), 0xE1);
    EXPECT_EQ(order[0].words()[0], 0xE100020Fu);
}

// The table points into the lists, so a buffer's records must stay untouched until it is drawn.
// Writing the next frame's text into the other buffer's lists keeps them whole.
TEST_F(TextLayer, EachBufferHasItsOwnListsAndTextLastsOneFrame)
{
    draw_text(0, 0, "A", 0);
    flush_text();
    next_frame();
    draw_text(0, 0, "BC", 0);
    EXPECT_EQ(Text.menu_count[1], 2);
    EXPECT_EQ(Text.menu_count[0], 0);
    flush_text();
    // Two draw-mode packets and the two glyphs.
    EXPECT_EQ(entry_packets(current_display_buffer, OT_TEXT).size(), 4u);
    next_frame();
    flush_text();
    // Buffer 0 again, with nothing written: its old A is gone, but the draw modes of menu and big
    // text are linked even for empty lists.
    std::vector<LinkedPacket> empty_frame = entry_packets(current_display_buffer, OT_TEXT);
    EXPECT_EQ(empty_frame.size(), 2u);
    for (const LinkedPacket &p : empty_frame) EXPECT_EQ(p.code(), 0xE1);
}

TEST_F(TextLayer, ThePaletteNamesTheEighteenRows)
{
    // Entries 16 to 31 repeat the first 16 except for 24 and 31, which reach rows 16 and 17.
    const int rows[TEXT_PALETTE_ENTRIES] = {0, 1, 2, 3, 4, 5, 6, 7, 8,  9, 10, 11, 12, 13, 14, 15,
                                            0, 1, 2, 3, 4, 5, 6, 7, 16, 9, 10, 11, 12, 13, 14, 17};
    for (int i = 0; i < TEXT_PALETTE_ENTRIES; i++) EXPECT_EQ(text_palette[i], rows[i] * 64 + 62) << i;
}

// A 4-bit TIM whose image says (700, 300) and colour table (16, 480).
static std::vector<uint8_t> small_tim()
{
    // Each block counts up from its last argument: colours 0x0400 to 0x040F, then pixels 0x0100 to
    // 0x010B in 3 rows of 4 halfwords.
    std::vector<uint8_t> tim;
    put32(tim, 0x10);
    put32(tim, 0x8);
    put_block(tim, 16, 480, 16, 1, 0x0400);
    put_block(tim, 700, 300, 4, 3, 0x0100);
    return tim;
}

TEST_F(TextLayer, AFontImageGoesToItsPlaceAndNothingElseIsSent)
{
    std::vector<uint8_t> tim = small_tim();
    ASSERT_EQ(upload_tim_at(tim.data(), uint32_t(tim.size()), &FontPlaces[1]), 0);
    // FontPlaces[1] overrides the image's own coordinates: pixels go to (448, 0) and colours to
    // (64, 487). The last pixel halfword is number 2 * 4 + 3 = 11.
    EXPECT_EQ(Vram.pixels[0][448], 0x0100);
    EXPECT_EQ(Vram.pixels[2][451], 0x0100 + 11);
    EXPECT_EQ(Vram.pixels[487][64], 0x0400);
    EXPECT_EQ(Vram.pixels[487][79], 0x040F);
    EXPECT_EQ(Vram.pixels[300][700], 0);
    EXPECT_EQ(Vram.pixels[480][16], 0);
}

TEST_F(TextLayer, DataThatIsNoWholeImageUploadsNothing)
{
    std::vector<uint8_t> tim = small_tim();
    std::vector<uint8_t> not_tim = tim;
    not_tim[0] = 0x11;
    std::vector<uint8_t> claims_more = small_tim();
    // The 8-byte header and the colour block of 12 + 32 bytes come first, so this is byte 52. A
    // length of 255 is more than the 36 bytes that remain.
    claims_more[8 + 12 + 32] = 0xFF; // the image block's length
    for (const std::vector<uint8_t> *data : {&not_tim, &claims_more}) {
        EXPECT_EQ(upload_tim_at(data->data(), uint32_t(data->size()), &FontPlaces[0]), -1);
        EXPECT_EQ(Vram.pixels[0][384], 0);
        // The colour block of claims_more is whole, yet it must not be sent either: the image has
        // to be checked before the first upload.
        EXPECT_EQ(Vram.pixels[487][0], 0);
    }
    // Cut short: the image's pixels run past what was loaded.
    EXPECT_EQ(upload_tim_at(tim.data(), uint32_t(tim.size() - 2), &FontPlaces[0]), -1);
    EXPECT_EQ(upload_tim_at(tim.data(), 0, &FontPlaces[0]), -1);
    EXPECT_EQ(Vram.pixels[0][384], 0);
}

TEST_F(TextLayer, FontsTheRomSetLacksAreReportedAndTheBootGoesOn)
{
    // With an empty directory each font fails to load; load_fonts has to report that and still
    // return.
    memset(RomDirectory, 0, sizeof RomDirectory);
    testing::internal::CaptureStderr();
    load_fonts();
    std::string said = testing::internal::GetCapturedStderr();
    for (const char *name : {"TIM/T_FONT1.TIM", "TIM/T_FONT2.TIM", "TIM/T_FONT3.TIM"})
        EXPECT_NE(said.find(std::string("[present] ") + name + " could not be loaded"), std::string::npos) << said;
    EXPECT_EQ(Vram.pixels[0][384], 0);
}
