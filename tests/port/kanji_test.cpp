// The Shift-JIS text printer on a CPU copy of video memory: layout, the glyph texture and
// its uploads, the sprites it queues, its limits and its save-state block.
#include "port/kanji.h"
#include "port/kanji_pools.h"
#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"
#include "sdklib/kanji_glyph.h"
#include "tests/fixtures/romset_parts.h"
#include "tests/sdklib/vram_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The texture is at most 256 pixels of 4 bits wide, which is 64 words, so it ends at x 767, just
// left of the colour table's column.
constexpr int TEX_X = 704, TEX_Y = 0, CLUT_X = 768, CLUT_Y = 256;
// No upload here can write this value: glyph words have only 0 or 1 in each nibble and the colour
// table holds 0 or 0xFFFF. A word that differs from it was therefore uploaded.
constexpr uint16_t UNTOUCHED = 0xAAAA;

// The printer reads glyphs straight from this buffer through the font base, so it has to outlive
// every test that prints.
static const std::vector<uint8_t> g_bios = romset_bios();

static void fill_vram(uint16_t value)
{
    for (auto &row : Vram.pixels) std::fill(std::begin(row), std::end(row), value);
}

// Puts the printer's global state and the CPU video memory into a known condition for each test:
// hooks and renderer first, then the graphics reset, then the fill, so that the fill overwrites
// whatever the reset left there.
class KanjiPrinter : public testing::Test {
  protected:
    void SetUp() override
    {
        static const GpuKernelHooks hooks = {ResetInterrupts, SetDmaChannelCallback, GetVideoStandard};
        Quon_GpuSetKernelHooks(&hooks);
        InstallVramRenderer();
        ResetGraph(0);
        fill_vram(UNTOUCHED);
        // A zeroed block loads as a printer with no stream open, which clears streams left by the
        // test before.
        std::vector<uint8_t> empty(KANJI_STATE_SIZE);
        ASSERT_EQ(PortKanjiStateLoad(empty.data()), 0);
        PortKanjiSetFont(g_bios.data());
    }
    void TearDown() override
    {
        SetKanjiFontBase(nullptr);
        // Must run while the CPU renderer is still installed, since the queued packets are drawn
        // through it.
        DrawSync(0); // nothing queued here reaches the next test
        Quon_GpuSetRenderer(nullptr);
        Quon_GpuSetKernelHooks(nullptr);
    }
    // Every stream opened here shares one texture place and one colour table place. Returns the
    // stream's index, or KANJI_NO_STREAM when refused. Note that `capacity` comes before
    // `background` here, the other way round from PortKanjiOpen.
    uint32_t open(int x, int y, int w, int h, int capacity, int background = 0)
    {
        return PortKanjiOpen(x, y, w, h, TEX_X, TEX_Y, CLUT_X, CLUT_Y, background, capacity);
    }
};

// The packets of a flushed stream in drawing order.
static std::vector<const uint8_t *> chain(const OrderingTableEntry *head)
{
    std::vector<const uint8_t *> packets;
    // Links are host addresses kept as 64-bit integers. The walk starts behind `head`, which is
    // only an ordering table entry and draws nothing.
    for (uint64_t at = head->next; at != PACKET_END; at = reinterpret_cast<const PacketHeader *>(at)->next)
        packets.push_back(reinterpret_cast<const uint8_t *>(at));
    return packets;
}

struct Point {
    int x, y;
    bool operator==(const Point &) const = default;
};

// Gives the upper-left corner of each glyph in text order. The command test leaves out the
// background rectangle, and the reversal undoes the linking, which puts the last glyph first.
static std::vector<Point> glyph_places(const OrderingTableEntry *head)
{
    std::vector<Point> places;
    for (const uint8_t *p : chain(head)) {
        if (PacketCommand(p) != 0x2D) continue;
        const KanjiSprite *s = reinterpret_cast<const KanjiSprite *>(p);
        places.push_back({s->corner[0].x, s->corner[0].y});
    }
    std::reverse(places.begin(), places.end()); // linked in front of one another
    return places;
}

