#pragma once
// The versus panel: round markers, each player's held-item box with the item
// gauge below it, and the icons of the running item effects on the side of
// the player they act on. Built once a round, linked every frame.
#include <cstdint>

struct ItemEffectRecord;

enum : uint8_t { GAUGE_FILLING = 0, GAUGE_READY = 1, GAUGE_IN_USE = 2 };

struct ItemGaugeState {
    uint8_t mode;
    uint8_t aux;
    uint16_t value; // pieces since the last item
    int8_t direction[3];
    uint8_t risen;
    uint8_t toggle;
};

extern uint16_t HeldItemIcon[2];
extern uint32_t RoundOverSeen;
extern ItemGaugeState ItemGauges[2];

// 1 self item, 2 attack item (0 counts as one), else 0.
int item_kind(unsigned id);
// The icon's place on font image 2; false for an id with no icon.
bool item_icon_texel(unsigned id, int *u, int *v);

void init_versus_panels(void);
void init_round_markers(void);
void init_item_icons(void);
void init_item_gauges(void);
void reset_item_gauges(void);
// One player's box (0 or 1), or both for -1.
void clear_item_icon(int player);

void draw_versus_panel(void);
void draw_held_item_icons(void);
void draw_item_gauges(void);
void draw_item_effect_icons(ItemEffectRecord *first);
