/*
 * Fills the play rules' function pointers with cabinet services, through small adapters where a
 * call needs extra work or a different signature. After aim_cabinet_seams has run, a finished game
 * adds its frames to the total in RAM before the statistics are written from there.
 */
#include "game/cabinet/cabinet_seams.h"

#include "game/cabinet/eeprom_data.h"
#include "game/cabinet/sound_requests.h"
#include "game/play/play_seams.h"

// A finished game's frames join the matching time sum before it is written.
static void end_normal_game(uint32_t play_time)
{
    NormalPlayTime += play_time;
    save_play_statistics();
}

static void end_versus_game(uint32_t play_time)
{
    VersusPlayTime += play_time;
    save_vs_statistics();
}

static void count_play(int versus)
{
    if (versus)
        VersusPlayCount++;
    else
        NormalPlayCount++;
}

static void release(int voice)
{
    release_voice(voice);
}

static void voice_volume(int voice, int left, int right)
{
    set_voice_volume(voice, left, right);
}

static uint8_t region_code(void)
{
    return RegionCode;
}

void aim_cabinet_seams(void)
{
    // An address, not a copy, so the play rules see the seed as it changes.
    PlayWords.global_seed = &GlobalSeed;
    PlaySeams.save_seed = save_seed;
    PlaySeams.save_play_statistics = end_normal_game;
    PlaySeams.save_vs_statistics = end_versus_game;
    PlaySeams.count_play = count_play;
    PlaySeams.region_code = region_code;
    PlaySeams.play_sound_effect = play_sound_effect;
    PlaySeams.release_voice = release;
    PlaySeams.set_voice_volume = voice_volume;
}
