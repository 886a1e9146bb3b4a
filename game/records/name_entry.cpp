/*
 * Runs the name entry as a state machine that enter_name advances by one step a frame. Starting
 * leads to entering, where input edits the name in place; the end mark or the timer then leads
 * through filter_name and insert_ranking to saving and a final wait. The glyph under the cursor is
 * already stored in the name, so each change of cursor or wheel must keep the two in step through
 * put_wheel_glyph. Place codes made by rank_result decide later which rows are replaced.
 */
#include "game/records/name_entry.h"

#include "game/cabinet/sound_requests.h"
#include "game/play/play_move.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/records/ranking_font.h"
#include "game/records/rankings.h"

#include <cstring>

// Names not kept in the rankings; each is compared on at most three characters.
static const char *const k_reserved_names[] = {
    " ",   "  ",  "   ", "A",   "AA",  "AAA", "666", "ASS", "BUM", "POO", "PEE", "SEX",
    "FAT", "DIE", "WTF", "OMG", "LOL", "NUB", "BAD", "CRY", "BOO", "HAH", "end"};
static const char k_fixed_name[] = "QEN";

// Indices 0 to 25 are letters, 26 to 35 symbols, 36 to 45 digits, then the two marks; 28 gives
// k_symbols[2], '%'.
char name_wheel_glyph(int index)
{
    static const char k_symbols[] = "#$%&'.!?*_";
    if (index < 26) return static_cast<char>('A' + index);
    if (index < 36) return k_symbols[index - 26];
    if (index < 46) return static_cast<char>('0' + index - 36);
    return index == WHEEL_END_MARK ? NAME_END_MARK : NAME_BACK_MARK;
}

int place_of_code(unsigned bits)
{
    // The codes 1, 2 and 4 shift to places 0, 1 and 2. Zero needs its own test, since it would
    // also shift to place 0.
    unsigned place = bits >> 1;
    return bits && place <= 2 ? static_cast<int>(place) : -1;
}

int rank_result(PlayerRecord *p)
{
    int a = ranking_place(ranking_table_a, p->grade, p->grade_time);
    int b = ranking_place(ranking_table_b, p->grade, p->grade_time);
    // Table A's place is one bit in the low nibble and table B's one bit in the high nibble: first
    // in A and third in B give 0x01 | 0x40 = 0x41, and no place in either gives 0.
    return (a < 0 ? 0 : 1 << a) | (b < 0 ? 0 : 0x10 << b);
}

void filter_name(NameEntryRecord *e)
{
    for (int i = 0; i < 5; i++) {
        // The end mark cuts the name here; an underscore before it becomes a space, which lets the
        // all-space reserved names match.
        if (e->name[i] == NAME_END_MARK) {
            e->name[i] = 0;
            break;
        }
        if (e->name[i] == '_') e->name[i] = ' ';
    }
    e->name[4] = 0;
    // "end" only stops the loop and is not compared. With three characters compared, "AB" does not
    // match "A", and a fourth character is ignored.
    for (const char *const *r = k_reserved_names; strcmp(*r, "end") != 0; r++)
        if (!strncmp(e->name, *r, 3)) {
            memcpy(e->name, k_fixed_name, sizeof k_fixed_name);
            return;
        }
    // An end mark at the first position leaves an empty name, which also gets the fixed one.
    if (!e->name[0]) memcpy(e->name, k_fixed_name, sizeof k_fixed_name);
}

// The new result's fields; the rest of the row's bytes stay as they were.
static void write_result(RankingRow &row, const NameEntryRecord *e, const PlayerRecord *p)
{
    row.grade = static_cast<uint8_t>(p->grade);
    size_t length = strnlen(e->name, sizeof e->name - 1);
    memcpy(row.name, e->name, length);
    row.name[length] = 0;
    row.grade_time = p->grade_time;
    row.level = p->level;
    row.all_clears = p->all_clears;
}

static void insert_into(RankingRow *table, int place, const NameEntryRecord *e, const PlayerRecord *p)
{
    if (place < 0) return;
    RankingRow kept[3];
    // The rows move down from a snapshot, so none is overwritten before it is copied: for place 0,
    // old rows 0 and 1 become 1 and 2 and old row 2 drops out.
    memcpy(kept, table, sizeof kept);
    for (int r = place + 1; r < 3; r++) table[r] = kept[r - 1];
    write_result(table[place], e, p);
}

void insert_ranking(const NameEntryRecord *e, const PlayerRecord *p)
{
    insert_into(ranking_table_a, place_of_code(e->place & 0x7u), e, p);
    insert_into(ranking_table_b, place_of_code((e->place >> 4) & 0x7u), e, p);
}

static void put_wheel_glyph(NameEntryRecord *e)
{
    e->name[e->cursor] = name_wheel_glyph(e->wheel);
    // With the cursor at 3 this NUL lands in name[4], the last byte, so the cursor must not go
    // beyond 3.
    e->name[e->cursor + 1] = 0;
}

