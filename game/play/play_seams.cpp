/*
 * Holds the default targets behind PlayWords and PlaySeams, so the play rules can run with no
 * owner attached. The words start as zeros in local storage, and the services do nothing or give a
 * neutral answer such as 0. Owners replace the pointers, and reset_play_seams puts the defaults
 * back.
 */
#include "game/play/play_seams.h"

namespace {

uint32_t StandInGameFlags;
uint32_t StandInGameFlagsShadow;
uint16_t StandInGlobalSeed;
uint8_t StandInAttractActive;
uint8_t StandInDemoKind;
uint32_t StandInDeveloperFlags;
uint32_t StandInInputHistory;
uint16_t StandInNewlyPressed[2];
uint8_t StandInNameEntry[2][26];

void no_sound(int, int, int) {}
void no_voice(int) {}
void no_volume(int, int, int) {}
int no_object(const EffectSpawn *)
{
    return 0;
}
void origin_position(const PlayerRecord *, int16_t *x, int16_t *y)
{
    *x = 0;
    *y = 0;
}
void no_text(int, int, const char *, int) {}
void no_icon(int) {}
void no_pick(PlayerRecord *) {}
int no_item_effect(uint16_t, PlayerRecord *)
{
    return 0;
}
void no_ending(PlayerRecord *) {}
void no_seed_save() {}
void no_banner(PlayerRecord *, const BannerQuad *, int) {}
// Hands out 26 writable bytes per player instead of null; the mask keeps the index to 0 or 1.
uint8_t *stand_in_name_entry(int index)
{
    return StandInNameEntry[index & 1];
}
int not_ranked(PlayerRecord *)
{
    return 0;
}
int name_done(uint8_t *, PlayerRecord *)
{
    return 0;
}
void no_statistics(uint32_t) {}
int no_start(int)
{
    return 0;
}
int no_commands(int)
{
    return 0;
}
uint8_t region_zero()
{
    return 0;
}
void no_count(int) {}
void no_call() {}
uint16_t frame_zero()
{
    return 0;
}

constexpr PlayShared DefaultWords = {&StandInGameFlags,
                                     &StandInGameFlagsShadow,
                                     &StandInGlobalSeed,
                                     &StandInAttractActive,
                                     &StandInDemoKind,
                                     &StandInDeveloperFlags,
                                     &StandInInputHistory,
                                     StandInNewlyPressed,
                                     nullptr,
                                     0};

// Filled by position, so the order must follow PlayServices. Several entries share a signature,
// such as pick_item and the two ending calls, and the compiler would accept a swap.
constexpr PlayServices DefaultSeams = {
    no_sound,   no_voice,       no_volume,     no_object,     origin_position, no_text,     no_icon,
    no_pick,    no_item_effect, no_ending,     no_ending,     no_seed_save,    no_banner,   stand_in_name_entry,
    not_ranked, name_done,      no_statistics, no_statistics, no_start,        no_commands, region_zero,
    no_count,   no_call,        no_call,       frame_zero};

} // namespace

// Usable before anyone installs the real services.
constinit PlayShared PlayWords = DefaultWords;
// constinit has the table filled before constructors of global objects run, so they can already
// call through it.
constinit PlayServices PlaySeams = DefaultSeams;

// Zeroes the local words, then aims the pointers back at them. Words an owner had attached keep
// their values.
void reset_play_seams()
{
    StandInGameFlags = StandInGameFlagsShadow = 0;
    StandInGlobalSeed = 0;
    StandInAttractActive = StandInDemoKind = 0;
    StandInDeveloperFlags = StandInInputHistory = 0;
    StandInNewlyPressed[0] = StandInNewlyPressed[1] = 0;
    PlayWords = DefaultWords;
    PlaySeams = DefaultSeams;
}

const PlayServices &default_play_services()
{
    return DefaultSeams;
}
