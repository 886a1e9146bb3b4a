/*
 * Runs the end of one player's game as a state machine over sub_state, one step per call of
 * run_top_out_step. Rows 1 to 21 are greyed, then a versus game parks in STEP_VERSUS_WAIT while
 * other games pass through ranking, name entry and the banner to end_game. timer is first the row
 * being greyed and later the banner's countdown. Tests read game_flags, but changes go to the
 * shadow word.
 */
#include "game/play/play_topout.h"

#include <cstring>

#include "game/play/grades.h"
#include "game/play/mode_commands.h"
#include "game/play/play_frame.h"
#include "game/play/play_move.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"

namespace {

uint32_t &game_flags()
{
    return *PlayWords.game_flags;
}
uint32_t &shadow_flags()
{
    return *PlayWords.game_flags_shadow;
}
bool versus()
{
    return game_flags() & GF_VERSUS;
}
bool start_held(const PlayerRecord *p)
{
    return held_input(p->index) & IN_START;
}

void step_grey_row(PlayerRecord *p)
{
    if (leave_requested(p) || game_frozen()) return;
    p->sub_state = STEP_TOP_OUT_NEXT_ROW;
    lock_piece(p);
    grey_field_row(p, p->timer);
    // Four calls of step_next_row count this down through 3, 2, 1 and 0, so without Start a new
    // row greys on every fifth call.
    p->step_timer = 4;
}

void step_next_row(PlayerRecord *p)
{
    if (leave_requested(p) || game_frozen()) return;
    close_joining();
    // Start zeroes the wait and must skip the decrement, as the unsigned timer would wrap from 0
    // to 65535.
    if (start_held(p))
        p->step_timer = 0;
    else if (--p->step_timer)
        return;
    p->timer++;
    // Row 21, the hidden spawn row, is the last to be greyed.
    if (p->timer < 22) {
        p->sub_state = STEP_TOP_OUT_GREY;
        return;
    }
    p->sub_state = STEP_RANKING;
    if (versus()) {
        p->sub_state = STEP_VERSUS_WAIT;
        shadow_flags() |= GF_RESET;
    }
}

void step_ranking(PlayerRecord *p)
{
    if (p->flags & PF_FINISHED) return;
    p->sub_state = STEP_NAME_ENTRY;
    p->name_entry = PlaySeams.name_entry_record(p->index & 1);
    // Byte 20 takes the place and byte 19 whether there is one. Outside normal mode both stay 0
    // from the memset, so step_name_entry asks for no name.
    if (p->name_entry) {
        std::memset(p->name_entry, 0, 26);
        if (player_in_normal_mode(p)) {
            uint8_t place = uint8_t(PlaySeams.rank_result(p));
            p->name_entry[20] = place;
            p->name_entry[19] = place != 0;
        }
    }
    close_joining();
}

BannerQuad game_over_quad(const PlayerRecord *p)
{
    BannerQuad q{};
    q.font = 0;
    q.clut = 0x43E;
    q.u0 = 112, q.v0 = 110, q.u1 = 205, q.v1 = 122;
    bool one_field = !(game_flags() & (GF_TWO_FIELDS | GF_VERSUS));
    q.x0 = int16_t(one_field ? 114 : (p->index ? 216 : 11));
    // The size equals the texture's, 205 - 112 = 93 by 122 - 110 = 12, so nothing is scaled.
    q.x1 = int16_t(q.x0 + 93);
    q.y0 = 114, q.y1 = 126;
    q.r = q.g = q.b = 128;
    q.ot_entry = 4;
    return q;
}

void step_banner_set_up(PlayerRecord *p)
{
    if (leave_requested(p) || game_frozen()) return;
    close_joining();
    p->timer = 240;
    p->sub_state = STEP_BANNER;
    BannerQuad q = game_over_quad(p);
    PlaySeams.draw_banner(p, &q, BANNER_SET_BOTH);
    p->flags |= PF_GAME_OVER_BANNER;
    spawn_secret_grade_mark(p);
}

void step_name_entry(PlayerRecord *p)
{
    close_joining();
    // Stays in this step until enter_name returns 0. With no record or no place it goes straight
    // on, and the banner set-up runs in the same call.
    if (p->name_entry && p->name_entry[19] && PlaySeams.enter_name(p->name_entry, p)) return;
    p->sub_state = STEP_BANNER_SET_UP;
    step_banner_set_up(p);
}

void end_game(PlayerRecord *p)
{
    p->state = PLAYER_WAITING;
    p->sub_state = 0;
    clear_mode_command_progress(p->index);
    p->level = 0;
    uint32_t own = p->index ? GF_PLAYING_P2 : GF_PLAYING_P1;
    uint32_t other = p->index ? GF_PLAYING_P1 : GF_PLAYING_P2;
    shadow_flags() &= ~own;
    // With two fields the join bit is left alone; otherwise joining opens only while the other
    // player is still playing.
    if (!(game_flags() & GF_TWO_FIELDS)) {
        if (game_flags() & other)
            shadow_flags() |= GF_JOIN_OPEN;
        else
            shadow_flags() &= ~GF_JOIN_OPEN;
    }
    shadow_flags() |= GF_RESET;
    p->flags &= ~PF_GAME_OVER_BANNER;
    if (player_in_normal_mode(p)) {
        if (p->flags & PF_VERSUS_GAME)
            PlaySeams.save_vs_statistics(p->play_time);
        else
            PlaySeams.save_play_statistics(p->play_time);
    }
    clear_player_modes(p);
    PlaySeams.clear_item_icon(p->index);
}

void step_banner(PlayerRecord *p)
{
    if (leave_requested(p) || game_frozen()) return;
    close_joining();
    draw_secret_grade_text(p);
    // A timer of 1 makes the decrement below reach 0 at once. In versus the countdown stands
    // still, because versus() is tested first.
    if (start_held(p)) p->timer = 1;
    if (!versus() && --p->timer == 0) {
        end_game(p);
        return;
    }
    BannerQuad q = game_over_quad(p);
    q.clut = (PlaySeams.frame_counter() & 2) ? 0x43E : 0x47E;
    PlaySeams.draw_banner(p, &q, BANNER_LINK);
}

void step_top_out(PlayerRecord *p)
{
    p->timer = 1;
    p->step_timer = 4;
    p->sub_state = STEP_TOP_OUT_GREY;
    close_joining();
    PlaySeams.release_voice(6 + p->index);
    step_grey_row(p);
}

} // namespace

void close_joining()
{
    if (!(game_flags() & GF_TWO_FIELDS)) shadow_flags() &= ~GF_JOIN_OPEN;
}

void run_top_out_step(PlayerRecord *p)
{
    switch (p->sub_state) {
    case STEP_TOP_OUT: step_top_out(p); return;
    case STEP_TOP_OUT_GREY: step_grey_row(p); return;
    case STEP_TOP_OUT_NEXT_ROW: step_next_row(p); return;
    case STEP_RANKING: step_ranking(p); return;
    case STEP_NAME_ENTRY: step_name_entry(p); return;
    case STEP_BANNER_SET_UP: step_banner_set_up(p); return;
    case STEP_BANNER: step_banner(p); return;
    case STEP_VERSUS_WAIT: leave_requested(p); return;
    default: return;
    }
}
