/*
 * Plays the attract demonstrations by stepping player 1 through the ordinary rules, with each
 * frame's input taken from a loaded recording instead of the cabinet. Step 0 loads the graphics;
 * later calls go to the course lessons or to the long demonstrations, which set up a game and then
 * run one frame a call. The page step is shared with the attract sequence: ending a demonstration
 * changes it, so a set-up that failed is noticed by comparing the step afterwards.
 */
#include "game/attract/demo.h"

#include "game/attract/demo_pieces.h"
#include "game/attract/title.h"
#include "game/cabinet/eeprom_data.h"
#include "game/cabinet/rom_files.h"
#include "game/effects/effect_pool.h"
#include "game/flow/game_flow.h"
#include "game/flow/startup_graphics.h"
#include "game/main/ram_layout.h"
#include "game/main/vblank.h"
#include "game/play/mode_commands.h"
#include "game/play/play_frame.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/fade.h"
#include "game/present/field.h"
#include "game/present/view.h"
#include "game/records/ranking_font.h"
#include "port/board_memory.h"
#include "port/kanji.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgte/gte.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

uint8_t DemoKind;
DemoRecord Demo;

static uint8_t *demo_pieces(void)
{
    return ConsoleRamImage + RAM_DEMO_PIECES;
}

static uint16_t *demo_input(void)
{
    return reinterpret_cast<uint16_t *>(ConsoleRamImage + RAM_DEMO_INPUT);
}

void aim_demo_seams(void)
{
    PlayWords.demo_kind = &DemoKind;
    PlayWords.demo_pieces = demo_pieces();
    PlayWords.demo_pieces_size = DEMO_PIECE_ROOM;
}

// Past the end the position stays put and the 0 reads as nothing held.
uint16_t next_demo_word(void)
{
    if (Demo.read_position >= Demo.loaded_words) return 0;
    return demo_input()[Demo.read_position++];
}

uint32_t demo_input_room(void)
{
    return ram_room_from(RAM_DEMO_INPUT);
}

int32_t load_demo_recording(const char *name, uint32_t room)
{
    room = std::min(room, demo_input_room());
    int32_t size = -1;
    // Only a negative size is tried again; an empty file counts as loaded, with 0 words.
    for (int i = 0; i < DEMO_LOAD_TRIES && size < 0; i++) size = load_rom_file_head(demo_input(), room, name);
    if (size < 0) return -1;
    if (uint32_t(size) > room)
        fprintf(stderr,
                "[present] %s holds %d bytes, more than the %u its buffer has room for; the rest is not played\n", name,
                size, room);
    // The size can exceed what was read, hence the second clamp. An odd last byte is dropped: 7
    // bytes give 3 words.
    Demo.loaded_words = std::min(uint32_t(size), room) / 2;
    Demo.read_position = 0;
    return int32_t(Demo.loaded_words);
}

bool load_demo_field(const char *name)
{
    return load_rom_file_head(&PlayerRecords[0].field, sizeof(Playfield), name) >= 0;
}

// The stop bit goes into the shadow, which run_demo_frame copies to GameFlags only after it has
// picked the frame's word; PF_HOLD is set on the player at once.
void demo_freeze(void)
{
    GameFlagsShadow |= 0x1;
    PlayerRecords[0].flags |= PF_HOLD;
}

void demo_unfreeze(void)
{
    GameFlagsShadow &= ~0x1u;
    PlayerRecords[0].flags &= ~PF_HOLD;
}

void demo_fade_in(int frames)
{
    stop_fade();
    start_fade(FADE_UNDARKEN, 0, frames);
}

void demo_fade_out(int frames)
{
    stop_fade();
    start_fade(FADE_DARKEN, 0, frames);
}

void end_demonstration(void)
{
    end_attract_page();
}

uint16_t run_demo_frame(uint16_t mask)
{
    PlayerRecord *p = &PlayerRecords[0];
    // The vertical blank moved the word of the last frame on; the cabinet's is replaced.
    uint16_t previous = uint16_t(InputHistory[1]);
    // A stopped frame repeats the held word and leaves the recording where it is, so input and
    // play stay in step across a pause.
    uint16_t w = previous;
    if (!(GameFlags & 0x1) && p->sub_state <= DEMO_LAST_PLAYING_STEP) {
        w = next_demo_word() & mask;
        // With 0x30 held before and 0x50 now, 0x40 is newly pressed and 0x60 has changed.
        NewlyPressed[0] = w & ~previous;
        ChangedInputs[0] = w ^ previous;
        title_word(TITLE_DEMO_FRAMES)++;
    }
    // Only the low half is replaced. It must be stored before draw_lever_display, which reads it
    // back.
    InputHistory[0] = (InputHistory[0] & 0xFFFF0000u) | w;
    GameFlags = GameFlagsShadow;
    update_player(p);
    run_objects();
    draw_field();
    draw_lever_display();
    link_demo_screen();
    return w;
}

