/*
 * Takes a locked field from finding full rows to closing the gaps. In versus take_lock_snapshot
 * must have run first, because clear_full_rows sends the opponent rows from that copy and not from
 * the field. clear_full_rows scores the clear, empties the cells and leaves the row mask in
 * cleared_rows, which collapse_cleared_rows uses to move the stack down. The snapshot is shared by
 * both players, so one player's snapshot and clear must not be split by the other's.
 */
#include "game/play/play_clear.h"

#include <cstring>

#include "game/play/grades.h"
#include "game/play/play_move.h"
#include "game/play/play_seams.h"

Playfield LockSnapshot;

namespace {

bool versus()
{
    return *PlayWords.game_flags & GF_VERSUS;
}

bool row_is_full(const PlayerRecord *p, int row)
{
    for (int col = 1; col <= 10; col++)
        if (!p->field.cell[row][col]) return false;
    return true;
}

// Copies ten cells from the pointers given: field rows are passed from column 1, rising_queue rows
// from column 0.
void copy_row(FieldCell *dst, const FieldCell *src)
{
    std::memcpy(dst, src, 10 * sizeof(FieldCell));
}

// Combo, level and the clear counters by the number of rows.
void count_clear(PlayerRecord *p, int count)
{
    bool uki = p->flags & PF_MODE_UKI;
    if (count == 0) {
        p->combo = 1;
    } else if (count == 1) {
        p->level += 1;
    } else if (count == 2) {
        p->combo += 2;
        p->level += 2;
        p->clears_2++;
        if (uki) play_sound(35);
    } else if (count == 3) {
        p->combo += 4;
        p->level += 3;
        p->clears_3++;
        if (uki) play_sound(36);
    } else {
        // For four rows this adds 6, continuing the 2 and 4 above; a single row leaves the combo
        // as it is, and no row at all resets it to 1.
        p->combo += uint32_t(2 * count - 2);
        p->level += 4;
        p->clears_4++;
    }
}

void play_clear_sound(PlayerRecord *p, int count)
{
    bool uki = p->flags & PF_MODE_UKI;
    // The first four-row clear sets the flag. While it stands, one to three rows get sound 9, four
    // get a different sound from the first time, and a call with no rows ends it.
    if (!(p->flags & PF_FOUR_ROW_COMBO)) {
        if (count >= 4) {
            play_sound(uki ? 37 : 11);
            p->flags |= PF_FOUR_ROW_COMBO;
        }
    } else if (count == 0) {
        p->flags &= ~PF_FOUR_ROW_COMBO;
    } else if (count <= 3) {
        play_sound(9);
    } else {
        play_sound(uki ? 38 : 12);
    }
}

void break_cell(PlayerRecord *p, int row, int col)
{
    EffectSpawn s{};
    s.kind = 0;
    s.owner = p;
    s.value[0] = int16_t(row);
    s.value[1] = int16_t(col);
    s.value[2] = int16_t((p->flags & PF_MODE_MONO) ? 1 : p->field.cell[row][col]);
    PlaySeams.spawn_object(&s);
    // Emptied last, since the effect takes its value from the cell.
    p->field.cell[row][col] = 0;
}

// Breaks the full rows; hard and row-keeping cells leave their row standing.
uint32_t break_rows(PlayerRecord *p, uint32_t mask, int *send)
{
    uint32_t result = mask;
    for (int row = 1; row <= 20; row++) {
        if (!(mask & (1u << row))) continue;
        bool hard_row = false;
        for (int col = 1; col <= 10; col++) {
            FieldCell &cell = p->field.cell[row][col];
            uint16_t attribute = cell & PIECE_FORM_MASK;
            if (attribute == FORM_HARD) {
                cell &= ~PIECE_FORM_MASK;
                // Bit 31 keeps the mask nonzero even when no row goes, so update_section still
                // sees a clear and lets the section pass.
                result = (result & ~(1u << row)) | 0x80000000u;
                hard_row = true;
                continue;
            }
            if (attribute == FORM_BREAK_KEEP_ROW) result = (result & ~(1u << row)) | 0x80000000u;
            break_cell(p, row, col);
        }
        if (hard_row && *send > 0) --*send;
    }
    return result;
}

bool all_clear_barred(const PlayerRecord *p)
{
    if ((*PlayWords.developer_flags & 0x2) && (held_input(p->index) & 0x0002)) return true;
    if (p->flags & PF_FINISHED) return true;
    uint8_t demo = *PlayWords.demo_kind;
    return *PlayWords.attract_active && (demo == 1 || demo == 3);
}

// In versus an all-clear sends each queued row a second time.
int double_sent_rows(PlayerRecord *opponent, int send)
{
    if (send < 2) return send;
    int waiting = opponent->rising_rows;
    // The queue is filled up to row 7, eight rows in all. With 3 waiting and 4 sent, one copy fits
    // at row 7 and send is cut from 8 to 5.
    for (int i = 0; i < send && waiting + send + i <= 7; i++)
        copy_row(opponent->rising_queue.cell[waiting + send + i], opponent->rising_queue.cell[waiting + i]);
    send *= 2;
    if (waiting + send >= 9) send = 8 - waiting;
    return send;
}

void score_clear(PlayerRecord *p, uint32_t points, int *send)
{
    // Withholds ordinary points too, not just the all-clear.
    if (all_clear_barred(p)) return;
    if (!field_is_empty(p)) {
        p->score += points;
        return;
    }
    EffectSpawn s{};
    s.kind = 8;
    s.owner = p;
    if (versus() && p->opponent) {
        *send = double_sent_rows(p->opponent, *send);
    } else {
        p->all_clears++;
        p->score += points * 4;
        s.param = 1;
    }
    PlaySeams.spawn_object(&s);
}

} // namespace