// Comparing strings makes a failed layout print as readable coordinates.
static std::string places_text(const std::vector<Point> &places)
{
    std::string s;
    for (const Point &p : places) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

TEST_F(KanjiPrinter, TextIsLaidOutInSixteenPixelCells)
{
    // A glyph wraps by where it starts, not where it ends: in the box 40 wide the third glyph
    // starts at 132, before the edge at 140, and stays on the line although its cell reaches 148.
    // The next would start at 148 and goes to the next line. Lines are cut the same way: in the
    // box 32 high, G would start at 82 = 50 + 32 and is dropped.
    struct Case {
        const char *text;
        int w, h;
        const char *places;
    } cases[] = {
        {"ABC", 256, 64, "(100,50)(116,50)(132,50)"},
        {"~pabc", 256, 64, "(100,50)(112,50)(124,50)"},
        {"~pAb", 256, 64, "(100,50)(116,50)"}, // capitals keep their 16 pixels
        {"a~pbc", 256, 64, "(100,50)(116,50)(128,50)"},
        {"A\tB", 256, 64, "(100,50)(180,50)"},
        {"A B", 256, 64, "(100,50)(132,50)"},
        {"A\nB", 256, 64, "(100,50)(100,66)"},
        {"\n\nA", 256, 64, "(100,82)"},
        {"~xA", 256, 64, "(100,50)(116,50)"}, // a lone tilde is skipped, the x printed
        {"ABCD", 48, 64, "(100,50)(116,50)(132,50)(100,66)"},
        {"ABCDE", 40, 64, "(100,50)(116,50)(132,50)(100,66)(116,66)"},
        {"AB\nCD", 256, 16, "(100,50)(116,50)"}, // the next line would start at y + h
        {"ABCDEFG", 48, 32, "(100,50)(116,50)(132,50)(100,66)(116,66)(132,66)"},
        {"A\tB", 80, 64, "(100,50)(100,66)"}, // a tab to the edge wraps as a glyph does
        {"\x82\xa0\x88\x9f", 256, 64, "(100,50)(116,50)"},
        {"\x83\x61\x83\x62", 256, 64, "(100,50)(116,50)"},
        {"~p\x83\x61\x83\x62", 256, 64, "(100,50)(112,50)"}, // the second byte decides
        {"", 256, 64, ""},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(open(100, 50, c.w, c.h, 64), 0u);
        // Passed through `%s` so that the case text is never taken as a format string.
        PortKanjiPrint(0, "%s", c.text);
        OrderingTableEntry *head = PortKanjiFlush(0);
        ASSERT_NE(head, nullptr) << c.text;
        EXPECT_EQ(places_text(glyph_places(head)), c.places) << c.text;
        // Closes the stream, so the next case opens stream 0 again.
        PortKanjiReset(0);
    }
}

TEST_F(KanjiPrinter, AtMostCapacityItemsAreRead)
{
    // The mode switch `~p` draws nothing but still uses one of the three items, which leaves room
    // for two glyphs.
    ASSERT_EQ(open(0, 0, 256, 64, 3), 0u);
    EXPECT_EQ(PortKanjiPrint(0, "~pab c"), 5);                              // cut at 2 x 3 - 1 characters
    EXPECT_EQ(places_text(glyph_places(PortKanjiFlush(0))), "(0,0)(12,0)"); // "~p", a and b
}

// Sprites, their texture coordinates and words, and the background drawn first.
TEST_F(KanjiPrinter, EachGlyphIsATexturedQuadOverTheBackground)
{
    // The box is 200 wide, so thirteen glyphs start inside it, the last at 20 + 12 x 16 = 212. The
    // texture holds sixteen to a row. Eighteen glyphs therefore break both on screen, at glyph 13,
    // and in the texture, at glyph 16, at different places.
    ASSERT_EQ(open(20, 30, 200, 64, 40, 1), 0u);
    std::string text(18, 'A');
    PortKanjiPrint(0, "%s", text.c_str());
    std::vector<const uint8_t *> packets = chain(PortKanjiFlush(0));
    ASSERT_EQ(packets.size(), 19u);
    const uint32_t *tile = PacketWords(const_cast<uint8_t *>(packets[0]));
    EXPECT_EQ(reinterpret_cast<const PacketHeader *>(packets[0])->length, 3u);
    EXPECT_EQ(tile[0], 0x60000000u) << "black flat rectangle";
    // Position and size are packed with y or height in the upper half and x or width in the lower.
    EXPECT_EQ(tile[1], 30u << 16 | 20u);
    EXPECT_EQ(tile[2], 64u << 16 | 200u);
    for (int g = 0; g < 18; g++) {
        // Packet 0 is the background and the glyphs follow last to first, so glyph 0 is packet 18
        // and glyph 17 is packet 1.
        const KanjiSprite *s = reinterpret_cast<const KanjiSprite *>(packets[18 - g]);
        EXPECT_EQ(s->head.length, 9u);
        EXPECT_EQ(s->tag >> 24, 0x2Du) << "textured quad, raw texture";
        int x = 20 + (g % 13) * 16, y = 30 + (g / 13) * 16, u = (g % 16) * 16, v = (g / 16) * 16;
        // Corners lie 15 apart, not 16, which keeps the last column's u at 240 + 15 = 255.
        const int dx[4] = {0, 15, 0, 15}, dy[4] = {0, 0, 15, 15};
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(s->corner[c].x, x + dx[c]) << g << " corner " << c;
            EXPECT_EQ(s->corner[c].y, y + dy[c]) << g << " corner " << c;
            EXPECT_EQ(s->corner[c].u, u + dx[c]) << g << " corner " << c;
            EXPECT_EQ(s->corner[c].v, v + dy[c]) << g << " corner " << c;
        }
        EXPECT_EQ(s->corner[0].word, MakeClutWord(CLUT_X, CLUT_Y));
        EXPECT_EQ(s->corner[1].word, MakeTexturePageWord(0, 0, TEX_X, TEX_Y));
    }
    // The flush has only queued the packets; this runs them through the renderer, which notes each
    // primitive's command.
    DrawSync(0);
    EXPECT_EQ(std::count(Vram.primitives.begin(), Vram.primitives.end(), 0x2D), 18);
    EXPECT_EQ(std::count(Vram.primitives.begin(), Vram.primitives.end(), 0x60), 1);
}

