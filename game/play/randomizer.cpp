/*
 * Deals pieces as types 0 to 6, stored in next_piece as type + 2. deal_first_piece seeds the
 * player's generator and history, which deal_next_piece then advances, so it must run first.
 */
#include "game/play/randomizer.h"

#include <cstring>

#include "game/play/play_seams.h"
#include "game/play/player.h"

namespace {

uint8_t draw_type(PlayerRecord *p)
{
    return uint8_t(next_piece_random(&p->seed, 1) % 7);
}

bool recently_dealt(const PlayerRecord *p, uint8_t type)
{
    for (int i = 0; i < 4; i++)
        if (p->history[i] == type) return true;
    return false;
}

// A demo byte is the whole piece code; one with no real kind keeps the drawn
// piece rather than index the shape table out of range.
void apply_demo_piece(PlayerRecord *p)
{
    if (!(*PlayWords.game_flags & GF_DEMO_PIECES) || !PlayWords.demo_pieces) return;
    if (p->pieces_dealt >= PlayWords.demo_pieces_size) return;
    uint8_t code = PlayWords.demo_pieces[p->pieces_dealt];
    uint8_t kind = code & PIECE_KIND_MASK;
    if (kind >= KIND_I && kind <= KIND_T) p->next_piece = code;
}

} // namespace

uint32_t next_piece_random(uint32_t *seed, int store)
{
    // The product wraps at 32 bits. From seed 0, s is 12345 and the result 12345 >> 10 = 12, which
    // draw_type reduces to 5.
    uint32_t s = *seed * 1103515245u + 12345u;
    if (store) *seed = s;
    return (s >> 10) & 0x7FFF;
}

void deal_first_piece(PlayerRecord *p, uint16_t global_seed)
{
    p->seed = global_seed;
    uint8_t t = draw_type(p);
    while (t == 1 || t == 2 || t == 5) t = draw_type(p);
    p->next_piece = PieceCode(t + 2);
    // Only the first four entries are compared, so the three 1s make Z unlikely for the next three
    // deals.
    const uint8_t history[8] = {t, 1, 1, 1, 2, 2, 2, 2};
    std::memcpy(p->history, history, sizeof history);
}

void deal_next_piece(PlayerRecord *p)
{
    uint8_t t = draw_type(p);
    // Each retry discards one draw and tests the next. After two retries a last draw is taken
    // unchecked, so repeats remain possible.
    for (int retry = 0; retry < 2 && recently_dealt(p, t); retry++) {
        draw_type(p);
        t = draw_type(p);
    }
    if (recently_dealt(p, t)) t = draw_type(p);
    std::memmove(p->history + 1, p->history, 7);
    p->history[0] = t;
    p->next_piece = PieceCode(t + 2);
    apply_demo_piece(p);
}