void take_lock_snapshot(const PlayerRecord *p)
{
    for (int row = 1; row <= 20; row++) copy_row(&LockSnapshot.cell[row][1], &p->field.cell[row][1]);
}

void clear_full_rows(PlayerRecord *p)
{
    PlayerRecord *opponent = versus() ? p->opponent : nullptr;
    p->pending_item = 0;
    uint32_t mask = 0;
    int count = 0, item_col = 0, item_row = 0;
    for (int row = 1; row <= 20; row++) {
        if (!row_is_full(p, row)) continue;
        if (opponent && opponent->rising_rows + count <= 7)
            copy_row(opponent->rising_queue.cell[opponent->rising_rows + count], &LockSnapshot.cell[row][1]);
        for (int col = 1; col <= 10; col++) {
            FieldCell cell = p->field.cell[row][col];
            if (!(cell & PIECE_ITEM_MARK)) continue;
            p->pending_item = uint16_t(cell >> PIECE_ITEM_ID_SHIFT);
            item_col = col;
            item_row = row;
        }
        mask |= 1u << row;
        count++;
    }
    uint32_t points = 0;
    if (!(p->flags & PF_FINISHED)) {
        count_clear(p, count);
        // A quarter of the level, rounded up, taken after count_clear. Two rows at level 99 and
        // combo 1 give level 101, combo 3 and bonus 26, so 3 * 2 * (26 + 10) = 216 with a
        // SoftDropFrames of 10.
        uint32_t level_bonus = (uint32_t(p->level) + 3) >> 2;
        points = p->combo * uint32_t(count) * (level_bonus + SoftDropFrames[p->index & 1]);
    }
    play_clear_sound(p, count);
    int waiting = opponent ? opponent->rising_rows : 0;
    int send = waiting + count >= 9 ? 8 - waiting : count;
    // Must come before break_rows, which hands a cell's value to its effect and then empties the
    // cell.
    if (p->pending_item) mark_cleared_rows(p, item_col, item_row, mask);
    mask = break_rows(p, mask, &send);
    score_clear(p, points, &send);
    // The rows copied above count for the opponent from here on; a single row or a clear with an
    // item leaves rising_rows alone, so the next clear copies over them.
    if (opponent && p->pending_item == 0 && send >= 2) opponent->rising_rows = uint8_t(opponent->rising_rows + send);
    p->cleared_rows = mask;
}

void mark_cleared_rows(PlayerRecord *p, int item_column, int item_row, uint32_t mask)
{
    for (int row = 1; row <= 20; row++)
        for (int col = 1; col <= 10; col++) p->field.cell[row][col] &= ~PIECE_ITEM_MARK;
    p->next_piece &= ~PIECE_ITEM_MARK;
    PlaySeams.clear_item_icon(p->index);
    for (int row = 1; row <= 20; row++) {
        if (!(mask & (1u << row))) continue;
        for (int col = 1; col <= 10; col++)
            if (row != item_row || col != item_column)
                p->field.cell[row][col] = FieldCell((p->field.cell[row][col] & 0xFFF0) | 1);
    }
    EffectSpawn s{};
    s.kind = 1;
    s.param = uint8_t(p->pending_item);
    s.screen_x = int16_t(item_column);
    s.screen_y = int16_t(item_row);
    s.owner = p;
    PlaySeams.spawn_object(&s);
}

void collapse_cleared_rows(PlayerRecord *p)
{
    // Keeps bits 1 to 20 and drops the bit 31 marker.
    uint32_t mask = p->cleared_rows & 0x1FFFFE;
    int row = 1;
    while (row <= 20 && mask) {
        if (!(mask & (1u << row))) {
            row++;
            continue;
        }
        for (int r = row; r < 21; r++) copy_row(&p->field.cell[r][1], &p->field.cell[r + 1][1]);
        std::memset(&p->field.cell[21][1], 0, 10 * sizeof(FieldCell));
        p->lines++;
        uint32_t below = mask & ((1u << row) - 1);
        uint32_t above = mask & ~((2u << row) - 1);
        // Rows above the removed one are now a row lower, so their bits move too. With rows 3 and
        // 5 cleared, removing 3 turns bit 5 into bit 4; row is not advanced, so adjacent rows are
        // caught as well.
        mask = below | (above >> 1);
    }
}

void advance_level_after_are(PlayerRecord *p)
{
    // Outside versus, a level raised onto a section boundary here is put back by update_section if
    // nothing was cleared.
    if (!(p->flags & PF_FINISHED) && p->level < SectionLevels[9]) p->level++;
    if (versus() && p->level >= 200) p->level = 199;
}

void check_field_danger(PlayerRecord *p)
{
    int n = 0;
    for (int row = 16; row <= 20; row++)
        for (int col = 1; col <= 10; col++)
            if (p->field.cell[row][col]) n++;
    int voice = 6 + p->index;
    // Ten or more filled cells of the 50 in rows 16 to 20 sound the warning, played again just
    // when the number changes, at volume 20 to 100.
    if (n <= 9) {
        p->danger_count = 0;
        PlaySeams.release_voice(voice);
        return;
    }
    if (n == p->danger_count) return;
    p->danger_count = uint16_t(n);
    PlaySeams.play_sound_effect(0, 8, voice);
    PlaySeams.set_voice_volume(voice, 2 * n, 2 * n);
}
