#pragma once
// The name entry after a single-player game that ranks: a letter wheel turned
// with left and right, SHOT1 taking a letter and SHOT2 deleting one, for at most
// 1800 frames; then the name is cleaned, inserted into both tables and table A
// is saved. A panel beside the field shows the places, the time and the name.
#include "game/present/packets.h"

#include <cstddef>
#include <cstdint>

struct PlayerRecord;

enum : uint8_t { NAME_START = 0, NAME_ENTERING = 1, NAME_FINISHING = 2, NAME_SAVING = 3, NAME_FINAL_WAIT = 4 };

// Shared with the play rules, which clear it and set its place and active bytes.
struct NameEntryRecord {
    uint8_t state;
    uint8_t reserved[3];
    uint16_t timer;        // frames left
    uint16_t right_hold;   // also the final countdown
    uint16_t left_hold;
    uint16_t right_repeat;
    uint16_t left_repeat;
    char name[5];          // positions 0..3, NUL after the last
    uint8_t active;
    uint8_t place;         // bits 0-2 table A's place, bits 4-6 table B's
    uint8_t reserved2;
    uint16_t cursor;       // 0..3
    uint16_t wheel;        // the glyph under the cursor, 0..47
};
static_assert(sizeof(NameEntryRecord) == 26 && offsetof(NameEntryRecord, active) == 19 &&
                  offsetof(NameEntryRecord, place) == 20 && offsetof(NameEntryRecord, wheel) == 24,
              "name-entry record layout");

constexpr int NAME_WHEEL_GLYPHS = 48;
enum : uint16_t { WHEEL_END_MARK = 46, WHEEL_BACK_MARK = 47 };
constexpr char NAME_END_MARK = 'y';
constexpr char NAME_BACK_MARK = 'z';
constexpr int NAME_ENTRY_FRAMES = 1800;
constexpr int NAME_ENTRY_SPRITES = 13;
// Near the front of the picture.
constexpr int OT_NAME_ENTRY = 1;

struct NameEntrySprites {
    SpriteRecord sprite[NAME_ENTRY_SPRITES];
    DrawModeRecord mode;
};
// Per player, per display buffer.
extern NameEntrySprites NameEntryPanel[2][2];

char name_wheel_glyph(int index);
// The place code of the player's result in both tables.
int rank_result(PlayerRecord *player);
// One frame of the entry: 1 while it runs, 0 once it has finished or in versus.
int enter_name(uint8_t *record, PlayerRecord *player);
void filter_name(NameEntryRecord *entry);
void insert_ranking(const NameEntryRecord *entry, const PlayerRecord *player);
void init_name_entry_sprites(int player);
void draw_name_entry(const NameEntryRecord *entry, const PlayerRecord *player);
void draw_entered_name(const NameEntryRecord *entry, int player);
// 0..2 for a table's bits of a place code (shifted to bits 0-2), -1 for none.
int place_of_code(unsigned bits);
// The panel's x for a player in the current layout.
int name_panel_x(int player);
