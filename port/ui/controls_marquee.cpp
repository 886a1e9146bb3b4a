/*
 * Draws the banner into memory from small text tables: a striped background, then the slanted
 * two-word title, then a group of coloured blocks. Everything ends in `fill`, which paints opaque
 * rectangles, so later shapes cover earlier ones and the order of the calls in PortMarqueeImage
 * matters. Shapes sit on a grid of 4 pixels.
 */
#include "port/ui/controls_images.h"

#include <cstring>

// The title's own 5 x 7 letters, "SKV" then "CONTROLS": one string per glyph row.
static const char *const k_title_rows[7] = {
    "01111 10001 10001  01110 01110 10001 11111 11110 01110 10000 01111",
    "10000 10010 10001  10001 10001 11001 00100 10001 10001 10000 10000",
    "10000 10100 10001  10000 10001 10101 00100 10001 10001 10000 10000",
    "01110 11000 10001  10000 10001 10101 00100 11110 10001 10000 01110",
    "00001 10100 01010  10000 10001 10011 00100 10100 10001 10000 00001",
    "00001 10010 01010  10001 10001 10001 00100 10010 10001 10000 00001",
    "11110 10001 00100  01110 01110 10001 00100 10001 01110 11111 11110",
};
// Index of the first column of the second word: three letters of 5 with two single gaps make 17,
// and the double gap brings it to 19.
constexpr int TITLE_SECOND_WORD = 19;

static const char *const k_block_map[5] = {
    "             b", "        p    b", "       ppp  bb", "   cc  yy gg o", "  cc   yygg oo",
};
// A letter's position here is its index in k_block_colours, so the two must keep the same order:
// 'c' is at 2 and gives 0x20CCE7.
static const char k_block_key[] = "bycgpro";
static const uint32_t k_block_colours[7] = {0x3981FF, 0xFFCD25, 0x20CCE7, 0x4DD769, 0xBD68FC, 0xFC4656, 0xFF8C32};

static void fill(PortImage &image, int x, int y, int w, int h, uint32_t rgb)
{
    for (int row = y; row < y + h; row++)
        for (int col = x; col < x + w; col++) {
            // Pixels outside the picture are skipped, so a shape may overlap an edge without
            // writing past the buffer.
            if (col < 0 || row < 0 || col >= image.width || row >= image.height) continue;
            uint8_t *p = &image.pixels[((size_t)row * image.width + col) * 4];
            p[0] = (uint8_t)(rgb >> 16);
            p[1] = (uint8_t)(rgb >> 8);
            p[2] = (uint8_t)rgb;
            p[3] = 255;
        }
}

static void draw_background(PortImage &image)
{
    // 36 bands of 4 rows fill the height of 144.
    for (int band = 0; band < 36; band++) {
        fill(image, 0, band * 4, MARQUEE_WIDTH, 4, band % 2 ? 0x102457 : 0x10204A);
        // Lights five cells in every twelve, and the lit group moves one cell left per band, which
        // makes the stripes slant. Band 0 lights cells 4 to 8, from x = 816; band 1 lights 3 to 7,
        // from x = 812.
        for (int s = 0; s < 160; s++)
            if ((band + 200 + s) % 12 <= 4) fill(image, 800 + 4 * s, band * 4, 4, 4, 0x16316A);
    }
}

// Pass 3 is the shadow, 2 and 1 the sides and 0 the face, which alone changes colour down its
// height.
static uint32_t title_colour(int pass, int step, bool second_word)
{
    if (pass == 3) return 0x040924;
    if (pass != 0) return second_word ? 0x355AB0 : 0xA93318;
    if (second_word) return step <= 9 ? 0xFFFFFF : 0xA5DFFF;
    return step <= 1 ? 0xFFF9BE : step <= 9 ? 0xFFE75B : 0xFFA51B;
}

// Four passes from the shadow to the face, each 4 rows higher; each glyph row is three steps
// of 4 rows, the steps slanting 4 columns per 16 rows.
static void draw_title(PortImage &image)
{
    // Runs back to front, so the face is painted last and stays on top.
    for (int pass = 3; pass >= 0; pass--) {
        int top = 24 + 4 * pass;
        for (int step = 0; step < 21; step++) {
            // Step 0 needs its own case, since -1 / 4 is 0 in C++ and would give 72. The rows
            // start at 76, then 72 for steps 1 to 4, 68 for 5 to 8, down to 56 for 17 to 20.
            int x0 = step == 0 ? 76 : 72 - 4 * ((step - 1) / 4);
            const char *row = k_title_rows[step / 3];
            for (int l = 0; row[l]; l++)
                if (row[l] == '1')
                    fill(image, x0 + 12 * l, top + 4 * step, 12, 4, title_colour(pass, step, l >= TITLE_SECOND_WORD));
        }
    }
}

// Fills a cell of 28 x 28: a body of 24 with a dark strip 4 wide at the right and bottom.
static void draw_block(PortImage &image, int x, int y, uint32_t c)
{
    fill(image, x + 24, y, 4, 28, 0x040D2D);
    fill(image, x, y + 24, 28, 4, 0x040D2D);
    // Halves each channel; the mask drops the bit that slid in from the channel above. 0x3981FF
    // gives 0x1C407F.
    uint32_t shade = (c >> 1) & 0x7F7F7F;
    fill(image, x + 20, y, 4, 24, shade);
    fill(image, x, y + 20, 24, 4, shade);
    // Lifts each channel to at least 0x90: 0x3981FF gives 0xB991FF.
    uint32_t light = c | 0x909090;
    fill(image, x, y, 20, 4, light);
    fill(image, x, y, 4, 20, light);
    fill(image, x + 4, y + 4, 16, 16, c);
    fill(image, x + 4, y + 4, 4, 4, 0xFFFFFF);
}

static void draw_blocks(PortImage &image)
{
    for (int r = 0; r < 5; r++)
        for (int c = 0; k_block_map[r][c]; c++) {
            // The 'p' in row 1, column 8 finds index 4 and is drawn at x = 1216, y = 32.
            const char *key = strchr(k_block_key, k_block_map[r][c]);
            if (k_block_map[r][c] != ' ' && key)
                draw_block(image, 992 + 28 * c, 4 + 28 * r, k_block_colours[key - k_block_key]);
        }
}

PortImage PortMarqueeImage(void)
{
    PortImage image;
    image.width = MARQUEE_WIDTH;
    image.height = MARQUEE_HEIGHT;
    image.pixels.assign((size_t)MARQUEE_WIDTH * MARQUEE_HEIGHT * 4, 0);
    draw_background(image);
    draw_title(image);
    draw_blocks(image);
    return image;
}
