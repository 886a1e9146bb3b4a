/*
 * Builds the JSON lines sent to a control client, in a buffer the caller owns. The state line
 * starts from a phase name worked out from the player record; that name decides whether the
 * counters are zeroed and whether the falling piece is shown. Board, active piece and next piece
 * are formatted into small local buffers first, with null for an absent piece, and a final
 * snprintf joins them.
 */
#include "port/tools/control_reply.h"

#include "game/play/player.h"

#include <cstdio>
#include <cstring>

constexpr size_t ACTIVE_TEXT_SIZE = 128;

static const char *const k_grades[19] = {"9",  "8",  "7",  "6",  "5",  "4",  "3",  "2",  "1", "S1",
                                         "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "VT"};
static const char k_letters[9] = {0, 0, 'I', 'Z', 'S', 'J', 'L', 'O', 'T'};

// The error text goes in unescaped, so it must hold no quote, backslash or control character.
int PortControlErrorReply(char *out, const char *error, uint64_t tick)
{
    return snprintf(out, CONTROL_REPLY_SIZE, "{\"version\":1,\"ok\":false,\"error\":\"%s\",\"tick\":%llu}\n", error,
                    static_cast<unsigned long long>(tick));
}

static const char *play_phase(const PlayerRecord *p)
{
    switch (p->sub_state) {
    case 10:
    case 60:
    case 100: return p->pieces_dealt != 0 ? "entry" : "ready";
    case 20: return "active";
    case 30: return "locking";
    case 40:
    case 50: return "clear";
    default: return "ready";
    }
}

// The tests run from the widest state inward: sub_state counts only once state is above 3. The
// finished test must precede play_phase, which would call a sub_state of 110 ready.
const char *PortControlPhase(const PlayerRecord *p, uint8_t attract)
{
    if (attract != 0 || p->state < 2) return "menu";
    if (p->state == 2 || p->state == 3) return "ready";
    if (p->sub_state > 109 || (p->flags & PF_FINISHED)) return "finished";
    return play_phase(p);
}

static char piece_letter(PieceCode code)
{
    unsigned kind = code & PIECE_KIND_MASK;
    return kind >= KIND_I && kind <= KIND_T ? k_letters[kind] : 0;
}

// Writes 20 masks, row 20 first, with bit i standing for column i + 1: cells in columns 1 and 3
// alone give 1 + 4 = 5. The caller's 100 bytes fit exactly: 20 masks of up to four digits (1023),
// 19 commas and the NUL.
static void board_rows(char *out, size_t size, const PlayerRecord *p, bool menu)
{
    size_t n = 0;
    for (int row = 20; row >= 1; row--) {
        unsigned mask = 0;
        for (int i = 0; !menu && i < 10; i++)
            if (p->field.cell[row][i + 1] != 0) mask |= 1u << i;
        n += static_cast<size_t>(snprintf(out + n, size - n, row == 20 ? "%u" : ",%u", mask));
    }
}

// Cells are added only while the text still closes: a damaged shape table may mark more
// than four, and the line must stay valid JSON.
static void active_piece(char *out, const PlayerRecord *p, const PieceShapes *shapes)
{
    char letter = piece_letter(p->active_piece);
    size_t n = static_cast<size_t>(
        snprintf(out, ACTIVE_TEXT_SIZE, "{\"number\":%u,\"kind\":\"%c\",\"cells\":[", p->pieces_dealt, letter));
    unsigned kind = p->active_piece & PIECE_KIND_MASK, rotation = p->rotation & 3;
    int y = static_cast<int>(p->y >> 16);
    const char *separator = "";
    for (int i = 0; i < 16; i++) {
        int r = i / 4, c = i % 4;
        if (!shapes->cell[kind][r][rotation][c]) continue;
        char cell[32];
        // A zero-based column, then a row counted downward: x 4 and y 20 with r 1 and c 2 give
        // [5,1].
        int length = snprintf(cell, sizeof cell, "%s[%d,%d]", separator, p->x - 1 + c, 20 + r - y);
        // The 3 reserves room for the closing brackets and their NUL.
        if (n + static_cast<size_t>(length) + 3 > ACTIVE_TEXT_SIZE) break;
        memcpy(out + n, cell, static_cast<size_t>(length) + 1);
        n += static_cast<size_t>(length);
        separator = ",";
    }
    memcpy(out + n, "]}", 3);
}

static bool shows_active(const char *phase, const PlayerRecord *p)
{
    if (strcmp(phase, "active") != 0 && strcmp(phase, "locking") != 0) return false;
    return piece_letter(p->active_piece) != 0 && !piece_is_big(p->active_piece) && !(p->active_piece & PIECE_LOCKED);
}

int PortControlStateReply(char *out, uint64_t tick, const PlayerRecord *p, uint8_t attract, const PieceShapes *shapes)
{
    const char *phase = PortControlPhase(p, attract);
    bool menu = strcmp(phase, "menu") == 0;
    char rows[100], active[ACTIVE_TEXT_SIZE] = "null", next[5] = "null";
    board_rows(rows, sizeof rows, p, menu);
    if (shows_active(phase, p)) active_piece(active, p, shapes);
    char letter = piece_letter(p->next_piece);
    if ((p->flags & PF_IN_GAME) && letter) snprintf(next, sizeof next, "\"%c\"", letter);
    const char *mode = menu ? "null" : (p->flags & PF_MODE_20G) ? "\"20g\"" : "\"normal\"";
    // A grade past the table's last index, 18, falls back to entry 0, as the menu does.
    unsigned grade = menu || p->grade > 18 ? 0 : p->grade;
    return snprintf(out, CONTROL_REPLY_SIZE,
                    "{\"version\":1,\"ok\":true,\"tick\":%llu,\"clock_frames\":%u,\"mode\":%s,\"phase\":\"%s\","
                    "\"board_rows\":[%s],\"active\":%s,\"next\":%s,\"level\":%u,\"score\":%u,\"grade\":\"%s\"}\n",
                    static_cast<unsigned long long>(tick), menu ? 0u : p->play_time, mode, phase, rows, active, next,
                    menu ? 0u : p->level, menu ? 0u : p->score, k_grades[grade]);
}
