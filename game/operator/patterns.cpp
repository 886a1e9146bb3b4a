// The two picture tests: colour bars in 32 steps of each primary and of white, and a
// dot cross hatch over the whole 512x240 picture, which also listens for the
// operator code that allows the debug features.
#include "game/main/game_main.h"
#include "game/operator/screen_kit.h"
#include "game/present/display.h"
#include "game/present/packets.h"
#include "port/model_render.h"

// Both screens build their primitives once, on the first frame, into two copies, and from then on
// just link the copy for the current display buffer into the ordering table before printing the
// labels. The test thread's words carry the state: TEST_SCREEN_2 marks the build as done and
// TEST_SCREEN_1 holds the position in the button sequence. common_exit comes last in both and
// clears the screen's words when it leaves.
enum { BAR_STEPS = 32, BAR_ROWS = 4, BAR_QUADS = BAR_STEPS * BAR_ROWS, HATCH_LINES = 49 };
constexpr int OT_TEST_PATTERN = 1029;

static FlatQuadPacket g_bars[2][BAR_QUADS];
static LineRecord g_hatch[2][HATCH_LINES];

// Untyped with a byte stride, so quads and lines share it; size must be the full size of one
// packet or the pointers land inside a neighbour.
static void link_pattern(void *packets, size_t size, int count)
{
    uint8_t *p = static_cast<uint8_t *>(packets);
    for (int i = 0; i < count; i++) PortLinkPrimitive(current_ot_entry(OT_TEST_PATTERN), p + i * size);
}

// The second screen word is 0 only in the screen's first frame.
static bool first_frame(void)
{
    uint16_t &set_up = test_words()[TEST_SCREEN_2];
    if (set_up) return false;
    set_up = 1;
    return true;
}

static void build_bar(FlatQuadPacket &q, int step, int row)
{
    static const int16_t k_top[BAR_ROWS] = {59, 87, 115, 143};
    static const uint32_t k_channels[BAR_ROWS] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    // Levels rise by 8, which would leave step 31 at 248, so the last bar is set to the full 255;
    // step 30 is at x 396 with level 240.
    int x0 = step < BAR_STEPS - 1 ? 96 + 10 * step : 406, level = step < BAR_STEPS - 1 ? 8 * step : 255;
    int y0 = k_top[row], y1 = y0 + 24;
    InitFlatQuad(&q);
    set_packet_colour(q.code, grey_word(level) & k_channels[row]);
    q.xy0 = screen_xy(x0, y0);
    q.xy1 = screen_xy(x0 + 10, y0);
    q.xy2 = screen_xy(x0, y1);
    q.xy3 = screen_xy(x0 + 10, y1);
}

void color_test_screen(void)
{
    if (first_frame())
        for (auto &buffer : g_bars)
            for (int i = 0; i < BAR_QUADS; i++) build_bar(buffer[i], i % BAR_STEPS, i / BAR_STEPS);
    link_pattern(g_bars[current_display_index & 1], sizeof(FlatQuadPacket), BAR_QUADS);
    // Digit k sits over bar 2k + 1 and its plus over bar 2k + 2: for k = 3 the digit is at x 166,
    // the left edge of bar 7.
    for (int k = 0; k < 15; k++) {
        const char digit[2] = {"0123456789abcde"[k], 0};
        put_text(106 + 20 * k, 50, digit, 0);
        put_text(116 + 20 * k, 50, "+", 0);
    }
    put_text(406, 50, "f", 0);
    put_text(184, 24, "4. C O L O R  T E S T", 0);
    put_text(48, 67, "RED", 2);
    put_text(48, 95, "GREEN", 6);
    put_text(48, 123, "BLUE", 4);
    put_text(48, 151, "WHITE", 0);
    common_exit();
}

static void build_line(LineRecord &line, int x0, int y0, int x1, int y1, bool red)
{
    InitLine(&line);
    set_packet_colour(line.code, red ? rgb_word(255, 0, 0) : grey_word(255));
    line.xy0 = screen_xy(x0, y0);
    line.xy1 = screen_xy(x1, y1);
}

static void build_hatch(LineRecord (&lines)[HATCH_LINES])
{
    int n = 0;
    for (int k = 0; k < 15; k++) build_line(lines[n++], 0, 16 * k, 512, 16 * k, k == 0 || k == 2 || k == 13);
    for (int k = 0; k < 32; k++) build_line(lines[n++], 16 * k, 0, 16 * k, 240, k == 0 || k == 2 || k == 30);
    // The grid's own steps end at x 496 and y 224, so the right and bottom edges get lines of
    // their own on the last visible pixels, making 15 + 32 + 2 = HATCH_LINES.
    build_line(lines[n++], 511, 0, 511, 240, true);
    build_line(lines[n], 0, 239, 512, 239, true);
}

constexpr uint16_t CODE_BITS = 0xF0FA;
constexpr int32_t CODE_END = -1;
// Made up here: button presses only, one at a time.
static const int32_t k_operator_code[] = {
    INPUT_SHOT1, INPUT_SHOT2, INPUT_SHOT3, INPUT_SHOT3, INPUT_SHOT2, INPUT_SHOT1, INPUT_SHOT1, INPUT_SHOT1, INPUT_SHOT2,
    INPUT_SHOT2, INPUT_SHOT3, INPUT_SHOT1, INPUT_SHOT3, INPUT_SHOT2, INPUT_SHOT1, INPUT_SHOT3, INPUT_SHOT3, INPUT_SHOT1,
    INPUT_SHOT2, INPUT_SHOT1, INPUT_SHOT2, INPUT_SHOT3, INPUT_SHOT2, INPUT_SHOT2, INPUT_SHOT1, INPUT_SHOT3, INPUT_SHOT1,
    INPUT_SHOT1, INPUT_SHOT3, INPUT_SHOT2, INPUT_SHOT3, INPUT_SHOT3, INPUT_SHOT2, INPUT_SHOT1, CODE_END,
};
static_assert(sizeof k_operator_code / sizeof k_operator_code[0] == 35, "34 presses and the end");
constexpr uint16_t CODE_LENGTH = 34;

// Each press among the code's bits either is the next entry or starts the code over.
static void listen_for_operator_code(void)
{
    uint16_t pressed = pressed_word(0) & CODE_BITS;
    if (!pressed) return;
    uint16_t &position = test_words()[TEST_SCREEN_1];
    // No entry combines buttons, so two in one frame fail, and a wrong press is dropped rather
    // than tried as a new first entry. After the full code the position rests on CODE_END, which
    // no 16-bit press equals, so the next press returns it to 0.
    if (position > CODE_LENGTH || pressed != k_operator_code[position]) {
        position = 0;
        return;
    }
    if (k_operator_code[++position] == CODE_END) DeveloperFlags |= 0x2;
}

void cross_hatch_screen(void)
{
    if (first_frame()) {
        for (auto &buffer : g_hatch) build_hatch(buffer);
        test_words()[TEST_SCREEN_1] = 0;
    }
    link_pattern(g_hatch[current_display_index & 1], sizeof(LineRecord), HATCH_LINES);
    listen_for_operator_code();
    put_text(160, 24, "5. D O T  C R O S S  H A T C H", 0);
    if (DeveloperFlags & 0x2) put_text(20, 189, "PUB ON", 6);
    common_exit();
}
