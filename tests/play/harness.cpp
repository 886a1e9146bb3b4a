/*
 * Runs the player code headless: the service table is filled with fakes that log calls or answer
 * from fields of the current Harness. harness_reset has to come first, as it sets the pointer the
 * fakes go through and the addresses in PlayWords. After that harness_frame does one frame in a
 * fixed order: input, flags, both players, lock flash, grades and sections, play time.
 */
#include "tests/play/harness.h"

#include <cstring>

#include "game/play/grades.h"
#include "game/play/mode_commands.h"
#include "game/play/play_frame.h"

// The fakes are plain functions with no context argument, so they find their harness here; it has
// to outlive the calls made through the seams.
Harness *CurrentHarness;

namespace {

uint32_t GameFlags, GameFlagsShadow, DeveloperFlags, InputPair;
uint16_t GlobalSeed, NewlyPressed[2];
uint8_t AttractActive, DemoKind;

Harness &H()
{
    return *CurrentHarness;
}

void fake_sound(int, int effect, int voice)
{
    H().log.sounds.push_back({H().frame, effect, voice});
}
void fake_release(int voice)
{
    H().log.released_voices.push_back(voice);
}
void fake_volume(int, int left, int)
{
    H().log.volumes.push_back(left);
}
int fake_object(const EffectSpawn *spawn)
{
    // The place callback works on a copy, leaving the caller's spawn alone, and runs before
    // logging so that the log holds the placed values.
    EffectSpawn s = *spawn;
    if (s.place) s.place(&s);
    H().log.objects.push_back(s);
    return 1;
}
void fake_text(int, int, const char *text, int)
{
    H().log.texts.push_back(text);
}
void fake_banner(PlayerRecord *, const BannerQuad *q, int)
{
    H().log.banners.push_back(*q);
}
int fake_item_effect(uint16_t, PlayerRecord *)
{
    H().log.items_started++;
    return 1;
}
void fake_pick_item(PlayerRecord *)
{
    H().log.items_picked++;
}
void fake_clear_icon(int index)
{
    H().log.cleared_icons.push_back(index);
}
void fake_start_ending(PlayerRecord *p)
{
    H().log.endings_started++;
    H().ending_left[p->index] = H().ending_frames;
}
// Stands in for the presentation's ending: when it runs out it hands over to
// the top-out sequence.
void fake_run_ending(PlayerRecord *p)
{
    // Tests the count before lowering it: with ending_frames at 2, two calls wait and the third
    // hands over; with 0 the first call does.
    if (H().ending_left[p->index]-- > 0) return;
    p->flags = (p->flags & ~PF_FINISHED) | PF_TOP_OUT_REQUEST;
}
void fake_save_seed()
{
    H().log.seeds_saved++;
}
uint8_t *fake_name_entry(int index)
{
    return H().name_entry_blocks[index];
}
int fake_rank(PlayerRecord *)
{
    return H().rank_place;
}
int fake_enter_name(uint8_t *, PlayerRecord *)
{
    return H().name_entry_frames-- > 0;
}
void fake_play_statistics(uint32_t t)
{
    H().log.play_statistics.push_back(t);
}
void fake_vs_statistics(uint32_t t)
{
    H().log.vs_statistics.push_back(t);
}
int fake_try_start(int index)
{
    return H().start_allowed[index];
}
int fake_commands_allowed(int)
{
    return H().commands_allowed;
}
uint8_t fake_region()
{
    return H().region;
}
void fake_count_play(int versus)
{
    H().log.counted_plays.push_back(versus);
}
uint16_t fake_frame_counter()
{
    return uint16_t(H().frame);
}

// The field drawing's lock flash: three bright frames, then -1 and effect 0.
void step_lock_flash(PlayerRecord *p)
{
    if (p->active_piece & PIECE_LOCKED) {
        p->lock_flash = 0;
        return;
    }
    if (p->lock_flash <= 0) return;
    // A flash at 1 goes to 2, 3, 4 and then to -1 on the fourth frame. The sound plays once,
    // because -1 is caught by the test above.
    if (p->lock_flash > 3) {
        p->lock_flash = -1;
        play_sound(0);
    } else {
        p->lock_flash++;
    }
}

bool in_game_not_finished(const PlayerRecord *p)
{
    return (p->flags & (PF_IN_GAME | PF_FINISHED)) == PF_IN_GAME;
}

// The play-screen update of the game flow, after both players moved.
void update_play_screen()
{
    if (GameFlags & 0x2) return;
    bool versus = GameFlags & GF_VERSUS;
    if (!versus)
        for (PlayerRecord &p : PlayerRecords)
            if (in_game_not_finished(&p)) update_grade(&p);
    update_section();
    // Follows update_section so that the end of the game is judged on the level left after any
    // section stop. Versus games skip this and the grades.
    if (!versus)
        for (PlayerRecord &p : PlayerRecords)
            if (in_game_not_finished(&p)) check_top_grade(&p);
}

void count_play_time()
{
    // A player's time runs while bit 0 is set and bits 0x20000 and 0x100000 are both clear.
    if (GameFlags & GF_FROZEN) return;
    for (PlayerRecord &p : PlayerRecords)
        if ((p.flags & 0x120001) == 1) p.play_time++;
}

// '.' empty, '#' grey, '2'..'8' a piece kind, 'H' a hard grey cell, 'K' a
// grey cell that breaks but keeps its row.
FieldCell board_cell(char c)
{
    if (c >= '2' && c <= '8') return FieldCell(c - '0');
    if (c == 'H') return FORM_HARD | KIND_GREY;
    if (c == 'K') return FORM_BREAK_KEEP_ROW | KIND_GREY;
    return c == '.' ? 0 : KIND_GREY;
}

} // namespace

