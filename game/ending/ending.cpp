// The start of a player's ending, the choice between the two endings, the
// hand-back through the player's flags and the result message.
#include "game/ending/ending.h"

#include "game/effects/effect_kinds.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/text.h"

#include <cstring>

// Keeps one record per player, found by index & 1, that says how far that player's ending has
// come. start_player_ending must run first: it clears the record, which puts it in state 0, and
// sets the column the endings draw in. run_player_ending is then called again and again until it
// returns 0. The message waits 60 calls, holds the player while its count of 600 runs down, and
// then hands back.
EndingRecord Endings[2];

static const int16_t k_column_x[3] = {120, 17, 222};

void start_player_ending(PlayerRecord *player)
{
    EndingRecord &e = Endings[player->index & 1];
    memset(&e, 0, sizeof e);
    e.layout = (*PlayWords.game_flags & GF_TWO_FIELDS) ? uint16_t((player->index & 1) + 1) : 0;
    e.x = k_column_x[e.layout];
}

EndingRecord *ending_record(int player_index)
{
    return player_index == 0 || player_index == 1 ? &Endings[player_index] : nullptr;
}

int run_player_ending(PlayerRecord *player)
{
    // The choice is made anew on each call and both endings use the same state field, so the grade
    // must not cross 17 while an ending runs.
    return player->grade > 17 ? run_staff_roll(player) : show_result_message(player);
}

int ending_runs(PlayerRecord *player)
{
    if (!(player->flags & PF_FINISHED)) player->flags |= PF_TOP_OUT_REQUEST;
    return 1;
}

int hand_back(PlayerRecord *player, uint32_t also_cleared)
{
    player->flags &= ~(also_cleared | PF_FINISHED | PF_TOP_OUT_REQUEST);
    player->flags |= PF_TOP_OUT_REQUEST;
    return 0;
}

struct MessageLine {
    const char *text;
    int colour;
};

static const MessageLine k_lines[5] = {{"\n", 0}, {"TRY AGAIN", 12}, {"TO BE A", 13}, {"VANTREL", 14}, {"!!", 14}};

// The timer stands while the game is frozen; fireworks come every 50 frames
// and with every tenth press.
static void step_message(PlayerRecord *player, EndingRecord &e)
{
    int index = player->index & 1;
    if (*PlayWords.game_flags & GF_FROZEN) {
        if (e.timer == 0) {
            e.state = 3;
            spawn_fireworks_pair(index);
        } else if (e.timer % 50 == 0) {
            spawn_fireworks_pair(index);
        }
    } else if (e.timer-- == 1) {
        e.state = 3;
        spawn_fireworks_pair(index);
    } else if (e.timer % 50 == 0) {
        // The test sees the timer already lowered, so from 600 these bursts fall at 550, 500 and
        // so on down to 50; the one at 0 comes from the branch above.
        spawn_fireworks_pair(index);
    }
    // A frame counts as one press, however many of these buttons go down in it.
    if ((PlayWords.newly_pressed[index] & 0xF0F0) && ++e.press_count % 10 == 0) spawn_fireworks_pair(index);
}

static void draw_message(const EndingRecord &e)
{
    draw_big_text(e.x - 2, 80, "EXCELLENT", (e.timer & 2) && e.timer > 180 ? 15 : 8);
    for (int i = 0; i < 5; i++) {
        int length = int(strlen(k_lines[i].text));
        // Four pixels back per character centres the line on x + 40: the nine characters of TRY
        // AGAIN start at x + 4.
        draw_text(e.x - 4 * length + 40, 90 + 10 * i, k_lines[i].text, k_lines[i].colour);
    }
}

int show_result_message(PlayerRecord *player)
{
    EndingRecord &e = Endings[player->index & 1];
    switch (e.state) {
    case 0:
        e.timer = 60;
        e.state = 1;
        break;
    case 1:
        if (--e.timer) break;
        player->flags |= PF_HOLD;
        play_sound(12);
        e.timer = 600;
        e.state = 2;
        break;
    case 2:
        step_message(player, e);
        draw_message(e);
        break;
    default: return hand_back(player, PF_HOLD);
    }
    return ending_runs(player);
}