TEST_F(KanjiPrinter, OpeningUploadsTheColourTable)
{
    ASSERT_EQ(open(0, 0, 64, 64, 8), 0u);
    // Glyph pixels are 0 or 1, so only entry 1 needs a colour. Looking at a seventeenth word, and
    // at the row below, shows that the upload is exactly 16 x 1.
    for (int i = 0; i < 17; i++) {
        uint16_t want = i == 1 ? 0xFFFF : i == 16 ? UNTOUCHED : 0;
        EXPECT_EQ(Vram.pixels[CLUT_Y][CLUT_X + i], want) << i;
    }
    EXPECT_EQ(Vram.pixels[CLUT_Y + 1][CLUT_X], UNTOUCHED);
}

// Rows of the glyph texture in video memory: width and height of the upload, and the
// pixels of glyph g's cell from its 30 font bytes.
static uint16_t cell_word(const uint8_t *glyph, int row, int word)
{
    // A glyph has 30 bytes for 15 rows, so the sixteenth row of its cell has no font data and is
    // blank.
    if (row == 15) return 0;
    uint16_t bits = static_cast<uint16_t>(glyph[2 * row] << 8 | glyph[2 * row + 1]);
    uint16_t w = 0;
    // Font bits run from the left starting at bit 15, while the leftmost pixel of a video memory
    // word is its low nibble, so pixel k of the word moves to bit 4 x k.
    for (int k = 0; k < 4; k++) w |= static_cast<uint16_t>(((bits >> (15 - (4 * word + k))) & 1) << (4 * k));
    return w;
}

static bool uploaded(int x, int y)
{
    return Vram.pixels[TEX_Y + y][TEX_X + x] != UNTOUCHED;
}