void harness_reset(Harness &h)
{
    CurrentHarness = &h;
    // Settings such as start_allowed, region and ending_frames are not touched here, so a test
    // that resets inside a loop keeps them until it writes them again.
    h.log = HarnessLog{};
    h.frame = 0;
    h.held[0] = h.held[1] = h.previous[0] = h.previous[1] = 0;
    h.ending_left[0] = h.ending_left[1] = 0;
    reset_play_seams();
    std::memset(PlayerRecords, 0, sizeof PlayerRecords);
    std::memset(ModeCommandProgress, 0, sizeof ModeCommandProgress);
    SoftDropFrames[0] = SoftDropFrames[1] = 0;
    LastSectionLevel[0] = LastSectionLevel[1] = -1;
    GameFlags = GameFlagsShadow = DeveloperFlags = InputPair = 0;
    GlobalSeed = 0;
    NewlyPressed[0] = NewlyPressed[1] = 0;
    AttractActive = DemoKind = 0;
    PlayWords = {&GameFlags,      &GameFlagsShadow, &GlobalSeed,  &AttractActive, &DemoKind,
                 &DeveloperFlags, &InputPair,       NewlyPressed, nullptr,        0};
    PlaySeams.play_sound_effect = fake_sound;
    PlaySeams.release_voice = fake_release;
    PlaySeams.set_voice_volume = fake_volume;
    PlaySeams.spawn_object = fake_object;
    PlaySeams.draw_text = fake_text;
    PlaySeams.start_item_effect = fake_item_effect;
    PlaySeams.pick_item = fake_pick_item;
    PlaySeams.clear_item_icon = fake_clear_icon;
    PlaySeams.start_player_ending = fake_start_ending;
    PlaySeams.run_player_ending = fake_run_ending;
    PlaySeams.save_seed = fake_save_seed;
    PlaySeams.draw_banner = fake_banner;
    PlaySeams.name_entry_record = fake_name_entry;
    PlaySeams.rank_result = fake_rank;
    PlaySeams.enter_name = fake_enter_name;
    PlaySeams.save_play_statistics = fake_play_statistics;
    PlaySeams.save_vs_statistics = fake_vs_statistics;
    PlaySeams.try_start_player = fake_try_start;
    PlaySeams.commands_allowed = fake_commands_allowed;
    PlaySeams.region_code = fake_region;
    PlaySeams.count_play = fake_count_play;
    PlaySeams.frame_counter = fake_frame_counter;
    // Has to follow the memset, which wipes these pointers.
    for (int i = 0; i < 2; i++) PlayerRecords[i].name_entry = h.name_entry_blocks[i];
}

void harness_start_single(Harness &h)
{
    (void)h;
    init_players();
    // Goes to the shadow word because harness_frame copies it over GameFlags; a bit set in the
    // live word alone would be lost.
    GameFlagsShadow |= GF_PLAYING_P1;
    PlayerRecords[0].state = PLAYER_RESET;
    PlayerRecords[1].state = PLAYER_WAITING;
}

void harness_frame(Harness &h, uint16_t held1, uint16_t held2)
{
    h.held[0] = held1;
    h.held[1] = held2;
    for (int i = 0; i < 2; i++) {
        // Keeps the bits that are down now and were up last frame: held 3 after 1 gives 2.
        NewlyPressed[i] = uint16_t(h.held[i] & ~h.previous[i]);
        h.previous[i] = h.held[i];
    }
    InputPair = uint32_t(held1) | (uint32_t(held2) << 16);
    // Copied before the players move, so what they change in the shadow alone reaches the live
    // flags one frame later.
    GameFlags = GameFlagsShadow;
    update_player(&PlayerRecords[0]);
    update_player(&PlayerRecords[1]);
    for (PlayerRecord &p : PlayerRecords)
        if (p.state == PLAYER_PLAYING) step_lock_flash(&p);
    update_play_screen();
    count_play_time();
    // Raised last, so sounds made during a frame carry the number h.frame had before the call.
    h.frame++;
}

std::vector<int> sounds_since(const Harness &h, long frame)
{
    std::vector<int> out;
    for (const SoundCall &s : h.log.sounds)
        if (s.frame >= frame) out.push_back(s.effect);
    return out;
}

std::vector<std::string> board_rows(const PlayerRecord &p, int top, int bottom)
{
    std::vector<std::string> rows;
    for (int row = top; row >= bottom; row--) {
        std::string s;
        // Any nonzero cell reads back as '#', so the kinds and forms given to set_board do not
        // show.
        for (int col = 1; col <= 10; col++) s += p.field.cell[row][col] ? '#' : '.';
        rows.push_back(s);
    }
    return rows;
}

void set_board(PlayerRecord &p, int top_row, const std::vector<std::string> &rows)
{
    for (size_t i = 0; i < rows.size(); i++) {
        // With top_row 6 and six strings, rows 6 to 1 are filled; top_row must not be less than
        // the number of strings. Short strings leave the rest of their row as it was.
        int row = top_row - int(i);
        for (int col = 1; col <= 10 && col <= int(rows[i].size()); col++) {
            p.field.cell[row][col] = board_cell(rows[i][col - 1]);
        }
    }
}