// After three letters the wheel offers only the end and back marks; the first
// position never offers the back mark.
static void step_wheel(NameEntryRecord *e, int direction)
{
    int w = e->wheel;
    if (e->cursor == 3) {
        w = w == WHEEL_END_MARK ? WHEEL_BACK_MARK : WHEEL_END_MARK;
    } else {
        // Adding the glyph count keeps the remainder from going negative: from 0, a step of -1
        // gives 47, which the first position then replaces with the end mark, 46.
        w = (w + direction + NAME_WHEEL_GLYPHS) % NAME_WHEEL_GLYPHS;
        if (e->cursor == 0 && w == WHEEL_BACK_MARK) w = direction > 0 ? 0 : WHEEL_END_MARK;
    }
    e->wheel = static_cast<uint16_t>(w);
    put_wheel_glyph(e);
}

// A press steps at once; from the 30th frame of a hold, a step every fifth frame
// (the repeat count is kept across releases). False when the frame ends here.
static bool turn_wheel(NameEntryRecord *e, int player, uint16_t bit, uint16_t &hold, uint16_t &repeat, int direction)
{
    bool held = held_input(player) & bit;
    if (!held)
        hold = 0;
    else if (hold < 30)
        hold++;
    if (pressed_input(player) & bit) step_wheel(e, direction);
    if (!held || hold < 30) return true;
    if (repeat <= 4) repeat++;
    // With repeat starting at 0, a hold counts 1 to 5 over its frames 30 to 34 and steps on frame
    // 34. The frames between return false, and the caller then skips the other direction.
    if (repeat < 5) return false;
    repeat = 0;
    step_wheel(e, direction);
    return true;
}

static void take_glyph(NameEntryRecord *e)
{
    if (e->wheel == WHEEL_BACK_MARK) {
        if (e->cursor > 0) {
            e->name[e->cursor] = 0;
            e->cursor--;
            // Back at the first position the wheel returns to 'A', since the back mark is not
            // offered there. Elsewhere it stays on the back mark, so further presses keep
            // deleting.
            if (e->cursor == 0) e->wheel = 0;
        }
        put_wheel_glyph(e);
        return;
    }
    // The wheel keeps its glyph, so the next position starts on the letter just taken, until
    // position 3 switches it to the end mark.
    if (e->cursor <= 2) e->cursor++;
    if (e->cursor == 3) e->wheel = WHEEL_END_MARK;
    put_wheel_glyph(e);
}

static void finish_entry(NameEntryRecord *e, const PlayerRecord *p)
{
    filter_name(e);
    insert_ranking(e, p);
    e->state = NAME_SAVING;
}

static int start_entry(NameEntryRecord *e, const PlayerRecord *p)
{
    ranking_text_mode(0);
    // Versus games take no name: the entry is made inactive before any sprites or timer are set
    // up.
    if (*PlayWords.game_flags & GF_VERSUS) {
        e->active = 0;
        return 0;
    }
    play_sound_effect(0, 9, -1);
    init_name_entry_sprites(p->index & 1);
    e->timer = NAME_ENTRY_FRAMES;
    e->name[0] = name_wheel_glyph(0);
    e->name[1] = 0;
    e->right_hold = e->left_hold == 0;
    e->right_repeat = e->left_repeat == 0;
    e->cursor = 0;
    e->wheel = 0;
    e->state = NAME_ENTERING;
    return 1;
}

static int step_entering(NameEntryRecord *e, const PlayerRecord *p)
{
    int player = p->index & 1;
    if (--e->timer == 0) {
        // When time runs out the end mark replaces the glyph under the cursor, so only letters
        // already taken count.
        e->name[e->cursor] = NAME_END_MARK;
        finish_entry(e, p);
        return 1;
    }
    uint16_t held = held_input(player), pressed = pressed_input(player);
    // Each button is ignored while the other is held, so pressing both neither takes nor deletes a
    // letter.
    if ((pressed & IN_A) && !(held & IN_B)) {
        if (e->wheel == WHEEL_END_MARK) {
            e->state = NAME_FINISHING;
            return 1;
        }
        take_glyph(e);
    }
    if ((pressed & IN_B) && !(held & IN_A) && e->cursor >= 1) {
        e->name[e->cursor] = 0;
        e->cursor--;
    }
    if (turn_wheel(e, player, IN_RIGHT, e->right_hold, e->right_repeat, 1))
        turn_wheel(e, player, IN_LEFT, e->left_hold, e->left_repeat, -1);
    return 1;
}

int enter_name(uint8_t *record, PlayerRecord *p)
{
    NameEntryRecord *e = reinterpret_cast<NameEntryRecord *>(record);
    if (e->state == NAME_START) return start_entry(e, p);
    // A damaged record must not write past its name or read past the wheel.
    if (e->cursor > 3) e->cursor = 3;
    e->wheel %= NAME_WHEEL_GLYPHS;
    // Drawing comes before the step, so the picture shows the state the previous frame left.
    if (e->state <= NAME_FINAL_WAIT) {
        draw_name_entry(e, p);
        draw_entered_name(e, p->index & 1);
    }
    switch (e->state) {
    case NAME_ENTERING: return step_entering(e, p);
    case NAME_FINISHING: finish_entry(e, p); return 1;
    case NAME_SAVING:
        save_rankings();
        // The hold counter is reused as the final countdown: 119 calls return 1 and the 120th ends
        // the entry.
        e->right_hold = 120;
        e->state = NAME_FINAL_WAIT;
        return 1;
    case NAME_FINAL_WAIT:
        if (--e->right_hold) return 1;
        e->active = 0;
        return 0;
    default:
        // A state no step knows ends the entry rather than running forever.
        e->active = 0;
        return 0;
    }
}