TEST_F(KanjiPrinter, TheGlyphTextureIsUploadedAsWideAndHighAsItsGlyphsNeed)
{
    // The upload has room for one cell more than was printed: 5 glyphs need (5 + 1) x 16 = 96
    // pixels, and 15 fill the row of 256. From 16 on the width stays 256 and the height is (glyphs
    // / 16 + 1) x 16, so 40 glyphs give 48.
    struct Case {
        int glyphs;
        int width, height; // pixels
    } cases[] = {{0, 16, 16}, {1, 32, 16}, {5, 96, 16}, {15, 256, 16}, {16, 256, 32}, {17, 256, 32}, {40, 256, 48}};
    for (const Case &c : cases) {
        // Refilled for each case, or a larger upload from an earlier one would be mistaken for
        // this one's.
        fill_vram(UNTOUCHED);
        ASSERT_EQ(open(0, 0, 1000, 1000, 64), 0u);
        PortKanjiPrint(0, "%s", std::string(c.glyphs, 'Z').c_str());
        ASSERT_NE(PortKanjiFlush(0), nullptr);
        // Four 4-bit pixels share one 16-bit word, so a width in words is a quarter of the width
        // in pixels.
        int w = c.width / 4;
        EXPECT_TRUE(uploaded(w - 1, c.height - 1)) << c.glyphs;
        EXPECT_FALSE(uploaded(w, 0)) << c.glyphs;
        EXPECT_FALSE(uploaded(0, c.height)) << c.glyphs;
        // Cells past the last glyph are blank.
        int blank_u = c.glyphs % 16 * 4, blank_v = c.glyphs / 16 * 16;
        if (blank_v < c.height) {
            EXPECT_EQ(Vram.pixels[TEX_Y + blank_v][TEX_X + blank_u], 0) << c.glyphs;
        }
        PortKanjiReset(0);
    }
}

TEST_F(KanjiPrinter, GlyphBitsBecomeFourBitPixelsLeftmostInTheLowNibble)
{
    ASSERT_EQ(open(0, 0, 1000, 1000, 64), 0u);
    // Seventeen glyphs of three codes: cells in both rows of the texture.
    const uint32_t codes[3] = {0x8260, 0x82A0, 0x889F};
    std::string text;
    // Splits each code into its lead and trail byte, the order in which the printer reads them.
    for (int g = 0; g < 17; g++) text += std::string{char(codes[g % 3] >> 8), char(codes[g % 3] & 0xFF)};
    PortKanjiPrint(0, "%s", text.c_str());
    ASSERT_NE(PortKanjiFlush(0), nullptr);
    for (int g = 0; g < 17; g++) {
        // The expected pixels come from the font through the same address lookup that other code
        // uses, so this checks the conversion and placement, not the lookup.
        const uint8_t *glyph = reinterpret_cast<const uint8_t *>(KanjiGlyphAddress(codes[g % 3]));
        int u = (g % 16) * 4, v = (g / 16) * 16;
        for (int row = 0; row < 16; row++)
            for (int word = 0; word < 4; word++)
                ASSERT_EQ(Vram.pixels[TEX_Y + v + row][TEX_X + u + word], cell_word(glyph, row, word))
                    << "glyph " << g << " row " << row << " word " << word;
    }
    // One row worked by hand: the top of the synthetic font's A sets pixels 6 to 8.
    EXPECT_EQ(Vram.pixels[TEX_Y][TEX_X + 0], 0x0000);
    EXPECT_EQ(Vram.pixels[TEX_Y][TEX_X + 1], 0x1100); // pixels 4..7 = 0 0 1 1
    EXPECT_EQ(Vram.pixels[TEX_Y][TEX_X + 2], 0x0001); // 8..11 = 1 0 0 0
    EXPECT_EQ(Vram.pixels[TEX_Y][TEX_X + 3], 0x0000);
}

