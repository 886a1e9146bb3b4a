// What the play rules need from the rest of the game: the game-wide words
// other parts own, and the drawing, sound, EEPROM and item services. Each
// is reached through a pointer so the rules run headless; the owners aim the
// pointers at the real things at start-up.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Game-wide words read and written by the play rules. The defaults point at
// stand-in storage in play_seams.cpp.
struct PlayShared {
    uint32_t *game_flags;        // GameFlags
    uint32_t *game_flags_shadow; // GameFlagsShadow
    uint16_t *global_seed;       // GlobalSeed
    uint8_t *attract_active;     // AttractActive
    uint8_t *demo_kind;          // DemoKind
    uint32_t *developer_flags;   // DeveloperFlags
    uint32_t *input_history;     // InputHistory entry 0: player 1 low, player 2 high
    uint16_t *newly_pressed;     // NewlyPressed, one word per player
    const uint8_t *demo_pieces;  // DemoPieceList, or null when none is loaded
    uint32_t demo_pieces_size;
};

extern PlayShared PlayWords;

// One effect object as the play rules fill it (the owner allocates it).
struct EffectSpawn {
    uint8_t kind;
    uint8_t param;
    int16_t value[4];
    int16_t screen_x;
    int16_t screen_y;
    PlayerRecord *owner;
    // When set, called on a copy once a slot is given and before the object starts:
    // fields drawn from the shared generator are filled there, so a full pool takes
    // no random numbers.
    void (*place)(EffectSpawn *spawn);
};

// One READY, GO or GAME OVER banner quad for the current display buffer.
struct BannerQuad {
    uint8_t font; // font image for font_tpage
    uint16_t clut;
    uint8_t u0, v0, u1, v1;
    int16_t x0, x1, y0, y1;
    uint8_t r, g, b;
    uint8_t semi_transparent;
    uint8_t second_quad; // READY's hold has a quad of its own
    uint16_t ot_entry;
};

// How draw_banner treats its quad.
enum : int {
    BANNER_LINK = 0,       // set up the current display buffer's quad and link it
    BANNER_COPY_OTHER = 1, // copy colour and positions to the other buffer's quad
    BANNER_SET_BOTH = 2,   // set up the quads of both buffers, link nothing
};

struct PlayServices {
    void (*play_sound_effect)(int bank, int effect, int voice);
    void (*release_voice)(int voice);
    void (*set_voice_volume)(int voice, int left, int right);
    int (*spawn_object)(const EffectSpawn *spawn); // 0 when no object is free
    void (*grade_mark_position)(const PlayerRecord *player, int16_t *x, int16_t *y);
    void (*draw_text)(int x, int y, const char *text, int colour);
    void (*clear_item_icon)(int index);
    void (*pick_item)(PlayerRecord *player);
    // alloc_item_effect and its set-up; 0 when no record was free.
    int (*start_item_effect)(uint16_t item, PlayerRecord *user);
    void (*start_player_ending)(PlayerRecord *player);
    void (*run_player_ending)(PlayerRecord *player);
    void (*save_seed)();
    void (*draw_banner)(PlayerRecord *player, const BannerQuad *quad, int how);
    uint8_t *(*name_entry_record)(int index);
    int (*rank_result)(PlayerRecord *player);
    int (*enter_name)(uint8_t *record, PlayerRecord *player);
    void (*save_play_statistics)(uint32_t play_time);
    void (*save_vs_statistics)(uint32_t play_time);
    int (*try_start_player)(int index);
    int (*commands_allowed)(int index); // free play or a credit in the pool
    uint8_t (*region_code)();
    void (*count_play)(int versus); // NormalPlayCount / VersusPlayCount
    void (*challenge_started)();    // PromptHold := 1
    void (*reset_versus_streak)();
    uint16_t (*frame_counter)();
};

extern PlayServices PlaySeams;

// Puts every service back to its do-nothing default and the shared words
// back to zeroed stand-ins.
void reset_play_seams();
// The services that do nothing, as they stand before anyone installs the real ones.
const PlayServices &default_play_services();

inline void play_sound(int effect)
{
    PlaySeams.play_sound_effect(0, effect, -1);
}
