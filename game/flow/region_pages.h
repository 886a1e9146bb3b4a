#pragma once
// The region title and warning pages the boot thread shows on its 512-pixel screen.
#include <cstdint>

// One line of a page; x 0xFFFF ends a list.
struct PageTextLine {
    uint16_t x;
    uint16_t y;
    uint8_t colour; // its low four bits are the text colour
    const char *text;
};

constexpr uint16_t PAGE_END = 0xFFFF;
constexpr int REGION_COUNT = 8;
// Regions 0 to 7, then the developer boards' pages of regions 0 and 1.
constexpr int REGION_TITLE_PAGES = 10;

extern const PageTextLine *const RegionTitlePages[REGION_TITLE_PAGES];
extern const PageTextLine *const RegionWarningPages[REGION_COUNT];

// The region code comes from the user's ROM: a developer board of a region without
// a page of its own shows the region's page, a code past the tables region 0's.
int region_title_page_index(uint8_t region, bool developer_board);
int region_warning_page_index(uint8_t region);

void draw_page_lines(const PageTextLine *lines);
void draw_region_title_page(void);
void draw_region_warning_page(void);