TEST_F(KanjiPrinter, UnknownBytesAndCodesDrawNothingAndKeepTheText)
{
    struct Case {
        const char *text;
        const char *line;
    } cases[] = {
        {"AB\x88\x9e", "bad sjis code 0x889e\n"},
        {"\x84\xbf", "bad sjis code 0x84bf\n"},
        {"\x81\x3f", "bad sjis code 0x813f\n"},
        {"\x98\x73", "bad sjis code 0x9873\n"},
        {"A\x7f", ""},
        {"A\x80", ""},
        {"A\x99\x40", ""},
        {"A\xff", ""},
        {"A\rB", ""},
    };
    for (const Case &c : cases) {
        // Opened with a background, so the check after the loop also proves that a failed flush
        // does not queue the background alone.
        ASSERT_EQ(open(0, 0, 256, 64, 16, 1), 0u);
        int length = PortKanjiPrint(0, "%s", c.text);
        testing::internal::CaptureStderr();
        // One bad character drops the whole flush, even when good ones come before it. A code with
        // a valid lead byte but no glyph is named on stderr; the other bytes fail without a
        // message.
        EXPECT_EQ(PortKanjiFlush(0), nullptr) << c.text;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_FALSE(uploaded(0, 0)) << "no texture for " << c.text;
        // Print returns the total length, so one more than before means that the failed flush kept
        // the text.
        EXPECT_EQ(PortKanjiPrint(0, "-"), length + 1) << "the text stays";
        PortKanjiReset(0);
    }
    DrawSync(0);
    EXPECT_TRUE(Vram.primitives.empty());
}

TEST_F(KanjiPrinter, ALeadByteAtTheEndOfTheTextEndsIt)
{
    ASSERT_EQ(open(0, 0, 256, 64, 16), 0u);
    // 0x82 starts a two-byte code that has no second byte. Unlike an unknown byte this is no
    // failure: the A before it is still drawn.
    PortKanjiPrint(0, "A\x82");
    EXPECT_EQ(places_text(glyph_places(PortKanjiFlush(0))), "(0,0)");
}

TEST_F(KanjiPrinter, AFlushHoldsAtMost256Glyphs)
{
    // A capacity of 300 and a box 1000 high leave the 256 glyph limit as the only one that 257
    // letters can hit.
    ASSERT_EQ(open(0, 0, 256, 1000, 300), 0u);
    PortKanjiPrint(0, "%s", std::string(257, 'A').c_str());
    EXPECT_EQ(PortKanjiFlush(0), nullptr);
    EXPECT_FALSE(uploaded(0, 0));

    // 256 glyphs fill the texture's 16 rows of cells; nothing is uploaded below them.
    PortKanjiReset(0);
    ASSERT_EQ(open(0, 0, 256, 1000, 300), 0u);
    PortKanjiPrint(0, "%s", std::string(256, 'A').c_str());
    OrderingTableEntry *head = PortKanjiFlush(0);
    ASSERT_NE(head, nullptr);
    std::vector<Point> places = glyph_places(head);
    ASSERT_EQ(places.size(), 256u);
    // Glyph 255 is in column 15 of row 15, at 15 x 16 = 240 both ways.
    EXPECT_EQ(places.back(), (Point{240, 240}));
    EXPECT_TRUE(uploaded(63, 255));
    // A full texture gets no extra blank row; the rule used for smaller texts would have made it
    // 272 lines high.
    EXPECT_FALSE(uploaded(0, 256));
    // The last glyph is linked in front, so it is the first packet of the chain.
    const KanjiSprite *last = reinterpret_cast<const KanjiSprite *>(chain(head).front());
    EXPECT_EQ(last->corner[3].u, 255);
    EXPECT_EQ(last->corner[3].v, 255);
}

TEST_F(KanjiPrinter, PrintAppendsFormattedTextUpToTheBuffer)
{
    // Capacity 4 gives 2 x 4 bytes of text, 7 characters and the terminator. Print returns the
    // length after appending: 2, then 4, then 7 with F and G cut off, and H no longer fits.
    ASSERT_EQ(open(0, 0, 256, 64, 4), 0u);
    EXPECT_EQ(PortKanjiPrint(0, "%d", 12), 2);
    EXPECT_EQ(PortKanjiPrint(-1, "%s", "AB"), 4);
    EXPECT_EQ(PortKanjiPrint(3, "CDEFG"), 7); // stream 3 is not open: the current one
    EXPECT_EQ(PortKanjiPrint(0, "H"), 7);
    EXPECT_EQ(std::string(Kanji.streams[0].text), "12ABCDE");
    ASSERT_NE(PortKanjiFlush(0), nullptr);
    EXPECT_EQ(PortKanjiPrint(0, "Z"), 1) << "a flush empties the text";
}