// Step 0 of every demonstration.
void start_demonstration(void)
{
    // Set ahead of the loading, so that a failed load below can still move the step on.
    title_word(TITLE_PAGE_STEP) = 1;
    init_view_matrices();
    if (DemoKind == DEMO_COURSE) GameFlagsShadow &= ~0x10000u;
    clear_effect_pool();
    init_field_packets();
    bool long_demo = DemoKind == DEMO_TOP_CLASS || DemoKind == DEMO_THIRD_CLASS;
    // The fixed seed comes before init_players, so both long demonstrations start from the same
    // random state.
    if (long_demo) GlobalSeed = 7008;
    init_players();
    load_startup_graphics();
    demo_fade_in(30);
    PortKanjiOpen(112, 120, 256, 200, 704, 0, 768, 256, 0, 512);
    // The pictures pass through the buffer that later holds the screen's packets, so they must be
    // uploaded before build_demo_screen runs.
    uint8_t *buffer = ConsoleRamImage + RAM_LOAD_BUFFER;
    Demo.pictures_shown = 0;
    int32_t size = load_rom_file(buffer, "TIM/SOUSA.TIM");
    if (size > 0 && upload_tim_sized(buffer, uint32_t(size), 0)) Demo.pictures_shown |= 2;
    size = load_rom_file(buffer, "TIM/T_ROGO8.TIM");
    if (size > 0 && upload_tim_record(buffer, uint32_t(size), 832, 256, 0x7C34)) Demo.pictures_shown |= 1;
    // The clear reaches over the recording as well as the pieces, so it has to come before the
    // load.
    memset(demo_pieces(), 0, long_demo ? DEMO_LONG_CLEAR : DEMO_LESSON_CLEAR);
    Demo.loaded_words = Demo.read_position = 0;
    // Only the courses load here; this is the first lesson's recording, which its set-up then
    // takes as already present.
    if (!long_demo && load_demo_recording("PLYD00.HEX", demo_input_room()) < 0) end_demonstration();
}

static void copy_pieces(const uint8_t *pieces, int count)
{
    memcpy(demo_pieces(), pieces, size_t(count));
    PlayerRecords[0].next_piece = pieces[0];
}

// Loads what a game plays on; false (the demonstration ended) when the recording
// cannot be read.
static bool load_demo_game(const char *input, const char *field, const uint8_t *pieces, int count)
{
    if (input && load_demo_recording(input, demo_input_room()) < 0) {
        end_demonstration();
        return false;
    }
    // Needed when `input` is null: the recording is already in memory and only has to be rewound.
    Demo.read_position = 0;
    copy_pieces(pieces, count);
    // With no field file, or one that cannot be read, the bare walls from reset_demo_field remain.
    if (field) load_demo_field(field);
    return true;
}

static void reset_demo_field(void)
{
    fill_walls(PlayerRecords[0].field, 1);
}

void set_up_first_game(bool long_demo, const char *input, const char *field, const uint8_t *pieces, int count)
{
    SetDispMask(1);
    memset(Demo.lever_frames, 0, sizeof Demo.lever_frames);
    memset(Demo.button_frames, 0, sizeof Demo.button_frames);
    Demo.strip_shown = 0;
    InputHistory[0] &= 0xFFFF0000u;
    build_demo_screen();
    SetGeometryOffset(160, 120);
    set_default_camera();
    // Leaves 0x4000 and 0x100 set, and 0x2000, 0x20 and the stop bit 0x1 clear; the other bits
    // keep their values.
    GameFlagsShadow = (GameFlagsShadow & ~0x6121u) | 0x4100u;
    PlayerRecord *p = &PlayerRecords[0];
    p->state = PLAYER_PLAYING;
    p->flags = (p->flags | PF_IN_GAME) & ~(long_demo ? PF_HOLD | PF_LEAVE : PF_LEAVE);
    clear_player_modes(p);
    reset_demo_field();
    load_demo_game(input, field, pieces, count);
}

