#pragma once
// The attract sequence's page of both rankings: an opening animation of glowing
// bars that slide in, spread to their rows and fade, then the rows' texts on
// grey bars (green for a game that reached the last level).
#include "game/present/packets.h"

#include <cstdint>

struct RankingRow;

constexpr int RANKING_PAGE_ROWS = 6; // table A's three, then table B's

// One display buffer's packets of the page.
struct RankingPacketBlock {
    GouraudQuadRecord line[2];
    GouraudQuadRecord shade[RANKING_PAGE_ROWS];
    GouraudQuadRecord glow[RANKING_PAGE_ROWS];
    SpriteRecord title[2];
    SpriteRecord heading[6];
    DrawModeRecord font_page;  // drawn before the ranking font's sprites
    DrawModeRecord title_page; // drawn before the titles and headings
};

// The semi-transparency rules of the bars drawn after them.
struct RankingBlend {
    DrawModeRecord subtract;
    DrawModeRecord add;
};

struct RankingPageRecord {
    RankingPacketBlock block[2];
    RankingBlend bar_blend[2];
    RankingBlend glow_blend[2];
    DrawModeRecord icon_page[2];
    SpriteRecord icon[2][RANKING_PAGE_ROWS];
    uint16_t state;
    uint16_t counter1;
    uint16_t counter2;
    uint8_t spread_flags;
    uint16_t text_frames;
};
extern RankingPageRecord RankingPage;

struct RankingRowPlace {
    int16_t x, y;
};
extern const RankingRowPlace RankingRowPlaces[RANKING_PAGE_ROWS];

void init_ranking_packets(void);
void init_all_clear_icons(void);
void reset_ranking_animation(void);
void link_ranking_frame(void);
// One frame of the opening animation: 1 while it runs, 0 once it has finished.
int ranking_screen(void);
void draw_ranking_page(void);
void draw_ranking_rows(void);
void draw_all_clear_marks(void);
// 1 when the name is one of the highlighted names; a name of the replaced list
// is overwritten with the stand-in name (4 bytes) and gives 0.
int check_ranking_name(char *name);
// Row 0..5 of the page: table A's places, then table B's.
const RankingRow &ranking_page_row(int row);