TEST_F(KanjiPrinter, AStreamThatWasNeverOpenedHasNoText)
{
    EXPECT_EQ(PortKanjiPrint(-1, "A"), -1);
    EXPECT_EQ(PortKanjiFlush(-1), nullptr);
}

TEST_F(KanjiPrinter, OpensAreRefusedPastFourStreamsOrTheSpritePool)
{
    // Streams are numbered in the order they are opened, and the fifth is refused.
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(open(0, 0, 64, 64, 8), k);
    EXPECT_EQ(open(0, 0, 64, 64, 8), KANJI_NO_STREAM);
    PortKanjiReset(0);
    EXPECT_EQ(open(0, 0, 64, 64, 1000), 0u) << "the pools start over";
    EXPECT_EQ(Kanji.streams[0].sprites, &Kanji.sprites[0]);
    // The count in use has to stay below 1024: 1000 + 24 is refused, 1000 + 23 is accepted. Each
    // sprite brings two bytes of text, so the second stream's text begins at 2 x 1000.
    EXPECT_EQ(open(0, 0, 64, 64, 24), KANJI_NO_STREAM) << "1024 sprites in use is too many";
    EXPECT_EQ(open(0, 0, 64, 64, 0), KANJI_NO_STREAM);
    EXPECT_EQ(open(0, 0, 64, 64, -5), KANJI_NO_STREAM);
    EXPECT_EQ(open(0, 0, 64, 64, 23), 1u) << "a refusal leaves the count";
    EXPECT_EQ(Kanji.streams[1].sprites, &Kanji.sprites[1000]);
    EXPECT_EQ(Kanji.streams[1].text, &Kanji.text[2000]);
    EXPECT_EQ(Kanji.used, 1023);
}

TEST_F(KanjiPrinter, StreamsKeepTheirOwnTextAndPlaces)
{
    ASSERT_EQ(open(0, 0, 256, 64, 8), 0u);
    ASSERT_EQ(open(0, 100, 256, 64, 8), 1u);
    // Printed and flushed in the opposite order to opening, so text or positions leaking from one
    // stream into the other would show.
    PortKanjiPrint(1, "AB");
    PortKanjiPrint(0, "C");
    EXPECT_EQ(places_text(glyph_places(PortKanjiFlush(1))), "(0,100)(16,100)");
    EXPECT_EQ(places_text(glyph_places(PortKanjiFlush(0))), "(0,0)");
}

// The 0xEE fill makes bytes that the save does not write recognisable, and two saves of the same
// state compare equal throughout.
static std::vector<uint8_t> saved(void)
{
    std::vector<uint8_t> block(KANJI_STATE_SIZE, 0xEE);
    PortKanjiStateSave(block.data());
    return block;
}

TEST_F(KanjiPrinter, TheStateBlockRoundTripsAndLeavesItsReservedBytes)
{
    ASSERT_EQ(PortKanjiStateSize(), 72088);
    ASSERT_EQ(open(0, 0, 256, 64, 8, 1), 0u);
    ASSERT_EQ(open(0, 100, 256, 64, 8), 1u);
    PortKanjiPrint(0, "ABC");
    PortKanjiFlush(0);
    PortKanjiPrint(1, "DE");
    std::vector<uint8_t> block = saved();
    for (int i = 72084; i < 72088; i++) EXPECT_EQ(block[i], 0xEE) << i;
    int32_t open_streams;
    // The open count follows four 96-byte stream records, 1024 sprites of 56 bytes and 2048 bytes
    // of text: 384 + 57344 + 2048 = 59776.
    memcpy(&open_streams, &block[59776], 4);
    EXPECT_EQ(open_streams, 2);

    PortKanjiReset(0);
    // Gives the printer a different state first, so the comparison after loading can succeed only
    // if the load restores it.
    ASSERT_EQ(open(50, 50, 64, 64, 100), 0u);
    PortKanjiPrint(0, "XYZ");
    ASSERT_EQ(PortKanjiStateLoad(block.data()), 0);
    EXPECT_EQ(saved(), block);
    // Text that was printed but not yet flushed travels with the block and can still be flushed.
    EXPECT_EQ(places_text(glyph_places(PortKanjiFlush(1))), "(0,100)(16,100)");
}