// start_player_game runs first so that the state, level and flags written after it stand. If the
// recording cannot be read, the display is not switched back on.
void set_up_next_lesson(const char *input, const char *field, const uint8_t *pieces, uint16_t level)
{
    PlayerRecord *p = &PlayerRecords[0];
    reset_demo_field();
    start_player_game(p);
    p->state = PLAYER_PLAYING;
    p->sub_state = 0;
    GameFlagsShadow &= ~0x1u;
    p->level = level;
    p->flags = (p->flags | PF_IN_GAME) & ~PF_HOLD;
    if (!load_demo_game(input, field, pieces, DEMO_LESSON_PIECES)) return;
    demo_fade_in(20);
    SetDispMask(1);
}

namespace {

struct LongDemo {
    const char *input;
    const char *caption;
    uint16_t fade_frame;
    uint16_t end_frame;
};
// Each fade starts 60 frames before its end, the length play_frame gives it: 4400 + 60 = 4460.
const LongDemo k_long_demos[2] = {
    {"PLYDXXX.HEX", "VT CLASS PLAYER   ", 4400, 4460},
    {"PLYDXX.HEX", "S3 CLASS PLAYER   ", 4940, 5000},
};
constexpr int INTRO_FRAMES = 82;

void draw_captions(const LongDemo &d)
{
    draw_ranking_text(124, 134, d.caption, 8);
    draw_ranking_text(136, 154, "MAXIMUM SPEED", 8);
    draw_ranking_text(136, 169, "DEMONSTRATION", 8);
}

void intro_frame(const LongDemo &d)
{
    uint16_t &timer = title_word(TITLE_PAGE_TIMER);
    GameFlagsShadow |= 0x1;
    GameFlags = GameFlagsShadow;
    PlayerRecord *p = &PlayerRecords[0];
    update_player(p);
    run_objects();
    draw_field();
    draw_lever_display();
    link_demo_screen();
    draw_captions(d);
    // The set-up frame counts too: calls 1 to 81 return here, and the 82nd starts play with the
    // timer back at 0.
    if (++timer < INTRO_FRAMES) return;
    GameFlagsShadow &= ~0x1u;
    timer = 0;
    // The vertical blank moves this into the previous word, so a SHOT1 in the first recorded word
    // counts as held, not as newly pressed.
    if (DemoKind == DEMO_TOP_CLASS) InputHistory[0] |= INPUT_SHOT1;
    title_word(TITLE_PAGE_STEP) = 3;
}

void play_frame(const LongDemo &d)
{
    uint16_t &timer = title_word(TITLE_PAGE_TIMER);
    run_demo_frame(0xFFFF);
    draw_captions(d);
    timer++;
    if (timer == d.fade_frame) demo_fade_out(60);
    if (timer >= d.end_frame || PlayerRecords[0].sub_state >= STEP_TOP_OUT) {
        PlayerRecords[0].flags |= PF_HOLD;
        GameFlagsShadow |= 0x1;
        end_demonstration();
    }
}

void run_long_demo(void)
{
    const LongDemo &d = k_long_demos[DemoKind == DEMO_THIRD_CLASS];
    switch (title_word(TITLE_PAGE_STEP)) {
    case 1:
        title_word(TITLE_PAGE_TIMER) = 0;
        set_up_first_game(true, d.input, "MAPXX.DAT", DemoLongSequence, DEMO_LONG_PIECES);
        // A changed step means the recording could not be read and the demonstration has already
        // ended.
        if (title_word(TITLE_PAGE_STEP) != 1) return;
        PlayerRecords[0].level = 500;
        PlayerRecords[0].active_piece |= PIECE_LOCKED;
        demo_fade_in(60);
        title_word(TITLE_PAGE_STEP) = 2;
        intro_frame(d);
        break;
    case 2: intro_frame(d); break;
    default: play_frame(d); break;
    }
}

} // namespace

void run_demonstration(void)
{
    if (title_word(TITLE_PAGE_STEP) == 0) {
        start_demonstration();
        return;
    }
    if (DemoKind == DEMO_COURSE || DemoKind == DEMO_SHORT_COURSE)
        run_course();
    else
        run_long_demo();
}
