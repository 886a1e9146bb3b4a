/*
 * Sets up two players in a versus round with scripted random numbers and drives them frame by
 * frame. SetUp resets the harness, the item effects and the seams before it installs its own
 * hooks, and TearDown gives the hooks back. A frame runs both players and then the item effects,
 * which draw into the current display buffer before the buffers are swapped. The free functions at
 * the end turn field cells into text and back.
 */
#include "tests/versus/versus_fixture.h"

#include "game/play/play_frame.h"
#include "game/present/display.h"
#include "game/versus/versus_seams.h"
#include "port/model_render.h"
#include "quon/kernel/rand.h"
#include "tests/sdklib/vram_renderer.h"

RandomScript Script;

namespace {

// The sound hook is a plain function without a context argument, so it finds the running test
// through this pointer.
VersusTest *Current;

int scripted_random()
{
    // Draws are counted even when the list has run out, so a test can tell how many numbers were
    // taken.
    Script.draws++;
    if (Script.values.empty()) return Script.after;
    int v = Script.values.front();
    Script.values.pop_front();
    return v;
}

void record_scaled(int, int effect, int, int percent, int fine)
{
    Current->scaled.push_back({effect, percent, fine});
}

} // namespace

void VersusTest::SetUp()
{
    Current = this;
    InstallVramRenderer();
    init_display(320, 240, 800);
    harness_reset(h);
    aim_item_seams();
    reset_item_effects();
    reset_versus_seams();
    // Has to follow reset_versus_seams, which would put another function in its place.
    VersusSeams.play_sound_scaled = record_scaled;
    Script = RandomScript{};
    VersusRandom = scripted_random;
    init_players();
}

void VersusTest::TearDown()
{
    // The hook is global, so the game's own generator is put back for tests that do not use this
    // fixture.
    VersusRandom = Quon_Rand;
    reset_versus_seams();
    reset_item_effects();
}

void VersusTest::idle_players()
{
    for (PlayerRecord &p : PlayerRecords) {
        start_player_game(&p);
        p.state = PLAYER_PLAYING;
        p.sub_state = STEP_PRE_SPAWN;
        // The hold keeps the players from leaving the step before a spawn, so tests can lay out
        // the field undisturbed.
        p.flags = (p.flags & ~(PF_LEAVE | PF_CLOCK_STOPPED)) | PF_IN_GAME | PF_HOLD;
        p.active_piece |= PIECE_LOCKED;
    }
    game_flags() = GF_VERSUS | GF_PLAYING_P1 | GF_PLAYING_P2 | 0x8000;
    *PlayWords.game_flags = game_flags();
}

void VersusTest::round_frame(uint16_t held1, uint16_t held2)
{
    harness_frame(h, held1, held2);
    run_item_effects();
    current_display_index ^= 1;
    current_display_buffer = display_buffer(current_display_index);
    PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
}

ItemEffectRecord *VersusTest::start(int id, PlayerRecord &user)
{
    EXPECT_EQ(start_item_effect(uint16_t(id), &user), 1);
    // A new effect is linked at the end of the list, so the tail is the record just started.
    return ItemEffects.tail;
}

int VersusTest::run_until_finished(const ItemEffectRecord *r, int limit)
{
    for (int n = 1; n <= limit; n++) {
        round_frame();
        if (r->state != ITEM_RUNNING) return n;
    }
    return -1;
}

std::vector<std::string> kinds(const PlayerRecord &p, int top, int bottom)
{
    std::vector<std::string> rows;
    for (int row = top; row >= bottom; row--) {
        std::string s;
        for (int col = 1; col <= 10; col++) {
            FieldCell c = p.field.cell[row][col];
            s += c == 0 ? '.' : (c & PIECE_ITEM_MARK) ? '*' : char('0' + (c & PIECE_KIND_MASK));
        }
        rows.push_back(s);
    }
    return rows;
}

void put_rows(PlayerRecord &p, int top, const std::vector<std::string> &rows)
{
    for (size_t i = 0; i < rows.size(); i++)
        for (int col = 1; col <= 10; col++) {
            char c = rows[i][col - 1];
            p.field.cell[top - int(i)][col] = c == '.' ? 0 : FieldCell(c - '0');
        }
}

void fill_stack(PlayerRecord &p, int height)
{
    // The gap repeats every ten rows: row 11 has it at column 1 again. Kinds stay within 2 to 8.
    for (int row = 1; row <= height; row++)
        for (int col = 1; col <= 10; col++)
            p.field.cell[row][col] = col == (row - 1) % 10 + 1 ? 0 : FieldCell((row + col) % 7 + 2);
}