// Records of streams closed by a reset keep their old pointers and lengths while reopened
// streams print over their text: a block saved then must load all the same.
TEST_F(KanjiPrinter, EveryStateThePrinterMakesLoads)
{
    struct Case {
        const char *what;
        std::function<void()> make;
    } cases[] = {
        {"a longer stream over two closed ones",
         [&] {
             open(0, 0, 256, 64, 10);
             open(0, 100, 256, 64, 10);
             PortKanjiReset(0);
             // Capacity 30 owns 60 bytes of text, so the 40 letters run over bytes 20 to 39, where
             // the closed second stream kept its own. Its old record no longer finds a terminator
             // there.
             ASSERT_EQ(open(0, 0, 320, 64, 30), 0u);
             EXPECT_EQ(PortKanjiPrint(0, "%s", std::string(40, 'A').c_str()), 40);
         }},
        {"text printed after a reset into the stale current stream",
         [&] {
             open(0, 0, 256, 64, 10, 1);
             open(0, 100, 256, 64, 10);
             PortKanjiPrint(1, "XY");
             PortKanjiReset(0);
             // No stream is open, yet printing to the current one still works and fills its buffer
             // to 2 x 10 - 1 = 19 characters.
             EXPECT_EQ(PortKanjiPrint(-1, "%s", "ABCDEFGHIJKLMNOPQRS"), 19);
         }},
        {"a second stream reopened across the old third's place",
         [&] {
             open(0, 0, 256, 64, 8, 1);
             open(0, 100, 256, 64, 8);
             open(0, 200, 256, 64, 8);
             PortKanjiPrint(2, "DE");
             PortKanjiFlush(0);
             PortKanjiReset(0);
             ASSERT_EQ(open(0, 0, 64, 64, 4), 0u);
             // This stream takes sprites 4 to 43 and covers the closed third stream's 16 to 23.
             // The 60 letters fill text bytes 8 to 67, across that stream's old bytes 32 to 47.
             ASSERT_EQ(open(0, 100, 256, 64, 40), 1u);
             PortKanjiPrint(1, "%s", std::string(60, 'B').c_str());
             PortKanjiPrint(0, "C");
         }},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> empty(KANJI_STATE_SIZE);
        ASSERT_EQ(PortKanjiStateLoad(empty.data()), 0);
        c.make();
        const std::vector<uint8_t> block = saved();
        // Changes the live state before loading, so that a load which restored nothing would fail
        // the comparison below.
        PortKanjiReset(0);
        open(50, 50, 64, 64, 100);
        testing::internal::CaptureStderr();
        EXPECT_EQ(PortKanjiStateLoad(block.data()), 0) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_TRUE(saved() == block) << c.what;
    }
}

