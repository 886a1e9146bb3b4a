/*
 * Runs one player for one frame: update_player picks a handler by state, and while playing,
 * play_frame runs the step named by sub_state. A piece goes from spawn through falling and lock to
 * the ARE, with a clear delay and a collapse in between when rows are full, then through pre-spawn
 * to the next spawn. A step hands over by writing sub_state, and a timer where needed, so the next
 * step starts on a later call. PF_LEAVE breaks this loop and leads through the reset and start
 * states to a new game.
 */
#include "game/play/play_frame.h"

#include "game/play/mode_commands.h"
#include "game/play/play_banners.h"
#include "game/play/play_clear.h"
#include "game/play/play_move.h"
#include "game/play/play_seams.h"
#include "game/play/play_topout.h"
#include "game/play/player.h"
#include "game/play/randomizer.h"

namespace {

// Spawn effects by the kind of the new next piece (16 so any kind nibble
// indexes it).
const uint8_t SpawnSoundTable[16] = {0, 0, 24, 21, 22, 19, 20, 18, 23};

uint32_t &game_flags()
{
    return *PlayWords.game_flags;
}
uint32_t &shadow_flags()
{
    return *PlayWords.game_flags_shadow;
}
bool hold(const PlayerRecord *p)
{
    return p->flags & PF_HOLD;
}
bool developer_controls()
{
    return *PlayWords.developer_flags & 0x2;
}

void step_start(PlayerRecord *p)
{
    if ((game_flags() & GF_VERSUS) || *PlayWords.attract_active) {
        p->flags &= ~(PF_CLOCK_STOPPED | PF_TOP_OUT_REQUEST);
        p->sub_state = STEP_SPAWN;
    } else {
        p->timer = 0;
        p->sub_state = STEP_READY_IN;
    }
    shadow_flags() &= ~GF_BANNERS;
}

// The counter rises by one per spawn while no item is busy. From 0 it reaches 19 on the 19th
// spawn, so the 20th calls pick_item; it is not cleared here.
void count_item_spawn(PlayerRecord *p)
{
    if (!(game_flags() & GF_VERSUS) || (game_flags() & GF_NO_ITEMS)) return;
    if (p->pieces_since_item >= 19)
        PlaySeams.pick_item(p);
    else if (p->busy_item == 0)
        p->pieces_since_item++;
}

void step_spawn(PlayerRecord *p)
{
    if (leave_requested(p) || game_frozen() || hold(p)) return;
    p->flags &= ~(PF_HOLD | PF_LEAVE | PF_BREAK_NOW | PF_TOP_OUT_REQUEST);
    // Waiting rows rise before a piece is dealt, so next_piece is untouched and this step runs
    // again once rising_rows is 0.
    if (p->rising_rows) {
        p->sub_state = STEP_RISE;
        if (p->flags & PF_MODE_UKI) play_sound(40);
        p->flags |= PF_FIELD_BUSY;
        return;
    }
    p->pieces_dealt++;
    p->active_piece = p->next_piece;
    deal_next_piece(p);
    if (p->flags & PF_MODE_BIG) p->active_piece = PieceCode((p->active_piece & ~PIECE_FORM_MASK) | FORM_BIG);
    p->x = 4;
    // Row 21 with a full fraction: at a gravity of 1024 the piece needs 64 frames to reach row 20.
    p->y = (21u << 16) | 0xFFFF;
    p->rotation = 0;
    place_spawned_piece(p);
    count_item_spawn(p);
    p->lock_counter = LOCK_DELAY;
    // place_spawned_piece may have turned and dropped the piece, so the position it left is
    // tested; an overlap goes straight to the top-out.
    if (piece_collides(p, p->x, int(p->y >> 16), p->rotation)) {
        p->sub_state = STEP_TOP_OUT;
        p->flags &= ~PF_IN_GAME;
        return;
    }
    play_sound((p->active_piece & PIECE_ITEM_MARK) ? 31 : SpawnSoundTable[p->next_piece & PIECE_KIND_MASK]);
    SoftDropFrames[p->index & 1] = 0;
    p->sub_state = STEP_FALLING;
}

// Developer controls of the falling step; true when the frame ends here.
bool developer_falling_controls(PlayerRecord *p)
{
    if (!developer_controls()) return false;
    if (pressed_input(p->index) & 0x0040) {
        DebugItemCounter = uint8_t((DebugItemCounter + 1) % 18);
        // The mask drops bit 8 and bits 11 to 15, then the counter is added from bit 11 up:
        // counter 2 adds 0x1000 + 0x900 = 0x1900.
        p->next_piece = PieceCode((p->next_piece & 0x6FF) + (DebugItemCounter << 11) + 0x900);
    }
    if (!(held_input(p->index) & 0x0020)) return false;
    p->flags |= PF_BREAK_NOW;
    return true;
}

// Rotates, shifts, then drops, so the shift is tested with the new rotation and the landing in the
// new column. Under hold nothing moves, but a spent lock counter or a piece already marked locked
// still leads to STEP_LOCK.
void step_falling(PlayerRecord *p)
{
    if (leave_requested(p) || game_frozen()) return;
    if (p->flags & PF_BREAK_NOW) {
        p->flags &= ~(PF_LEAVE | PF_BREAK_NOW | PF_TOP_OUT_REQUEST);
        shatter_piece(p);
        p->sub_state = STEP_PRE_SPAWN;
        return;
    }
    if (!hold(p)) {
        if (developer_falling_controls(p)) return;
        uint16_t shift = read_shift_input(p, p->index);
        if (p->lock_counter != 0) {
            rotate_falling_piece(p);
            shift_falling_piece(p, shift);
        }
        drop_falling_piece(p);
    }
    if (p->active_piece & PIECE_LOCKED) p->lock_counter = 0;
    if (p->lock_counter > 0) return;
    if (p->lock_flash == 0) p->lock_flash = 1;
    p->sub_state = STEP_LOCK;
}

void step_lock(PlayerRecord *p)
{
    // step_falling leaves lock_flash non-zero and no step here counts it down; the cells are
    // written only once it is back at 0 or below.
    if (leave_requested(p) || p->lock_flash > 0) return;
    p->lock_flash = 0;
    if (game_flags() & GF_VERSUS) take_lock_snapshot(p);
    lock_piece(p);
    if (developer_controls() && (held_input(p->index) & 0x0002))
        for (int row = 1; row <= 20; row++)
            for (int col = 1; col <= 10; col++) p->field.cell[row][col] = 0;
    clear_full_rows(p);
    if (p->cleared_rows) {
        p->sub_state = STEP_CLEAR_DELAY;
        p->timer = 40;
        play_sound(6);
        p->flags |= PF_FIELD_BUSY;
    } else {
        p->sub_state = STEP_ARE;
        p->timer = 25;
    }
}

void step_clear_delay(PlayerRecord *p)
{
    if (hold(p) || leave_requested(p) || game_frozen()) return;
    if (--p->timer) return;
    p->sub_state = STEP_COLLAPSE;
    // Bit 31 goes before step_collapse tests the mask, so a mask holding only that bit gets the
    // delay but no collapse.
    p->cleared_rows &= ~0x80000000u;
}

// Tests neither hold nor freeze. The rows are removed before the leave test, so a leaving player
// still gets the collapse but starts no item effect.
void step_collapse(PlayerRecord *p)
{
    p->sub_state = STEP_ARE;
    p->timer = 25;
    p->step_timer = 0;
    p->shift_counter = 0;
    if (p->cleared_rows) {
        collapse_cleared_rows(p);
        play_sound(3);
        p->cleared_rows = 0;
    }
    if (leave_requested(p)) return;
    if ((game_flags() & GF_VERSUS) && p->pending_item) PlaySeams.start_item_effect(p->pending_item, p);
}

void end_are(PlayerRecord *p)
{
    p->sub_state = STEP_PRE_SPAWN;
    p->step_timer = 0;
    p->flags &= ~(PF_FIELD_BUSY | PF_TOP_OUT_REQUEST);
    advance_level_after_are(p);
    if (!*PlayWords.attract_active) check_field_danger(p);
}

// A held direction charges shift_counter: from 0 it reaches 25 over the ARE, past the 13 that
// read_shift_input asks for, so if still held it shifts the next piece on its first falling frame.
void step_are(PlayerRecord *p)
{
    if (hold(p)) {
        if (p->timer == 0) end_are(p);
        return;
    }
    if (leave_requested(p)) return;
    p->timer--;
    if (held_input(p->index) & (IN_LEFT | IN_RIGHT))
        p->shift_counter++;
    else
        p->shift_counter = 0;
    if (p->timer == 0) end_are(p);
}

void step_rise(PlayerRecord *p)
{
    if (leave_requested(p) || game_frozen()) return;
    // Going from row 20 down reads each row before it is overwritten; the old row 20 is lost and
    // row 21 stays.
    for (int row = 20; row >= 2; row--)
        for (int col = 0; col < FIELD_COLUMNS; col++) p->field.cell[row][col] = p->field.cell[row - 1][col];
    for (int col = 1; col <= 10; col++) p->field.cell[1][col] = p->rising_queue.cell[0][col - 1] & PIECE_KIND_MASK;
    for (int row = 0; row < RISING_QUEUE_ROWS - 1; row++)
        for (int col = 0; col < 10; col++) p->rising_queue.cell[row][col] = p->rising_queue.cell[row + 1][col];
    for (int col = 0; col < 10; col++) p->rising_queue.cell[RISING_QUEUE_ROWS - 1][col] = 0;
    p->sub_state = STEP_RISE_PAUSE;
    p->timer = 4;
    p->rising_rows--;
    play_sound(4);
}

// Holds each risen row for 4 frames. Three rows take 3 rise calls, 12 pause frames and the closing
// 15, 30 in all.
void step_rise_pause(PlayerRecord *p)
{
    if (leave_requested(p) || game_frozen() || hold(p)) return;
    if (--p->timer) return;
    if (p->rising_rows) {
        p->sub_state = STEP_RISE;
        return;
    }
    p->sub_state = STEP_RISE_END;
    p->timer = 15;
}

// Returns to pre-spawn without end_are, so risen rows bring no level step.
void step_rise_end(PlayerRecord *p)
{
    if (leave_requested(p) || game_frozen() || hold(p)) return;
    if (--p->timer) return;
    p->flags &= ~(PF_LEAVE | PF_FIELD_BUSY | PF_TOP_OUT_REQUEST);
    p->sub_state = STEP_PRE_SPAWN;
}

void step_pre_spawn(PlayerRecord *p)
{
    if (leave_requested(p) || game_frozen() || hold(p)) return;
    // With PF_ITEM_RESUME set, the spawn waits until PF_ITEM_WAIT has been cleared elsewhere.
    if (p->flags & PF_ITEM_RESUME) {
        if (p->flags & PF_ITEM_WAIT) return;
        p->flags &= ~(PF_HOLD | PF_LEAVE | PF_TOP_OUT_REQUEST | PF_ITEM_WAIT | PF_ITEM_RESUME);
    }
    p->sub_state = STEP_SPAWN;
}

void dispatch_step(PlayerRecord *p)
{
    switch (p->sub_state) {
    case STEP_START: step_start(p); return;
    case STEP_SPAWN: step_spawn(p); return;
    case STEP_FALLING: step_falling(p); return;
    case STEP_LOCK: step_lock(p); return;
    case STEP_CLEAR_DELAY: step_clear_delay(p); return;
    case STEP_COLLAPSE: step_collapse(p); return;
    case STEP_ARE: step_are(p); return;
    case STEP_RISE: step_rise(p); return;
    case STEP_RISE_PAUSE: step_rise_pause(p); return;
    case STEP_RISE_END: step_rise_end(p); return;
    case STEP_BETWEEN_BANNERS: p->sub_state = STEP_GO_IN; return;
    case STEP_PRE_SPAWN: step_pre_spawn(p); return;
    default: break;
    }
    if (!run_banner_step(p)) run_top_out_step(p);
}

// Secret commands and joining while the player waits.
void offer_join(PlayerRecord *p)
{
    if (hold(p)) return;
    if (game_flags() & GF_TWO_FIELDS) {
        enter_mode_commands(p);
        join_player(p);
    } else if (game_flags() & GF_JOIN_OPEN) {
        join_player(p);
    }
}

void update_waiting(PlayerRecord *p)
{
    if (hold(p)) return;
    p->view.rotation[1] = int16_t((p->view.rotation[1] + 12) & 4095);
    offer_join(p);
}

void update_reset(PlayerRecord *p)
{
    p->state = PLAYER_START;
    p->flags = (p->flags & ~PF_IN_GAME) | PF_LEAVE | PF_RESET_REQUESTED;
    shadow_flags() |= GF_RESET;
    reset_player(p);
    // Marked locked, the piece can no longer reach the field, since lock_piece returns early on
    // this bit.
    p->active_piece |= PIECE_LOCKED;
}

void update_start(PlayerRecord *p)
{
    if (game_frozen()) return;
    p->state = PLAYER_PLAYING;
    p->sub_state = STEP_START;
    PlaySeams.save_seed();
    p->flags |= PF_IN_GAME;
    start_player_game(p);
    p->flags &= ~(PF_CHALLENGE | PF_RESET_REQUESTED);
}

} // namespace

