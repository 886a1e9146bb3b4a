// The credits thread's prompts as the sprites it links, layout by layout, and the
// rule that lets a start press start a player.
#include "game/main/game_threads.h"
#include "game/present/fonts.h"
#include "port/model_render.h"
#include "tests/flow/flow_fixture.h"
#include "tests/present/ot_walk.h"

#include <algorithm>
#include <ostream>
#include <string>

// Draws the credit prompts for hand-set machine states and compares the packets linked into the
// ordering table with expected rectangles, then checks which presses start a player and what they
// cost. A prompt test writes the game's globals, calls draw_prompts_once, and reads the result
// through linked(), which turns the chain back into Piece values and empties the table for the
// next case. Screen positions are expected as literal numbers, while texture coordinates and sizes
// mostly come from the prompt table by way of at(). The start tests draw nothing: they set credits
// and button edges and call the rule directly.
struct Piece {
    int x, y, u, v, w, h;
    bool operator==(const Piece &o) const
    {
        return x == o.x && y == o.y && u == o.u && v == o.v && w == o.w && h == o.h;
    }
};

// Lets a failed vector comparison print readable pieces instead of raw bytes, as position, texture
// corner and size.
static std::ostream &operator<<(std::ostream &o, const Piece &p)
{
    return o << "{" << p.x << "," << p.y << " " << p.u << "," << p.v << " " << p.w << "x" << p.h << "}";
}

class Prompts : public FlowTest {
  protected:
    void SetUp() override
    {
        // The base fixture is set up before the sprites, and the table is cleared last, so the
        // first linked() call sees just what the test drew.
        FlowTest::SetUp();
        init_prompt_sprites();
        PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
    }
    // The prompt sprites entry 0 holds, in the order they were linked; the draw mode
    // must come first in the chain, so be linked last.
    static std::vector<Piece> linked()
    {
        // New packets go in at the head of an entry, so the chain runs from the last linked to the
        // first. The loop walks it backwards to get drawing order and stops one short, leaving out
        // the draw mode at the front.
        std::vector<LinkedPacket> chain = entry_packets(current_display_buffer, OT_FADE);
        std::vector<Piece> out;
        // An empty chain has no front() to check and nothing to clear. A chain holding the draw
        // mode alone also gives an empty list, so a test that must rule out even that looks at
        // entry_packets itself.
        if (chain.empty()) return out;
        EXPECT_EQ(chain.front().packet, reinterpret_cast<const uint8_t *>(&PromptDrawMode[current_display_index & 1]));
        for (auto it = chain.rbegin(); it != chain.rend() - 1; ++it) {
            const uint32_t *w = it->words();
            // The top byte is the rectangle command and the other three are the colour. At 128 per
            // channel the texture keeps its own brightness.
            EXPECT_EQ(w[0], 0x64808080u) << "an opaque textured rectangle in grey 128";
            EXPECT_EQ(w[2] >> 16, font_clut(0));
            // Each word packs two halves with the first value low: 0x00A7007A is x 122, y 167. The
            // int16_t casts keep the sign of a position left of or above the screen. In word 2 the
            // texture corner fills the low half, under the palette checked above.
            out.push_back({int16_t(w[1]), int16_t(w[1] >> 16), int(w[2] & 0xFF), int((w[2] >> 8) & 0xFF),
                           int(w[3] & 0xFFFF), int(w[3] >> 16)});
        }
        // Without this the next layout in a loop would read these packets again in front of its
        // own.
        PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
        return out;
    }
};

// Pieces of the font image as the table places them.
static Piece at(int x, int y, PromptPiece p)
{
    return {x, y, p.u, p.v, p.w, p.h};
}

// The single-line prompt shared by several layouts. Its tail is the one piece whose texture column
// varies, 44 in the free play row and 42 in the rows with credits, so a copy of START_TAIL is
// changed and the table stays as it is.
static std::vector<Piece> one_line_start(int tail_u)
{
    PromptPiece tail = prompt::START_TAIL;
    tail.u = uint8_t(tail_u);
    return {at(43, 168, prompt::START_HEAD), at(91, 168, prompt::MARK_1P), at(119, 171, prompt::JOINER),
            at(145, 168, prompt::MARK_2P), at(173, 168, tail)};
}

