/*
 * Matches presses against fixed sequences, one press a step, and turns a finished sequence into a
 * request bit in the shadow game flags. join_player publishes the shadow flags to the live ones,
 * from which the labels are drawn, and in a two-field game turns the requests into mode flags on
 * the player. A challenger instead takes over the modes of the opponent already playing. Progress
 * is kept per command and per player, so the sequences are followed side by side.
 */
#include "game/play/mode_commands.h"

#include "game/play/play_frame.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "quon/kernel/rand.h"

uint32_t ModeCommandProgress[MODE_COMMANDS][2];

namespace {

constexpr uint16_t END = 0xFFFF;
constexpr uint16_t U = IN_UP, D = IN_DOWN, L = IN_LEFT, R = IN_RIGHT, A = IN_A, B = IN_B, C = IN_C;

struct ModeCommand {
    // The longest sequence, 17 presses and END, fills all 18 slots; a longer one needs
    // SEQUENCE_SLOTS raised as well.
    uint16_t sequence[18];
    uint32_t request;
    const char *label;
};

const ModeCommand ModeCommandTable[MODE_COMMANDS] = {
    {{U, U, R, L, A, D, B, U, C, L, R, END}, 0x10000, "20G  MODE"},
    {{R, A, U, U, B, L, C, D, END}, 0x40000, "BIG  MODE"},
    {{C, A, C, A, C, A, C, A, C, A, C, A, C, A, C, A, A, END}, 0x80000, "UKI  MODE"},
    {{L, R, R, L, A, C, B, END}, 0x100000, "REV  MODE"},
    {{D, D, D, L, A, C, B, END}, 0x200000, "MONO MODE"},
    {{C, B, B, A, C, A, B, A, C, END}, 0x800000, "TLS  MODE"},
};

constexpr int UKI_COMMAND = 2;
constexpr int SEQUENCE_SLOTS = 18;

uint32_t &shadow_flags()
{
    return *PlayWords.game_flags_shadow;
}

void advance_command(int s, int index, uint16_t pressed)
{
    const ModeCommand &m = ModeCommandTable[s];
    uint32_t &pos = ModeCommandProgress[s][index];
    // A position from a damaged state restarts rather than read past the table.
    if (pos >= SEQUENCE_SLOTS) pos = 0;
    // A frame without a press keeps the position; a wrong press goes back to 0 and is not tried as
    // a first one.
    if (pressed) pos = (m.sequence[pos] == pressed) ? pos + 1 : 0;
    // The position stays on END until the next press, so the request is set again in each call
    // until then.
    if (m.sequence[pos] == END) shadow_flags() |= m.request;
}

void draw_mode_labels(int index)
{
    for (int s = 0; s < MODE_COMMANDS; s++)
        if (*PlayWords.game_flags & ModeCommandTable[s].request)
            PlaySeams.draw_text(index ? 224 : 20, 136 + 8 * s, ModeCommandTable[s].label, 2);
}

// Request bits of the game flags and the player flags they become.
struct ModeRequest {
    uint32_t request;
    uint32_t flag;
};

const ModeRequest ModeRequests[] = {
    {0x10000, PF_MODE_20G},  {0x40000, PF_MODE_BIG},   {0x80000, PF_MODE_UKI},
    {0x100000, PF_MODE_REV}, {0x200000, PF_MODE_MONO}, {0x800000, PF_MODE_TLS},
};

} // namespace

void transfer_mode_requests(PlayerRecord *p, uint32_t requests)
{
    for (const ModeRequest &m : ModeRequests) {
        if (requests & m.request) {
            shadow_flags() &= ~m.request;
            p->flags |= m.flag;
        } else {
            p->flags &= ~m.flag;
        }
    }
}

namespace {

void start_challenge(PlayerRecord *p, PlayerRecord *other)
{
    PlaySeams.challenge_started();
    *PlayWords.global_seed = uint16_t(*PlayWords.global_seed + Quon_Rand() + 1);
    other->flags |= PF_LEAVE | PF_CHALLENGE;
    p->flags = (p->flags | PF_CHALLENGE) & ~PF_HOLD;
    shadow_flags() |= GF_CHALLENGE | GF_LEAVE;
    *PlayWords.game_flags = shadow_flags();
    other->flags &= ~PF_HOLD;
    // The challenger drops its own modes for the opponent's, so both play under the same ones.
    p->flags = (p->flags & ~PF_SPECIAL_MODES) | (other->flags & PF_SPECIAL_MODES);
}

uint32_t playing_bit(int index)
{
    return index ? GF_PLAYING_P2 : GF_PLAYING_P1;
}

} // namespace

void enter_mode_commands(PlayerRecord *p)
{
    int index = p->index & 1;
    if (PlaySeams.commands_allowed(index)) {
        uint16_t pressed = PlayWords.newly_pressed[index] & 0xF0FA;
        for (int s = 0; s < MODE_COMMANDS; s++)
            if (s != UKI_COMMAND || PlaySeams.region_code() != 2) advance_command(s, index, pressed);
    }
    draw_mode_labels(index);
}

void join_player(PlayerRecord *p)
{
    int index = p->index & 1;
    if (!PlaySeams.try_start_player(index)) return;
    p->state = PLAYER_RESET;
    reset_player(p);
    // Taken before this player's bit goes in, so the tests below see the flags as they were before
    // the join.
    uint32_t g = shadow_flags();
    shadow_flags() = g | playing_bit(index);
    *PlayWords.game_flags = shadow_flags();
    bool challenge = false;
    if (g & GF_TWO_FIELDS) {
        // Clears the used requests from the shadow flags alone; the live flags published above
        // still hold them when this call ends.
        transfer_mode_requests(p, g);
    } else if ((g & GF_JOIN_OPEN) && (g & playing_bit(1 - index)) && p->opponent) {
        start_challenge(p, p->opponent);
        challenge = true;
    } else if (g & GF_JOIN_OPEN) {
        PlaySeams.reset_versus_streak();
    }
    // Runs after the modes are settled, so a start with a special mode is not counted.
    if (player_in_normal_mode(p)) PlaySeams.count_play(challenge);
}

int player_in_normal_mode(const PlayerRecord *p)
{
    return (p->flags & PF_SPECIAL_MODES) ? 0 : 1;
}

void clear_player_modes(PlayerRecord *p)
{
    p->flags &= ~PF_SPECIAL_MODES;
}

void clear_mode_command_progress(int index)
{
    for (int s = 0; s < MODE_COMMANDS; s++) ModeCommandProgress[s][index & 1] = 0;
}