bool game_frozen()
{
    return game_flags() & GF_FROZEN;
}

// On true the caller must return at once, as state is already PLAYER_RESET. PF_LEAVE itself stays
// set.
bool leave_requested(PlayerRecord *p)
{
    if (!(p->flags & PF_LEAVE)) return false;
    p->state = PLAYER_RESET;
    return true;
}

void grey_field_row(PlayerRecord *p, int row)
{
    if (row < 0 || row >= FIELD_ROWS) return;
    for (int col = 0; col <= 10; col++)
        if (p->field.cell[row][col]) p->field.cell[row][col] = 1;
}

// Needs sub_state 0 on entry. Row 1 turns grey on the first call and one more row every five
// calls, four of them counting step_timer down. Row 21 follows on call 101, and four calls later
// state moves on to PLAYER_WAITING.
void grey_out_field(PlayerRecord *p)
{
    switch (p->sub_state) {
    case 0:
        p->sub_state = 2;
        p->timer = 1;
        p->step_timer = 4;
        clear_mode_command_progress(p->index);
        grey_field_row(p, p->timer);
        break;
    case 1:
        grey_field_row(p, p->timer);
        p->step_timer = 4;
        p->sub_state = 2;
        break;
    case 2:
        if (--p->step_timer) break;
        p->timer++;
        if (p->timer < 22) {
            p->sub_state = 1;
        } else {
            p->sub_state = 0;
            p->state++;
        }
        break;
    default: break;
    }
    offer_join(p);
}

