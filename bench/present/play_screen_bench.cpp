// Building one frame of a busy two-field play screen: both fields with full
// stacks, pieces and ghosts, both panels, the level counters and a screen of
// text, with the ordering table cleared each frame (no drawing).
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/field.h"
#include "game/present/numbers.h"
#include "game/present/panels.h"
#include "game/present/text.h"
#include "game/present/view.h"
#include "port/model_render.h"

#include <benchmark/benchmark.h>

#include <cstring>

static void set_up_players()
{
    memset(PlayerRecords, 0, sizeof PlayerRecords);
    init_field_packets();
    for (int i = 0; i < 2; i++) {
        PlayerRecord &p = PlayerRecords[i];
        // i ^ 1 turns 0 into 1 and 1 into 0, so the two records point at each other.
        p.opponent = &PlayerRecords[i ^ 1];
        p.scale_x = p.scale_y = 100;
        for (int r = 0; r < 22; r++)
            for (int c = 0; c < 12; c++) {
                bool wall = r == 0 || c == 0 || c == 11;
                // Row 0 and columns 0 and 11 are wall, and rows 16 up are empty. In rows 1 to 15
                // the ten inner columns give ten different remainders, so each row has exactly one
                // gap and none is complete. In row 1, column 1 gives 10 % 10 = 0, the gap, and
                // column 2 gives 13 % 10 = 3, a block of kind 2 + 3 = 5.
                p.field.cell[r][c] = wall                               ? KIND_GREY
                                     : (r < 16 && (r * 7 + c * 3) % 10) ? uint16_t(2 + (r + c) % 7)
                                                                        : 0;
            }
        p.flags = PF_IN_GAME | PF_SHOW_SHADOW;
        p.active_piece = KIND_T;
        p.next_piece = KIND_I;
        p.x = 4;
        // The row sits in the upper 16 bits; 19 is above the stack, whose top row is 15.
        p.y = 19u << 16;
        p.level = 321;
        p.sections = 3;
        p.score = 123456;
        p.play_time = 54321;
    }
}

static void BM_TwoFieldPlayScreen(benchmark::State &state)
{
    reset_play_seams();
    *PlayWords.game_flags = GF_TWO_FIELDS | GF_PLAYING_P1 | GF_PLAYING_P2;
    init_text_layers();
    init_view_matrices();
    set_default_camera();
    init_number_sprites();
    set_up_players();
    current_display_index = 0;
    // Must be set before the loop, which clears and reads the table through this pointer.
    current_display_buffer = display_buffer(0);
    for (auto _ : state) {
        PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
        draw_field();
        draw_player_panel(2);
        draw_grade_panel(2);
        draw_level_counter(2);
        for (int line = 0; line < 20; line++) draw_text(8, 8 + 10 * line, "THE QUICK BROWN FOX JUMPS", line % 16);
        // Flushed inside the loop, so each pass pays for its own text and number sprites.
        flush_text();
        flush_number_sprites();
        benchmark::DoNotOptimize(current_display_buffer->ot[0].next);
    }
}
BENCHMARK(BM_TwoFieldPlayScreen);

BENCHMARK_MAIN();
