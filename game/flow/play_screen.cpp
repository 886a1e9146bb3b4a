/*
 * Draws the play screen's panels and background and chooses the music. draw_play_screen links the
 * draw mode for the current buffer, brings grades, sections and the choice of background up to
 * date, then draws the panels that suit the layout and the background. The frame record must have
 * been through init_frame_sprites first. select_music_by_level is a separate step that compares
 * the player records with MusicLevelState and queues a command only when the step changes.
 */
#include "game/cabinet/sound_requests.h"
#include "game/flow/game_flow.h"
#include "game/play/grades.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/panels.h"
#include "game/stage/background.h"
#include "game/versus/versus_display.h"
#include "port/model_render.h"

#include <algorithm>

enum : int { OT_PLAY_SCREEN_MODE = 100 };

void init_frame_sprites(PlayScreenFrameRecord *frame)
{
    frame->count = 0;
    for (int b = 0; b < 2; b++) {
        DrawModePacket(&frame->mode[b], 1, 1, 0x58);
        for (SpriteRecord &s : frame->sprite[b]) {
            InitSprite(&s);
            set_packet_colour(s.code, grey_word(192));
        }
        SpriteRecord &first = frame->sprite[b][0];
        int x = static_cast<int16_t>(first.xy);
        // Backgrounds 0 and 6 set their own x; the others keep the one already in the sprite.
        if (StageBackgroundIndex == 0) x = 132;
        if (StageBackgroundIndex == 6) x = 136;
        first.xy = screen_xy(x, 20);
        first.uv_clut = texel_word(0, 0, 0x4000);
        first.wh = screen_xy(0x3079, 72);
    }
}

static bool playing(const PlayerRecord &p)
{
    return (p.flags & (PF_IN_GAME | PF_FINISHED)) == PF_IN_GAME;
}

static bool in_game(const PlayerRecord &p)
{
    return p.flags & PF_IN_GAME;
}

static bool finished(const PlayerRecord &p)
{
    return p.flags & PF_FINISHED;
}

// A player alone in a game shows the background of its own section count.
static void background_by_sections(const PlayerRecord &p, const PlayerRecord &other)
{
    if (in_game(p) && !in_game(other) && !finished(other) && p.sections != StageBackgroundIndex)
        load_stage_background(p.sections);
}

static void update_stage_background(int section)
{
    const PlayerRecord &p1 = PlayerRecords[0], &p2 = PlayerRecords[1];
    // A non-zero section decides for both players and is ignored once either has finished. Zero
    // leaves the choice to a player alone in the game.
    if (section != 0) {
        if (!finished(p1) && !finished(p2) && section != StageBackgroundIndex) load_stage_background(section);
        return;
    }
    background_by_sections(p1, p2);
    background_by_sections(p2, p1);
}

static void update_grades_and_sections(bool versus)
{
    if (!versus)
        for (PlayerRecord &p : PlayerRecords)
            if (playing(p)) update_grade(&p);
    // Called in versus as well, where its result is not used; in normal play it runs between the
    // grade update and the top-grade check.
    int section = update_section();
    if (versus) return;
    for (PlayerRecord &p : PlayerRecords)
        if (playing(p)) check_top_grade(&p);
    update_stage_background(section);
}

void draw_play_screen(PlayScreenFrameRecord *frame)
{
    PortLinkPrimitive(current_ot_entry(OT_PLAY_SCREEN_MODE), &frame->mode[current_display_index & 1]);
    bool versus = GameFlags & GF_VERSUS;
    // Versus wins over two fields, so with both flags set the layout is 1.
    int layout = versus ? 1 : (GameFlags & GF_TWO_FIELDS) ? 2 : 0;
    if (!(GameFlags & 0x2)) update_grades_and_sections(versus);
    if (!(GameFlags & GF_LEAVE)) {
        draw_player_panel(layout);
        draw_grade_panel(layout);
        if (versus)
            draw_versus_panel();
        else
            draw_level_counter(layout);
    }
    update_background_fade();
    draw_stage_background();
}

constexpr uint8_t MUSIC_FINISHED = 50, MUSIC_NAME_ENTRY = 40, MUSIC_AFTER_GAME = 30;
enum : uint8_t { STEP_NAME_ENTRY = 113, STEP_AFTER_NAME_ENTRY = 115 };

static bool entering_name(const PlayerRecord &p)
{
    return p.name_entry && p.name_entry[19];
}

// The end of a player's game calls for its own music; 0 while it plays on.
static uint8_t special_step(const PlayerRecord &p, uint8_t c)
{
    // Later tests override earlier ones: a finished player in sub-state 115 goes from 50 to 40 if
    // entering a name, and then to 30.
    if (p.sub_state >= STEP_NAME_ENTRY && entering_name(p)) c = MUSIC_NAME_ENTRY;
    if (p.sub_state >= STEP_AFTER_NAME_ENTRY) c = MUSIC_AFTER_GAME;
    return c;
}

static uint16_t special_command(uint8_t step)
{
    return step == MUSIC_FINISHED ? 0x423 : step == MUSIC_NAME_ENTRY ? 0x410 : 0x412;
}

static uint16_t level_command(uint8_t step)
{
    return step == 10 ? 0x1200 : step == 20 ? 0x422 : 0x421;
}

void select_music_by_level(void)
{
    const PlayerRecord &p1 = PlayerRecords[0], &p2 = PlayerRecords[1];
    uint8_t c = 0;
    if (GameFlags & GF_PLAYING_P1) c = special_step(p1, finished(p1) ? MUSIC_FINISHED : 0);
    // Player 1's step is passed on as the default, so it survives unless player 2 has a special
    // step of its own.
    if (GameFlags & GF_PLAYING_P2) c = special_step(p2, finished(p2) ? MUSIC_FINISHED : c);
    if (c) {
        // Special steps can only rise: after 50, a 40 or 30 queues nothing.
        if (c > MusicLevelState) {
            MusicLevelState = c;
            queue_music_command(special_command(c));
        }
        return;
    }
    if (!in_game(p1) && !in_game(p2)) return;
    int level = std::max(p1.level, p2.level);
    uint8_t m = level >= 500 ? 20 : level >= 490 ? 10 : 0;
    // Within the level steps the music only climbs, so a drop from level 500 to 300 keeps step 20.
    // From a value above 20, a special step or the start's 255, any level step is taken.
    if (m != MusicLevelState && (MusicLevelState > 20 || m > MusicLevelState)) {
        MusicLevelState = m;
        queue_music_command(level_command(m));
    }
}