// Appends a shared run of pieces to a row's own. The left side is taken by value, so the caller's
// vector is not changed; it must be spelled as a vector, since a bare brace list cannot be an
// operand.
static std::vector<Piece> operator+(std::vector<Piece> a, const std::vector<Piece> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With this bit clear, the free play attract row expects two join prompts at the sides in place of
// the single line.
constexpr uint32_t TITLE = 0x800;
using namespace prompt;

struct Layout {
    const char *name;
    // The low byte picks the coinage and 0x100 gives each player a pool, so 0x10A is coinage 10
    // with separate pools. Decimal 17 is 0x11, free play.
    uint16_t coin_settings;
    uint8_t region;
    bool attract;
    uint32_t game_flags;
    // Indexed by pool. Coins already turned into credits still count here: 4 coins at 3 a credit
    // show as 1/3, and 1 coin leaves 2 to ask for. Rows with a shared pool mostly repeat the same
    // value in both slots.
    uint8_t credits[2], coins[2];
    // In free play, 0 gives the start prompt its turn and 0x80 the message. The blink follows the
    // position within 128 frames: 0xE0 is 224, or 96 into its period, so the message is off.
    uint16_t blanks; // VblankCounter
    // The comparison is by order as well as by place, so pieces must be listed as they are linked.
    // An empty list means no prompt is shown.
    std::vector<Piece> pieces;
};

TEST_F(Prompts, EachLayoutLinksItsPiecesAtTheirPlaces)
{
    const Layout layouts[] = {
        {"free play, attract title, message turn", 17, 0, true, TITLE, {}, {}, 0x80, {at(122, 167, FREE_PLAY)}},
        {"free play, attract title, start turn", 17, 0, true, TITLE, {}, {}, 0, one_line_start(44)},
        {"free play, blinked off", 17, 0, true, TITLE, {}, {}, 96, {}},
        {"free play, message turn blinked off", 17, 0, true, TITLE, {}, {}, 0xE0, {}},
        {"free play, attract without title", 17, 0, true, 0, {}, {}, 0, {at(9, 114, JOIN), at(213, 114, JOIN)}},
        {"3 coins 1 credit, 4 coins 1 credit, attract",
         10,
         0,
         true,
         TITLE,
         {1, 1},
         {4, 4},
         0,
         std::vector<Piece>{at(92, 214, CREDIT), at(165, 214, digit(1)), at(180, 214, glyph(GLYPH_OPEN)),
                            at(192, 214, digit(1)), at(204, 214, glyph(GLYPH_SLASH)), at(216, 214, digit(3)),
                            at(228, 214, glyph(GLYPH_CLOSE))} +
             one_line_start(42)},
        {"the fraction line does not blink",
         10,
         0,
         true,
         TITLE,
         {1, 1},
         {4, 4},
         100,
         {at(92, 214, CREDIT), at(165, 214, digit(1)), at(180, 214, glyph(GLYPH_OPEN)), at(192, 214, digit(1)),
          at(204, 214, glyph(GLYPH_SLASH)), at(216, 214, digit(3)), at(228, 214, glyph(GLYPH_CLOSE))}},
        {"3 coins 1 credit, 2 coins, title, player 2 playing",
         10,
         0,
         false,
         TITLE | GF_PLAYING_P2,
         {0, 0},
         {2, 2},
         0,
         {at(32, 99, COIN_HEAD), at(51, 114, digit(1)), at(12, 130, MORE), at(63, 130, widened(COIN_WORD, 38))}},
        {"3 coins 1 credit, 1 coin, attract: two more needed",
         10,
         0,
         true,
         TITLE,
         {0, 0},
         {1, 1},
         0,
         {at(92, 214, CREDIT), at(165, 214, digit(0)), at(180, 214, glyph(GLYPH_OPEN)), at(192, 214, digit(1)),
          at(204, 214, glyph(GLYPH_SLASH)), at(216, 214, digit(3)), at(228, 214, glyph(GLYPH_CLOSE)),
          at(80, 168, COIN_HEAD), at(138, 168, digit(2)), at(158, 168, MORE), at(207, 168, COINS_WORD)}},
        {"per player, credits only on side 2",
         0x100,
         0,
         true,
         TITLE,
         {0, 1},
         {0, 0},
         0,
         {at(25, 168, COIN), at(208, 214, CREDIT), at(287, 214, digit(1)), at(218, 162, widened(START_HEAD, 37)),
          at(202, 178, widened(START_TAIL, 99)), at(271, 162, MARK_2P)}},
        {"per player, nothing in either pool: one prompt in the middle",
         0x100,
         0,
         true,
         TITLE,
         {},
         {},
         0,
         {at(117, 168, COIN)}},
        {"per player, coins index, fraction line of pool 2",
         0x10A,
         0,
         true,
         TITLE,
         {0, 2},
         {0, 1},
         0,
         {at(11, 168, COIN_HEAD), at(65, 168, digit(3)), at(83, 168, COINS_WORD), at(172, 214, CREDITS),
          at(245, 214, digit(2)), at(260, 214, glyph(GLYPH_OPEN)), at(272, 214, digit(1)),
          at(284, 214, glyph(GLYPH_SLASH)), at(296, 214, digit(3)), at(308, 214, glyph(GLYPH_CLOSE)),
          at(218, 162, widened(START_HEAD, 37)), at(202, 178, widened(START_TAIL, 99)), at(271, 162, MARK_2P)}},
        {"per player, coins index, fraction line of pool 1",
         0x10A,
         0,
         true,
         TITLE,
         {1, 0},
         {2, 0},
         0,
         {at(8, 214, CREDIT), at(81, 214, digit(1)), at(96, 214, glyph(GLYPH_OPEN)), at(108, 214, digit(2)),
          at(120, 214, glyph(GLYPH_SLASH)), at(132, 214, digit(3)), at(144, 214, glyph(GLYPH_CLOSE)),
          at(34, 162, widened(START_HEAD, 37)), at(18, 178, widened(START_TAIL, 99)), at(89, 162, MARK_1P),
          at(195, 168, COIN_HEAD), at(249, 168, digit(3)), at(267, 168, COINS_WORD)}},
        {"player 1 playing without the title flag: a join prompt on the free side",
         0,
         0,
         false,
         GF_PLAYING_P1,
         {},
         {},
         0,
         {at(213, 114, JOIN)}},
        {"player 1 playing: the free side's title prompt",
         0,
         0,
         false,
         GF_PLAYING_P1 | TITLE,
         {},
         {},
         0,
         {at(217, 114, COIN)}},
        {"title layout with a credit: each side's start prompt",
         0,
         0,
         false,
         TITLE,
         {1, 1},
         {},
         0,
         {at(24, 104, START_HEAD), at(7, 124, START_TAIL), at(72, 104, MARK_1P), at(228, 104, START_HEAD),
          at(211, 124, START_TAIL), at(276, 104, MARK_2P)}},
        {"region 5, the two-coin entry, attract",
         3,
         5,
         true,
         TITLE,
         {},
         {},
         0,
         {at(103, 168, COIN_HEAD), at(157, 168, digit(2)), at(175, 168, widened(COINS_WORD, 47))}},
        {"region 4, the two-coin entry, title: side 1 a pixel lower",
         2,
         4,
         false,
         TITLE,
         {},
         {},
         0,
         {at(32, 100, COIN_HEAD), at(51, 115, digit(2)), at(33, 131, widened(COINS_WORD, 47)), at(236, 99, COIN_HEAD),
          at(255, 114, digit(2)), at(237, 130, widened(COINS_WORD, 47))}},
        {"region 4, a multiply index",
         1,
         4,
         true,
         TITLE,
         {2, 2},
         {},
         0,
         std::vector<Piece>{at(116, 214, CREDITS), at(195, 214, digit(2))} + one_line_start(42)},
        {"a coinage past the region's list draws nothing", 3, 4, true, TITLE, {}, {}, 0, {}},
        {"credits past 9 still show a digit",
         0,
         0,
         true,
         TITLE,
         {12, 12},
         {},
         0,
         std::vector<Piece>{at(116, 214, CREDITS), at(195, 214, digit(9))} + one_line_start(42)},
    };
    // The rows run in one fixture without a new SetUp, so every input a row depends on is written
    // again here.
    for (const Layout &l : layouts) {
        CoinSettings = l.coin_settings;
        RegionCode = l.region;
        AttractActive = l.attract;
        GameFlags = l.game_flags;
        VblankCounter = l.blanks;
        PromptSpriteCount = 0;
        for (int i = 0; i < 2; i++) {
            Coins.credits[i] = l.credits[i];
            Coins.coins[i] = l.coins[i];
        }
        draw_prompts_once();
        EXPECT_EQ(linked(), l.pieces) << l.name;
    }
}

// Digits lie 10 texels apart, so 9 is at column 90. Values outside 0 to 9 are held at the nearest
// end, which is what the row with 12 credits relies on to show a 9.
TEST_F(Prompts, DigitsStayOnTheDigitsOfTheFontImage)
{
    EXPECT_EQ(prompt::digit(9).u, 90);
    EXPECT_EQ(prompt::digit(10).u, 90);
    EXPECT_EQ(prompt::digit(-1).u, 0);
}

TEST_F(Prompts, BlinkShowsNinetySixFramesOfEvery128)
{
    int shown = 0;
    // 256 frames make two full periods, hence 2 × 96 = 192 shown. The total alone would not fix
    // where the gap falls, so the edges at 95, 96 and 128 are checked after it.
    for (int n = 0; n < 256; n++) {
        VblankCounter = uint16_t(n);
        shown += prompt_blink_on();
    }
    EXPECT_EQ(shown, 192);
    VblankCounter = 95;
    EXPECT_TRUE(prompt_blink_on());
    VblankCounter = 96;
    EXPECT_FALSE(prompt_blink_on());
    VblankCounter = 128;
    EXPECT_TRUE(prompt_blink_on());
}

TEST_F(Prompts, NothingIsLinkedWhileHeldAndNothingForASideWithTheGameOverBanner)
{
    CoinSettings = 17;
    AttractActive = 0;
    GameFlags = TITLE;
    // Chooses the free play message at a moment when the blink is on, so an empty result can only
    // come from the hold.
    VblankCounter = 0x80;
    PromptHold = 1;
    draw_prompts_once();
    // Stricter than linked(): not even the draw mode may be in the chain.
    EXPECT_TRUE(entry_packets(current_display_buffer, OT_FADE).empty());
    PromptHold = 0;
    // Banner on player 1's side alone, so what remains is player 2's message at x 222.
    PlayerRecords[0].flags = PF_GAME_OVER_BANNER;
    draw_prompts_once();
    EXPECT_EQ(linked(), std::vector<Piece>{at(222, 114, prompt::FREE_PLAY)});
}

TEST_F(Prompts, GameSettingsCanHideThePromptsOutsideTheAttract)
{
    GameSettings = 0x8;
    GameFlags = TITLE;
    draw_prompts_once();
    EXPECT_EQ(linked(), std::vector<Piece>{});
    // The setting stays on; the attract overrides it, and the coin prompt appears in the middle.
    AttractActive = 1;
    draw_prompts_once();
    EXPECT_EQ(linked(), std::vector<Piece>{at(117, 168, prompt::COIN)});
}

TEST_F(Prompts, TheOtherBuffersSpritesAreLeftAlone)
{
    SpriteRecord other_before;
    AttractActive = 1;
    GameFlags = TITLE;
    // Sprites are kept once per display buffer, because the GPU may still be reading the set for
    // the other one. The index is taken modulo 2, and the XOR picks the opposite set.
    const SpriteRecord &other = PromptSprites[0].sprite[(current_display_index & 1) ^ 1][0];
    other_before = other;
    draw_prompts_once();
    linked();
    EXPECT_EQ(memcmp(&other, &other_before, sizeof other), 0);
    // Shows that the draw did write a sprite, so the unchanged bytes above are not just the result
    // of drawing nothing.
    EXPECT_EQ(PromptSprites[0].sprite[current_display_index & 1][0].xy, screen_xy(117, 168));
}

class PlayerStart : public FlowTest {};

TEST_F(PlayerStart, AStartIsRefusedWhileTheRulesSaySo)
{
    // Credits are indexed by pool but presses by player. A refused start must leave credits and
    // the free play count as they were; a free play start raises the count and takes no credit.
    struct Case {
        const char *name;
        uint16_t coin_settings;
        uint32_t game_flags;
        uint8_t credits[2];
        uint16_t pressed[2];
        int player;
        int result;
        uint8_t credits_after[2];
        uint32_t free_plays;
    } cases[] = {
        {"a credit and START", 0, 0, {1, 1}, {INPUT_START, 0}, 0, 1, {0, 1}, 0},
        {"play frozen", 0, 0x2, {1, 1}, {INPUT_START, 0}, 0, 0, {1, 1}, 0},
        {"a game start in progress", 0, GF_BANNERS, {1, 1}, {INPUT_START, 0}, 0, 0, {1, 1}, 0},
        {"no credit", 0, 0, {0, 0}, {INPUT_START, 0}, 0, 0, {0, 0}, 0},
        {"already playing", 0, GF_PLAYING_P1, {1, 1}, {INPUT_START, 0}, 0, 0, {1, 1}, 0},
        {"START held, not new", 0, 0, {1, 1}, {0, 0}, 0, 0, {1, 1}, 0},
        {"another button", 0, 0, {1, 1}, {INPUT_SHOT1, 0}, 0, 0, {1, 1}, 0},
        {"player 2 takes the shared pool's credit", 0, 0, {2, 2}, {0, INPUT_START}, 1, 1, {1, 2}, 0},
        {"player 2 with its own pool", 0x100, 0, {0, 2}, {0, INPUT_START}, 1, 1, {0, 1}, 0},
        {"player 2's pool empty", 0x100, 0, {2, 0}, {0, INPUT_START}, 1, 0, {2, 0}, 0},
        {"free play without credits", 17, 0, {0, 0}, {INPUT_START, 0}, 0, 1, {0, 0}, 1},
        {"free play, still frozen", 17, 0x2, {0, 0}, {INPUT_START, 0}, 0, 0, {0, 0}, 0},
    };
    for (const Case &c : cases) {
        // Clears the free play count too, so each row can expect an absolute 0 or 1.
        memset(&Coins, 0, sizeof Coins);
        CoinSettings = c.coin_settings;
        CreditSlot[0] = 0;
        // Maps player 2 to a pool, as the boot does from the same setting. With the shared pool,
        // credits {2, 2} become {1, 2} when player 2 starts, since pool 0 pays.
        CreditSlot[1] = (c.coin_settings >> 8) == 1 ? 1 : 0;
        GameFlags = c.game_flags;
        for (int i = 0; i < 2; i++) {
            Coins.credits[i] = c.credits[i];
            // These are press edges, not held buttons, so START held down from before is simply 0
            // here.
            NewlyPressed[i] = c.pressed[i];
        }
        EXPECT_EQ(try_start_player(c.player), c.result) << c.name;
        EXPECT_EQ(Coins.credits[0], c.credits_after[0]) << c.name;
        EXPECT_EQ(Coins.credits[1], c.credits_after[1]) << c.name;
        EXPECT_EQ(Coins.free_play_counter, c.free_plays) << c.name;
    }
}

TEST_F(PlayerStart, ModeCommandsNeedACreditInThePlayersPoolOrFreePlay)
{
    struct Case {
        uint16_t coin_settings;
        uint8_t credits[2];
        int allowed[2];
    } cases[] = {
        {0, {0, 0}, {0, 0}},     {0, {1, 0}, {1, 1}},     {0, {0, 1}, {0, 0}},
        {0x100, {1, 0}, {1, 0}}, {0x100, {0, 1}, {0, 1}}, {17, {0, 0}, {1, 1}},
    };
    // CreditSlot is not touched, so the pools are told apart by CoinSettings: credits {1, 0} allow
    // both players at 0 but just player 1 at 0x100. One credit satisfies both questions in a row,
    // so asking does not spend it.
    for (const Case &c : cases) {
        CoinSettings = c.coin_settings;
        Coins.credits[0] = c.credits[0];
        Coins.credits[1] = c.credits[1];
        for (int p = 0; p < 2; p++)
            EXPECT_EQ(PlaySeams.commands_allowed(p), c.allowed[p]) << std::hex << c.coin_settings << " player " << p;
    }
}
