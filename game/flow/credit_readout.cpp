/*
 * Places the sprites that show a player's credits and the coins still to pay. build_credit_readout
 * gathers the pool's counts and the coinage into a Readout, then the coinage rule and the title
 * layout pick the function that places the pieces. Those pieces go into slots from 0 up, and
 * set_count must be given their number. The fraction line stands apart: it uses slots from
 * FRACTION_LINE_FIRST, is not counted and links itself.
 */
#include "game/cabinet/coins.h"
#include "game/cabinet/eeprom_data.h"
#include "game/flow/credits.h"

namespace {

using namespace prompt;

// pool says which counters are read and side which sprites are placed; the two are passed in
// separately and can differ.
struct Readout {
    int pool, side, credits, coins;
    bool title;
    Coinage coinage;
    int plural_w, singular_w;
};

void set_count(int count)
{
    PromptSpriteCount = count;
}

void multiply_readout(const Readout &r)
{
    static const int16_t coin_x[2] = {13, 217};
    if (r.credits || r.coins) {
        place_prompt(r.side, 0, r.credits == 1 ? CREDIT : CREDITS, 116, 214);
        place_prompt(r.side, 1, digit(r.credits), 195, 214);
        set_count(2);
    } else if (r.title) {
        place_prompt(r.side, 0, COIN, coin_x[r.side & 1], 114);
        set_count(1);
    } else {
        place_prompt(r.side, 0, COIN, 117, 168);
        set_count(1);
    }
}

int coins_still_needed(const Readout &r)
{
    // A full price already paid starts over: with n = 3, one coin leaves 2 and three coins leave
    // 3, so the result is never 0. n itself must not be 0, as it divides.
    return r.coinage.n - r.coins % r.coinage.n;
}

// "Insert / N / coins", or "insert / k / more coin(s)" once some are paid.
void coins_title_readout(const Readout &r)
{
    int s = r.side & 1;
    static const int16_t head_x[2] = {32, 236}, digit_x[2] = {51, 255}, word_x[2] = {33, 237};
    if (r.coins == 0) {
        // Region 4 lowers side 0's prompt by a pixel.
        int dy = (RegionCode == 4 && s == 0) ? 1 : 0;
        place_prompt(r.side, 0, COIN_HEAD, head_x[s], 99 + dy);
        place_prompt(r.side, 1, digit(r.coinage.n), digit_x[s], 114 + dy);
        place_prompt(r.side, 2, widened(COINS_WORD, r.plural_w), word_x[s], 130 + dy);
        set_count(3);
        return;
    }
    int k = coins_still_needed(r);
    place_prompt(r.side, 0, COIN_HEAD, head_x[s], 99);
    place_prompt(r.side, 1, digit(k), digit_x[s], 114);
    // The first index is 1 for a single coin, whose narrower word moves both pieces right, by 4
    // pixels on side 0 and 2 on side 1.
    static const int16_t more_x[2][2] = {{8, 214}, {12, 216}}, word_after_x[2][2] = {{59, 265}, {63, 267}};
    int one = k == 1 ? 1 : 0;
    place_prompt(r.side, 2, MORE, more_x[one][s], 130);
    place_prompt(r.side, 3, one ? widened(COIN_WORD, r.singular_w) : widened(COINS_WORD, r.plural_w),
                 word_after_x[one][s], 130);
    set_count(4);
}

int chute_type(void)
{
    return (CoinSettings >> 8) & 3;
}

// "Credit(s) c (paid/price)" along the bottom; linked here, not blinking.
void fraction_line(const Readout &r)
{
    int type = chute_type(), dx = type == 1 ? (r.pool ? 80 : -84) : 0;
    // Chute type 1 links a line for either side, moved left or right by pool. Types 0 and 2 keep
    // the line in the middle, so only side 0 links it; type 3 links none.
    bool linked = type == 1 || ((type == 0 || type == 2) && r.side == 0);
    // At 9 credits only the word and the digit are placed, without the fraction.
    int f = FRACTION_LINE_FIRST, n = r.credits == 9 ? 2 : 7;
    place_prompt(r.side, f, r.credits <= 1 ? CREDIT : CREDITS, 92 + dx, 214);
    place_prompt(r.side, f + 1, digit(r.credits), 165 + dx, 214);
    if (n == 7) {
        place_prompt(r.side, f + 2, glyph(GLYPH_OPEN), 180 + dx, 214);
        place_prompt(r.side, f + 3, digit(r.coins % r.coinage.n), 192 + dx, 214);
        place_prompt(r.side, f + 4, glyph(GLYPH_SLASH), 204 + dx, 214);
        place_prompt(r.side, f + 5, digit(r.coinage.n), 216 + dx, 214);
        place_prompt(r.side, f + 6, glyph(GLYPH_CLOSE), 228 + dx, 214);
    }
    if (linked) link_prompts(r.side, f, n);
}

void still_needed_line(const Readout &r)
{
    int k = coins_still_needed(r), one = k == 1 ? 1 : 0;
    PromptPiece word = one ? widened(COIN_WORD, r.singular_w) : widened(COINS_WORD, r.plural_w);
    if (chute_type() == 1) {
        place_prompt(r.side, 0, COIN_HEAD, 136, 153);
        place_prompt(r.side, 1, digit(k), 155, 168);
        place_prompt(r.side, 2, MORE, one ? 116 : 112, 183);
        place_prompt(r.side, 3, word, one ? 167 : 163, 183);
    } else {
        place_prompt(r.side, 0, COIN_HEAD, 80, 168);
        place_prompt(r.side, 1, digit(k), 138, 168);
        place_prompt(r.side, 2, MORE, 158, 168);
        place_prompt(r.side, 3, word, 207, 168);
    }
    set_count(4);
}

void coins_attract_readout(const Readout &r)
{
    if (r.credits == 0 && r.coins == 0) {
        place_prompt(r.side, 0, COIN_HEAD, 103, 168);
        place_prompt(r.side, 1, digit(r.coinage.n), 157, 168);
        place_prompt(r.side, 2, widened(COINS_WORD, r.plural_w), 175, 168);
        set_count(3);
        return;
    }
    fraction_line(r);
    // With a credit in hand the fraction line is enough, so the count goes to 0 and the request
    // for more coins is left out.
    if (r.credits > 0)
        set_count(0);
    else
        still_needed_line(r);
}

} // namespace

void build_credit_readout(int pool, int title_layout, int side)
{
    Readout r;
    r.pool = pool & 1;
    r.side = side & 1;
    r.credits = Coins.credits[r.pool];
    r.coins = Coins.coins[r.pool];
    r.title = title_layout != 0;
    r.coinage = coinage_in(RegionCode);
    // The short lists of regions 4 and 5 always take the title layout's word widths.
    bool wide = r.title || RegionCode == 4 || RegionCode == 5;
    r.plural_w = wide ? 47 : 46;
    r.singular_w = wide ? 38 : 37;
    // A rule other than these two places nothing and leaves PromptSpriteCount as it was.
    if (r.coinage.rule == RULE_MULTIPLY)
        multiply_readout(r);
    else if (r.coinage.rule == RULE_COINS && r.title)
        coins_title_readout(r);
    else if (r.coinage.rule == RULE_COINS)
        coins_attract_readout(r);
}
