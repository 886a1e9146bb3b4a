/*
 * Runs the versus match as a state machine on GamePhase, one phase a frame. Set-up and intro lead
 * to prepare, the round banner, ready, go, the round and its result; from there the match either
 * passes through between-rounds back to prepare or shows the match result and returns to the
 * normal game. VersusTimer, VersusValue and VersusSubPhase are shared by the phases and change
 * meaning between them, so the step that enters a phase must load what that phase expects. Flags
 * are tested through game_flags() but changed through shadow().
 */
#include "game/versus/versus_match.h"

#include "game/cabinet/eeprom_data.h"
#include "game/flow/credits.h"
#include "game/flow/game_flow.h"
#include "game/play/play_frame.h"
#include "game/play/play_move.h"
#include "game/play/play_seams.h"
#include "game/play/play_topout.h"
#include "game/play/player.h"
#include "game/versus/items.h"
#include "game/versus/versus_banners.h"
#include "game/versus/versus_display.h"
#include "game/versus/versus_seams.h"
#include "game/versus/versus_state.h"

#include <algorithm>

namespace {

// 0 is the entry value, which back_to_normal_game leaves behind. A value without a case in
// run_versus_match does nothing for the frame.
enum : uint8_t {
    PHASE_SET_UP = 0,
    PHASE_INTRO = 1,
    PHASE_PREPARE = 2,
    PHASE_ROUND_BANNER = 3,
    PHASE_READY = 4,
    PHASE_GO = 5,
    PHASE_ROUND = 6,
    PHASE_RESULT = 7,
    PHASE_MATCH_RESULT = 10,
    PHASE_BETWEEN_ROUNDS = 99,
};

// The game words' bits the match reads or writes beyond the play rules' own; plain
// constants, so that they combine with the rules' own bits without a cast.
constexpr uint32_t GF_FREEZE = 0x1;
// While set, the result screen's timer stands still and no fireworks start.
constexpr uint32_t GF_DEBUG_HOLD = 0x2;
constexpr uint32_t GF_START_PENDING = 0x20;
constexpr uint32_t GF_MATCH_OVER = 0x40;
// Set when player 2 is the champion; clear means player 1.
constexpr uint32_t GF_CHAMPION_P2 = 0x1000;
constexpr uint32_t GF_FIELD_OFFSETS = 0x8000;
constexpr uint32_t GF_ROUND_OVER = 0x20000;
constexpr uint32_t GF_SPARE_REQUEST = 0x400000; // cleared with the start's mode requests

// Shares its bit with PF_VERSUS_GAME. end_match sets it on the loser, and phase_match_result uses
// it to choose the field that spins away.
constexpr uint32_t PF_LOST_MATCH = PF_VERSUS_GAME;
// INTRO_PLACE and ROUND_PLACE are the same number, so the fields do not jump when phase_prepare
// sets them after the intro.
constexpr int32_t OFF_SCREEN = 0x676000, INTRO_MEET = 0x62000, INTRO_PLACE = 716800, ROUND_PLACE = 0xAF000;
constexpr int32_t ZOOM_ONE = 0x10000, ZOOM_STEP = 0x4000;
constexpr int BANNER_ENTRY = 2, RESULT_ENTRY = 1;
constexpr uint16_t FIREWORK_BUTTONS = 0xF0F0;
constexpr int MAX_STREAK = 99;

// The screen size must agree with the size passed to centre_banner: here 209 - 31 = 178 by 139 -
// 100 = 39.
const BannerArea ReadyBanner = {0, 170, 178, 209, 31, 100, 209, 139};
const BannerArea GoBanner = {0, 87, 124, 134, 98, 96, 222, 143};

uint32_t game_flags()
{
    return *PlayWords.game_flags;
}

uint32_t &shadow()
{
    return *PlayWords.game_flags_shadow;
}

int champion()
{
    return game_flags() & GF_CHAMPION_P2 ? 1 : 0;
}

bool both_have(uint32_t flag)
{
    return (PlayerRecords[0].flags & flag) && (PlayerRecords[1].flags & flag);
}

bool start_pressed()
{
    return (held_input(0) | held_input(1)) & IN_START;
}

void sound(int effect, int voice = -1)
{
    PlaySeams.play_sound_effect(0, effect, voice);
}

void update_players()
{
    update_player(&PlayerRecords[0]);
    update_player(&PlayerRecords[1]);
}

void draw_screen()
{
    VersusSeams.draw_field();
    VersusSeams.draw_play_screen();
}

// The usual end of a phase's frame.
void end_frame()
{
    draw_screen();
    update_players();
}

void turn_fields(int16_t angle)
{
    for (PlayerRecord &p : PlayerRecords) p.view.rotation[1] = angle;
}

// Moves an offset a fraction of the way to its place, snapping once the
// rest, read unsigned, is small.
void approach(int32_t &offset, int32_t target, int shift, uint32_t snap)
{
    // A negative rest is huge when read unsigned, so it does not snap, but it needs no help: -1 >>
    // 2 is still -1 and the offset arrives. A positive rest of 3 >> 2 is 0 and would stop short,
    // which the snap prevents.
    int32_t rest = target - offset;
    if (snap && uint32_t(rest) <= snap)
        offset = target;
    else
        offset += rest >> shift;
}

void place_fields(int shift, uint32_t snap)
{
    approach(VersusFieldOffsets[0], -INTRO_PLACE, shift, snap);
    approach(VersusFieldOffsets[1], INTRO_PLACE, shift, snap);
}

int dimming()
{
    return versus_banners().dim_grey;
}

void set_dimming(int grey)
{
    versus_banners().dim_grey = uint8_t(grey);
}

// The champion's field stays in the middle while the challenger is reset and placed off screen on
// their own side. The sub-phase must be 0 here, since that is what makes run_intro load its timer
// and value.
void set_up_match()
{
    VersusRound = 1;
    VersusWins[0] = VersusWins[1] = 0;
    VersusFieldDrops[0] = VersusFieldDrops[1] = 0;
    turn_fields(0);
    GamePhase = PHASE_INTRO;
    VersusSubPhase = 0;
    shadow() &= ~GF_NO_ITEMS;
    clear_item_icon(-1);
    VersusSeams.release_voice(6);
    VersusSeams.release_voice(7);
    if (champion()) {
        reset_player(&PlayerRecords[0]);
        VersusFieldOffsets[0] = -OFF_SCREEN, VersusFieldOffsets[1] = 0;
    } else {
        reset_player(&PlayerRecords[1]);
        VersusFieldOffsets[0] = 0, VersusFieldOffsets[1] = OFF_SCREEN;
    }
    shadow() |= GF_FIELD_OFFSETS;
    build_versus_banners();
    PromptHold = 1;
}

// Halves the challenger's distance each frame until the fields are close enough to meet. The gap,
// shifted down by 8, starts at 26464 and is 1763 after the seventh step, the first below the
// limit.
void intro_meet()
{
    int c = 1 - champion();
    approach(VersusFieldOffsets[c], c ? INTRO_MEET : -INTRO_MEET, 1, 0);
    if (std::abs((VersusFieldOffsets[0] - VersusFieldOffsets[1]) >> 8) > 1791) return;
    VersusSubPhase = 2;
    sound(25);
    EffectSpawn burst{};
    burst.kind = 3;
    for (int i = 0; i < 4; i++) PlaySeams.spawn_object(&burst);
}

void intro_title()
{
    place_fields(2, 16383);
    link_intro_strip(true);
    // The 50 loaded by run_intro is first counted here, as the meeting step leaves the timer
    // alone.
    if (--VersusTimer) return;
    VersusTimer = 60;
    VersusSubPhase = 3;
}

void intro_settle()
{
    place_fields(1, 8191);
    // Eases from 1280 towards 1024 by a 32nd of the rest: the first step is -8, giving 1272.
    // Shifted down by 4, the dimming goes from 80 to 64.
    VersusValue = int16_t(VersusValue + ((1024 - VersusValue) >> 5));
    set_dimming(VersusValue >> 4);
    bool challenge = game_flags() & GF_CHALLENGE;
    link_intro_strip(challenge);
    // The 60 frames count down only while GF_CHALLENGE is set; with it clear the intro waits here.
    if (!challenge || --VersusTimer) return;
    PromptHold = 0;
    GamePhase = PHASE_PREPARE;
}

void run_intro()
{
    if (VersusSubPhase == 0) {
        VersusSubPhase = 1;
        VersusTimer = 50;
        VersusValue = 0x500;
    }
    uint8_t step = VersusSubPhase;
    if (step == 1)
        intro_meet();
    else if (step == 2)
        intro_title();
    else if (step == 3)
        intro_settle();
    // The step as it ends the frame: the meeting's bursts start at once.
    if (VersusSubPhase >= 2) VersusSeams.run_objects();
    // Linked after the step has run, so a grey set by intro_settle shows in the same frame.
    link_dimming();
    draw_screen();
}

void phase_set_up()
{
    set_up_match();
    // Runs the intro's first step at once, so the set-up frame also draws a picture.
    run_intro();
}

void set_up_ready_banner()
{
    VersusTimer = 70;
    set_banner(BANNER_1, ReadyBanner);
    // Starts black and semi-transparent; phase_ready brightens it and makes it opaque.
    set_banner_look(BANNER_1, 0, true);
    GamePhase = PHASE_READY;
    shadow() &= ~GF_FREEZE;
    // phase_ready takes off a quarter a frame, so 8.0 reaches 1.0 in 28 of the 70 frames.
    versus_banners().zoom = 8 * ZOOM_ONE;
    sound(32);
}

void set_round_banner()
{
    if (VersusRound == max_rounds()) {
        set_banner(BANNER_1, {0, 55, 128, 86, 9, 104, 137, 135});
        set_banner(BANNER_2, {0, 136, 160, 168, 152, 104, 312, 136});
        return;
    }
    set_banner(BANNER_1, {0, 136, 159, 168, 62, 104, 222, 136});
    // Each round number has a column 22 texels wide: round 1 spans 125 to 147, round 2 147 to 169.
    // Both ends must fit in a byte, which holds up to round 5.
    int u = 103 + 22 * VersusRound;
    set_banner(BANNER_2, {uint8_t(u), 103, uint8_t(u + 22), 135, 237, 105, 259, 137});
}

void start_round_banners()
{
    GamePhase = PHASE_ROUND_BANNER;
    VersusSeams.set_display_mask(1);
    VersusSeams.init_frame_sprites();
    reset_item_effects();
    VersusSeams.init_object_pool();
    VersusSeams.draw_stage_background();
    VersusTimer = 60;
    shadow() = (shadow() & ~(GF_LEAVE | GF_FIELD_OFFSETS | GF_ROUND_OVER)) | GF_VERSUS;
    // Takes the item mark off the waiting pieces, so take_held_items finds nothing to show from
    // them.
    for (PlayerRecord &p : PlayerRecords) p.next_piece &= ~PIECE_ITEM_MARK;
    set_round_banner();
    // Replaces the phase and banner 1 set just above, so with this setting the round banner is
    // skipped.
    if ((GameSettings & 3) == 0) set_up_ready_banner();
}

void phase_prepare()
{
    VersusFieldOffsets[0] = -ROUND_PLACE;
    VersusFieldOffsets[1] = ROUND_PLACE;
    link_dimming();
    VersusSeams.draw_field();
    // The fields are held in place until both players have asked for their reset; only then are
    // the round's objects, effects and banners set up.
    if (both_have(PF_RESET_REQUESTED))
        start_round_banners();
    else
        VersusSeams.draw_play_screen();
    update_players();
    init_versus_panels();
}

void phase_round_banner()
{
    // Moves a quarter of the way to 64, for example from 80 to 76. It matters after the first
    // round, when rebuilding the banners has put the grey back to 80.
    set_dimming(dimming() + ((64 - dimming()) >> 2));
    link_dimming();
    link_banner(BANNER_1, BANNER_ENTRY);
    link_banner(BANNER_2, BANNER_ENTRY);
    if (--VersusTimer == 0) set_up_ready_banner();
    end_frame();
}

// Both players holding SHOT3 in the first round's banners switch the items off.
void no_item_rule()
{
    // The flag outlasts the round: set_up_match and back_to_normal_game are what clear it.
    if ((held_input(0) & IN_C) && (held_input(1) & IN_C) && VersusRound == 1) shadow() |= GF_NO_ITEMS;
    if (game_flags() & GF_NO_ITEMS) PlaySeams.draw_text(112, 150, "NO ITEM MODE", 11);
}

void phase_ready()
{
    no_item_rule();
    VersusBannerRecord &r = versus_banners();
    BannerLook &look = r.look[BANNER_1];
    centre_banner(BANNER_1, 178, 39);
    if (r.zoom > ZOOM_ONE) r.zoom -= ZOOM_STEP;
    look.grey = uint8_t(std::min(look.grey + 8, 128));
    // The equality test works because 8.0 is a whole number of steps above 1.0, so the zoom lands
    // exactly on it.
    if (r.zoom == ZOOM_ONE) look.semi_transparent = 0;
    shadow() |= GF_FREEZE;
    link_dimming();
    link_banner(BANNER_1, BANNER_ENTRY);
    if (--VersusTimer == 0) {
        // Everything phase_go needs is loaded here, after banner 1 was linked, so the zoom reset
        // does not affect this frame's banner.
        VersusTimer = 30;
        set_banner(BANNER_2, GoBanner);
        set_banner_look(BANNER_2, 132, false);
        r.zoom = ZOOM_ONE;
        GamePhase = PHASE_GO;
        sound(33);
        VersusSeams.queue_music(0x420);
    }
    end_frame();
}

void phase_go()
{
    no_item_rule();
    VersusBannerRecord &r = versus_banners();
    BannerLook &look = r.look[BANNER_2];
    centre_banner(BANNER_2, 124, 47);
    r.zoom += ZOOM_STEP;
    // 132 becomes 116 on the first frame, already semi-transparent, and the grey stops at 4 after
    // eight frames because less than 16 is left.
    if (look.grey >= 16) look.grey = uint8_t(look.grey - 16);
    look.semi_transparent = look.grey <= 127;
    link_banner(BANNER_2, BANNER_ENTRY);
    --VersusTimer;
    // Takes off an eighth, rounded up, so even a small grey loses at least 1: 64 becomes 56, and 2
    // becomes 1.
    if (VersusTimer <= 19) set_dimming(dimming() - (dimming() + 7) / 8);
    link_dimming();
    if (VersusTimer == 0) {
        GamePhase = PHASE_ROUND;
        shadow() &= ~(GF_FREEZE | GF_CHALLENGE);
        for (PlayerRecord &p : PlayerRecords) p.flags &= ~PF_HOLD;
    }
    end_frame();
}

// Counts frames for each player still in the game, with player 1's time as the round clock. The
// sound plays 600 frames before the limit of 18000; at the limit both players leave the game,
// which end_round takes as a draw.
void count_round_time()
{
    if (game_flags() & GF_FROZEN) return;
    for (PlayerRecord &p : PlayerRecords)
        if (p.flags & PF_IN_GAME) p.play_time++;
    uint32_t t = PlayerRecords[0].play_time;
    if (t == 17400) sound(8, 5);
    if (t >= 18000)
        for (PlayerRecord &p : PlayerRecords) p.flags &= ~PF_IN_GAME;
}

void end_round()
{
    VersusTimer = 200;
    VersusFireworkPresses = 0;
    VersusSubPhase = 0;
    GamePhase = PHASE_RESULT;
    VersusSeams.stop_all_voices();
    shadow() |= GF_ROUND_OVER;
    clear_item_icon(-1);
    for (PlayerRecord &p : PlayerRecords) p.flags |= PF_HOLD;
    // Undoes the fading left on the banners by the ready and go phases.
    for (int i = 0; i < 2; i++) set_banner_look(i, 128, false);
    // Called once at least one player is out, so the first one still in the game is the winner.
    // VersusValue then holds 1 or 2 for the winner, or 0 for a draw.
    for (int i = 0; i < 2; i++) {
        if (!(PlayerRecords[i].flags & PF_IN_GAME)) continue;
        VersusWins[i]++;
        VersusValue = int16_t(i + 1);
        // The screen corners stay 0 here because link_result_banners sets them each frame. Banner
        // 1 is the winner's text and banner 2 the loser's.
        set_banner(BANNER_1, {80, 36, 118, 48, 0, 0, 0, 0});
        set_banner(BANNER_2, {160, 36, 205, 48, 0, 0, 0, 0});
        return;
    }
    VersusValue = 0;
    // A draw counts as a win for both, so both can reach the needed number in the same round;
    // end_match settles that case.
    VersusWins[0]++;
    VersusWins[1]++;
    set_banner(BANNER_1, {160, 74, 208, 85, 0, 0, 0, 0});
    set_banner(BANNER_2, {160, 74, 208, 85, 0, 0, 0, 0});
}

void phase_round()
{
    count_round_time();
    update_players();
    run_item_effects();
    VersusSeams.run_objects();
    draw_screen();
    // Checked after the players, effects and objects have run, so the deciding frame is still
    // drawn as play.
    if (!both_have(PF_IN_GAME)) end_round();
}

// Banner x ranges by the round's winner: draw, player 1, player 2.
const int16_t ResultX[3][2][2] = {{{32, 80}, {236, 284}}, {{37, 75}, {238, 283}}, {{241, 279}, {34, 79}}};

void link_result_banners()
{
    int w = std::clamp<int>(VersusValue, 0, 2);
    // The timer's second bit swaps the colour table every two frames while it counts.
    uint16_t clut = VersusTimer & 2 ? 0x43E : 0x47E;
    for (int i = 0; i < 2; i++) {
        BannerArea &a = versus_banners().look[i].area;
        a.x0 = ResultX[w][i][0];
        a.x1 = ResultX[w][i][1];
        // Matches the texel heights: 12 lines for win and lose, 11 for a draw.
        a.y0 = int16_t(w ? 114 : 115);
        a.y1 = 126;
        set_banner_clut(i, clut);
        link_banner(i, RESULT_ENTRY);
    }
}

// x then y, at random over the round winner's side.
void place_firework(EffectSpawn *f)
{
    // Gives x from 197 to 324 for player 2 and from -7 to 120 for player 1.
    f->screen_x = int16_t((VersusRandom() & 127) + (VersusValue == 2 ? 197 : -7));
    f->screen_y = int16_t((VersusRandom() & 127) + 57);
}

bool spawn_firework(int16_t fourth)
{
    EffectSpawn f{};
    f.kind = 6;
    f.param = VersusSubPhase;
    f.value[3] = fourth;
    f.place = place_firework;
    return PlaySeams.spawn_object(&f);
}

void fireworks()
{
    if (VersusValue != 1 && VersusValue != 2) return;
    if (game_flags() & GF_DEBUG_HOLD) return;
    int winner = VersusValue - 1;
    if (PlayWords.newly_pressed[winner] & FIREWORK_BUTTONS) VersusFireworkPresses++;
    // A pair goes up every 25th frame, or early once five presses have been counted.
    if (PlaySeams.frame_counter() % 25 != 0 && VersusFireworkPresses < 5) return;
    // The limit is 4, not 5, so a timed pair also uses up four presses, while three or fewer carry
    // over.
    if (VersusFireworkPresses >= 4) VersusFireworkPresses = 0;
    spawn_firework(0);
    // VersusSubPhase counts the pairs here, and both fireworks of a pair get the same number. It
    // advances only when the second one was spawned.
    if (spawn_firework(204)) VersusSubPhase++;
}

void end_match()
{
    GamePhase = PHASE_MATCH_RESULT;
    VersusTimer = 0;
    int n = rounds_to_win();
    bool reached[2] = {VersusWins[0] >= n, VersusWins[1] >= n};
    // When a draw takes both to the target, the champion keeps the title.
    int winner = reached[0] && reached[1] ? champion() : reached[0] ? 0 : 1;
    PlayerRecord &loser = PlayerRecords[1 - winner];
    loser.sub_state = STEP_RANKING;
    loser.flags = (loser.flags & ~PF_IN_GAME) | PF_LOST_MATCH;
    shadow() &= ~((winner ? GF_PLAYING_P1 : GF_PLAYING_P2) | GF_JOIN_OPEN);
    PlayerRecords[winner].state = PLAYER_RESET;
    // A champion's win adds to the streak, up to 99. A new champion, or a streak of 0, starts at 1
    // and has the champion flag written to match the winner.
    if (winner == champion() && VersusStreak) {
        VersusStreak = uint8_t(std::min(VersusStreak + 1, MAX_STREAK));
    } else {
        VersusStreak = 1;
        shadow() = winner ? shadow() | GF_CHAMPION_P2 : shadow() & ~GF_CHAMPION_P2;
    }
    shadow() |= GF_START_PENDING | GF_MATCH_OVER;
}

void phase_result()
{
    link_result_banners();
    fireworks();
    if (!(game_flags() & GF_DEBUG_HOLD)) VersusTimer--;
    // The result stays up for at least 101 counted frames before START can cut it short.
    if (VersusTimer <= 99 && start_pressed()) VersusTimer = 0;
    update_players();
    VersusSeams.run_objects();
    draw_screen();
    if (VersusTimer) return;
    if (VersusWins[0] < rounds_to_win() && VersusWins[1] < rounds_to_win()) {
        GamePhase = PHASE_BETWEEN_ROUNDS;
        VersusRound++;
        VersusSeams.stop_fade();
        VersusSeams.start_fade(0, 0, 20);
        // Both players are sent to reset; phase_between_rounds waits for their requests before
        // going on.
        for (PlayerRecord &p : PlayerRecords) p.state = PLAYER_RESET;
        shadow() = (shadow() & ~GF_SPARE_REQUEST) | GF_FREEZE;
        return;
    }
    end_match();
}

void back_to_normal_game()
{
    GameSubState = SUB_STATE_NORMAL;
    GamePhase = 0;
    for (PlayerRecord &p : PlayerRecords) p.flags &= ~PF_HOLD;
    MusicLevelState = 99;
    shadow() &= ~(GF_VERSUS | GF_RESET | GF_NO_ITEMS | GF_SPARE_REQUEST);
    VersusSeams.init_object_pool();
    reset_item_effects();
    VersusSeams.set_default_camera();
    shadow() |= GF_JOIN_OPEN;
}

void phase_match_result()
{
    update_players();
    VersusSeams.run_objects();
    draw_screen();
    for (int i = 0; i < 2; i++) {
        PlayerRecord &p = PlayerRecords[i];
        if (p.flags & PF_LOST_MATCH) {
            // The timer counts up from 0 here, so the fall gathers speed: 0, -1, -3, -6, -10.
            VersusFieldDrops[i] = int16_t(VersusFieldDrops[i] - VersusTimer);
            // 64 of 4096 a frame brings the field round again after 64 frames; the mask keeps the
            // angle in range.
            p.view.rotation[1] = int16_t((p.view.rotation[1] + 64) & 4095);
        } else {
            p.state = PLAYER_RESET;
        }
    }
    if (VersusTimer == 0) sound(15);
    VersusTimer++;
    if (VersusTimer == 19) VersusSeams.end_all_objects();
    // Ends after 100 frames, or from 21 on when START is held, which is after the objects were
    // ended at 19.
    if (VersusTimer >= 100 || (VersusTimer >= 21 && start_pressed())) back_to_normal_game();
}

void phase_between_rounds()
{
    draw_screen();
    if (both_have(PF_RESET_REQUESTED)) {
        GamePhase = PHASE_PREPARE;
        VersusSeams.stop_fade();
        VersusSeams.start_fade(1, 0, 20);
        VersusSeams.init_frame_sprites();
        // Also puts the dimming grey and the zoom back to their starting values for the next
        // round.
        build_versus_banners();
    }
    update_players();
}

} // namespace

// The phase is picked once a frame, so a new GamePhase takes effect on the next call; set-up gets
// round this by calling run_intro itself.
void run_versus_match(void)
{
    switch (GamePhase) {
    case PHASE_SET_UP: phase_set_up(); return;
    case PHASE_INTRO: run_intro(); return;
    case PHASE_PREPARE: phase_prepare(); return;
    case PHASE_ROUND_BANNER: phase_round_banner(); return;
    case PHASE_READY: phase_ready(); return;
    case PHASE_GO: phase_go(); return;
    case PHASE_ROUND: phase_round(); return;
    case PHASE_RESULT: phase_result(); return;
    case PHASE_MATCH_RESULT: phase_match_result(); return;
    case PHASE_BETWEEN_ROUNDS: phase_between_rounds(); return;
    default: return;
    }
}