TEST_F(KanjiPrinter, ADamagedStateBlockIsRefusedWithNothingChanged)
{
    ASSERT_EQ(open(0, 0, 256, 64, 8, 1), 0u);
    ASSERT_EQ(open(0, 100, 256, 64, 8), 1u);
    PortKanjiPrint(1, "DE");
    const std::vector<uint8_t> good = saved();
    auto put32 = [](std::vector<uint8_t> &b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); };
    auto put64 = [](std::vector<uint8_t> &b, size_t at, uint64_t v) { memcpy(&b[at], &v, 8); };
    auto get64 = [&](size_t at) {
        uint64_t v;
        memcpy(&v, &good[at], 8);
        return v;
    };
    // As the cases use it, a record has an ordering table entry at 0x30, capacity at 0x38, the
    // sprite pointer at 0x40, text at 0x48 and text length at 0x50. Sprites start at 384 = 4 x 96,
    // so 384 + 56 x 9 is the second sprite of stream 1, whose first is number 8. In a packet,
    // offset 8 holds the length and offset 19 the command byte.
    const size_t s1 = 96; // stream 1's record
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> damage;
    } cases[] = {
        {"open streams", [&](auto &b) { put32(b, 59776, 5); }},
        {"open streams", [&](auto &b) { put32(b, 59776, 0xFFFFFFFF); }},
        {"current stream", [&](auto &b) { put32(b, 59780, 4); }},
        {"used glyph sprites", [&](auto &b) { put32(b, 59784, 1025); }},
        {"glyphs of the last flush", [&](auto &b) { put32(b, 72076, 257); }},
        {"sprites outside the pool", [&](auto &b) { put64(b, s1 + 0x40, get64(s1 + 0x40) + 8); }},
        {"sprites outside the pool", [&](auto &b) { put64(b, s1 + 0x40, get64(s1 + 0x40) + 56 * 2000); }},
        {"text not beside its sprites", [&](auto &b) { put64(b, s1 + 0x48, get64(s1 + 0x48) + 1); }},
        {"sprites without text", [&](auto &b) { put64(b, s1 + 0x48, 0); }},
        {"current stream", [&](auto &b) { put32(b, 59780, 2); }}, // two streams open
        {"a stream not where the one before it ends",
         [&](auto &b) {
             // Both pointers are valid and belong together, but they are stream 0's. Only the rule
             // that streams follow each other without overlap catches this.
             put64(b, s1 + 0x40, get64(0x40));
             put64(b, s1 + 0x48, get64(0x48));
         }},
        {"used glyph sprites", [&](auto &b) { put32(b, 59784, 10); }},
        {"text length", // none open: the stale current stream is still reached
         [&](auto &b) {
             // Capacity 8 allows at most 15 characters, so a length of 16 leaves no room for the
             // terminator, and it is refused even with no stream open.
             put32(b, 59776, 0);
             put32(b, 0x50, 16);
         }},
        {"capacity outside the pool", [&](auto &b) { put32(b, s1 + 0x38, 0); }},
        {"capacity outside the pool", [&](auto &b) { put32(b, s1 + 0x38, 1020); }},
        {"text length", [&](auto &b) { put32(b, s1 + 0x50, 16); }},
        {"text length", [&](auto &b) { put32(b, s1 + 0x50, 0xFFFFFFFF); }},
        {"text length", [&](auto &b) { put32(b, s1 + 0x50, 1); }}, // text[1] is 'E', not its end
        {"a glyph sprite that is no textured quad", [&](auto &b) { put64(b, 384 + 56 * 9 + 8, 200); }},
        {"a background that is no rectangle", [&](auto &b) { put64(b, 8, 40); }},
        {"a background that is no rectangle", [&](auto &b) { b[19] = 0x02; }},
        {"a glyph sprite that is no textured quad", [&](auto &b) { b[384 + 56 * 9 + 19] = 0x00; }},
        {"an ordering table entry with a body", [&](auto &b) { put64(b, s1 + 0x30, 0x4000); }},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        // The live state differs from the block, so a load that copied anything before finding the
        // damage would change the save compared at the end.
        PortKanjiReset(0);
        ASSERT_EQ(open(50, 50, 64, 64, 100), 0u);
        const std::vector<uint8_t> before = saved();
        testing::internal::CaptureStderr();
        EXPECT_EQ(PortKanjiStateLoad(bad.data()), -1) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("[kanji] state block refused, nothing changed: ") + c.what + "\n");
        EXPECT_EQ(saved(), before) << c.what;
    }
}

TEST_F(KanjiPrinter, TheRomSetsFontIsReadFromItsPlaceInTheBios)
{
    // 0x8140 is the code whose glyph lies at the very start of the font, so its address is the
    // font's own place in the BIOS image.
    EXPECT_EQ(KanjiGlyphAddress(0x8140), reinterpret_cast<uintptr_t>(g_bios.data() + KANJI_BIOS_FONT_OFFSET));
    // A null base selects the built-in font again; the fixture's teardown relies on this.
    SetKanjiFontBase(nullptr);
    EXPECT_EQ(KanjiFontBase, KanjiBuiltinFont());
}
