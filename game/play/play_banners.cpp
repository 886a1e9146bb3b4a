/*
 * Steps a player through six timed stages, fade in, hold and fade out for READY and then for GO,
 * with sub_state naming the stage and timer counting within it. A call draws the banner for the
 * current timer and then advances it; when the stage's length is reached the timer restarts and
 * sub_state moves on. The last stage hands over to STEP_SPAWN and lets the clock run.
 */
#include "game/play/play_banners.h"

#include "game/play/play_frame.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"

namespace {

bool two_fields()
{
    return *PlayWords.game_flags & GF_TWO_FIELDS;
}

// Banner steps: which banner, its length and its colour ramp.
struct BannerStep {
    uint8_t step;
    uint8_t go;
    uint8_t semi_transparent;
    uint16_t length;
};

const BannerStep BannerSteps[] = {
    {STEP_READY_IN, 0, 1, 26}, {STEP_READY_HOLD, 0, 0, 31}, {STEP_READY_OUT, 0, 1, 26},
    {STEP_GO_IN, 1, 1, 26},    {STEP_GO_HOLD, 1, 0, 31},    {STEP_GO_OUT, 1, 1, 26},
};

// The ramps assume t from 0 to 25, matching the length of 26: 5 * t ends at 125 and 150 - 6 * t at
// 0. A longer fade out would run below 0 and wrap in the byte.
void banner_colour(uint8_t step, int t, BannerQuad *q)
{
    switch (step) {
    case STEP_READY_IN:
    case STEP_GO_IN: q->r = q->g = q->b = uint8_t(5 * t); break;
    case STEP_READY_OUT:
        q->r = uint8_t(150 - 6 * t);
        q->g = q->b = uint8_t(125 - 5 * t);
        break;
    case STEP_GO_OUT: q->r = q->g = q->b = uint8_t(125 - 5 * t); break;
    default: q->r = q->g = q->b = 128; break;
    }
}

BannerQuad banner_quad(const PlayerRecord *p, const BannerStep &s, int t)
{
    BannerQuad q{};
    q.font = 2;
    q.clut = 0x7A48;
    q.ot_entry = 2;
    q.semi_transparent = s.semi_transparent;
    q.second_quad = s.step == STEP_READY_HOLD;
    bool two = two_fields();
    if (!s.go) {
        q.u0 = 0, q.v0 = 211, q.u1 = 100, q.v1 = 230;
        q.x0 = int16_t(two ? (p->index ? 211 : 6) : 110);
        q.x1 = int16_t(q.x0 + 100);
        q.y0 = 110, q.y1 = 129;
    } else {
        q.u0 = 112, q.v0 = 211, q.u1 = 158, q.v1 = 227;
        q.x0 = int16_t(two ? (p->index ? 238 : 33) : 137);
        q.x1 = int16_t(q.x0 + 46);
        q.y0 = 112, q.y1 = 128;
    }
    banner_colour(s.step, t, &q);
    return q;
}

void finish_banner_step(PlayerRecord *p, const BannerStep &s, const BannerQuad &q)
{
    if (s.step == STEP_READY_IN || s.step == STEP_GO_IN) {
        play_sound(s.go ? 33 : 32);
        PlaySeams.draw_banner(p, &q, BANNER_COPY_OTHER);
    }
    if (s.step == STEP_GO_OUT) {
        p->sub_state = STEP_SPAWN;
        p->flags &= ~PF_CLOCK_STOPPED;
        return;
    }
    // Relies on the step values following each other in banner order.
    p->sub_state = uint8_t(s.step + 1);
}

void step_banner(PlayerRecord *p, const BannerStep &s)
{
    if (leave_requested(p)) return;
    BannerQuad q = banner_quad(p, s, p->timer);
    PlaySeams.draw_banner(p, &q, BANNER_LINK);
    // Checked after drawing, so a frozen game still shows the banner with its timer standing.
    if (game_frozen()) return;
    if (++p->timer < s.length) return;
    p->timer = 0;
    finish_banner_step(p, s, q);
}

} // namespace

bool run_banner_step(PlayerRecord *p)
{
    for (const BannerStep &s : BannerSteps)
        if (s.step == p->sub_state) {
            step_banner(p, s);
            return true;
        }
    return false;
}