void play_frame(PlayerRecord *p)
{
    if (p->level >= 100 && !(p->flags & PF_MODE_TLS))
        p->flags &= ~PF_SHOW_SHADOW;
    else
        p->flags |= PF_SHOW_SHADOW;
    if (p->flags & PF_FINISHED) {
        PlaySeams.run_player_ending(p);
        if (!(game_flags() & GF_TWO_FIELDS)) shadow_flags() &= ~GF_JOIN_OPEN;
        PlaySeams.release_voice(6 + p->index);
    }
    // Handled before the dispatch, so the top-out replaces whatever step was due in this frame.
    if (p->flags & PF_TOP_OUT_REQUEST) {
        p->flags = (p->flags & ~(PF_IN_GAME | PF_TOP_OUT_REQUEST)) | PF_CLOCK_STOPPED;
        close_joining();
        p->sub_state = STEP_TOP_OUT;
    }
    dispatch_step(p);
}

void update_player(PlayerRecord *p)
{
    switch (p->state) {
    case PLAYER_GREY_OUT: grey_out_field(p); return;
    case PLAYER_WAITING: update_waiting(p); return;
    case PLAYER_RESET: update_reset(p); return;
    case PLAYER_START: update_start(p); return;
    case PLAYER_PLAYING: play_frame(p); return;
    default: return;
    }
}
