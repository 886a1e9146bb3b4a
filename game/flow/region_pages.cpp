/*
 * Holds the text of the title and warning pages for the regions and draws the one that fits the
 * board. A page is a list of positioned, coloured lines closed by a PAGE_END entry, and the macros
 * assemble these lists from shared sentences. Two tables map an index to a page; the index
 * functions turn a region code, and for titles the developer flag, into an index that stays inside
 * its table. The draw functions look up the page and hand it to draw_page_lines, which walks it to
 * the end mark.
 */
#include "game/flow/region_pages.h"

#include "game/cabinet/eeprom_data.h"
#include "game/main/game_main.h"
#include "game/present/text.h"

namespace {

constexpr const char *k_name = " S T A K K O   T H E   V A N T R E L ";
constexpr const char *k_date = "    9 8 0 7 1 0    ";
constexpr const char *k_developer = "   P U B   V E R   ";

// The name and date keep fixed places; the region label brings its own x, from 191 to 196 on the
// pages below.
#define TITLE_LINES(colour, x, region)                                                                                 \
    {98, 80, colour, k_name}, {193, 104, colour, k_date},                                                              \
    {                                                                                                                  \
        x, 128, colour, region                                                                                         \
    }
#define TITLE_PAGE(colour, x, region)                                                                                  \
    {                                                                                                                  \
        TITLE_LINES(colour, x, region),                                                                                \
        {                                                                                                              \
            PAGE_END, 0, 0, nullptr                                                                                    \
        }                                                                                                              \
    }
// The title page with a fourth line at y 144, one 16-unit step below the region label.
#define DEVELOPER_PAGE(colour, x, region)                                                                              \
    {                                                                                                                  \
        TITLE_LINES(colour, x, region), {193, 144, colour, k_developer},                                               \
        {                                                                                                              \
            PAGE_END, 0, 0, nullptr                                                                                    \
        }                                                                                                              \
    }

// The digit in each name is the region code that picks the page. The colour matches the region's
// warning page below, so the 2 for region 1 goes with HEAD(2) there, and the two have to change
// together.
const PageTextLine k_title_0[] = TITLE_PAGE(0, 194, "     J A P A N     ");
const PageTextLine k_title_1[] = TITLE_PAGE(2, 196, "       U S A       ");
const PageTextLine k_title_2[] = TITLE_PAGE(1, 195, "      A S I A      ");
const PageTextLine k_title_3[] = TITLE_PAGE(4, 195, "      E U R O      ");
const PageTextLine k_title_4[] = TITLE_PAGE(6, 191, "  H I S P A N I C  ");
const PageTextLine k_title_5[] = TITLE_PAGE(3, 193, "    B R A Z I L    ");
const PageTextLine k_title_6[] = TITLE_PAGE(4, 193, "    N I G A T A    ");
const PageTextLine k_title_7[] = TITLE_PAGE(4, 192, "   O D A W A R A   ");
// Only regions 0 and 1 have a developer page; region_title_page_index sends the rest to the
// ordinary one.
const PageTextLine k_title_0_developer[] = DEVELOPER_PAGE(0, 194, "     J A P A N     ");
const PageTextLine k_title_1_developer[] = DEVELOPER_PAGE(2, 196, "       U S A       ");

// The leading spaces move the heading towards the middle, since it starts at the same x as most
// body text.
constexpr const char *k_warning = "                WARNING";
// Sentences are split where the screen lines break, and the choice of "this" or "these" has to
// agree with "country" or "countries" on the next line.
constexpr const char *k_sales_this = "Sales, export or operation outside this";
constexpr const char *k_sales_these = "Sales, export or operation outside these";
constexpr const char *k_trademark = "and trademark infringement and is strictly";
constexpr const char *k_prohibited = "prohibited.";
constexpr const char *k_violators = "Violators are subject to severe penalties";
constexpr const char *k_prosecuted = "and will be prosecuted to the full extent";
constexpr const char *k_law = "of the law.";
constexpr const char *k_all_countries = "This game is for use in all countries";
constexpr const char *k_excluding = "excluding the Western Hemisphere countries,";
constexpr const char *k_japan_asia = "Japan and south-east Asian countries.";

// Line n sits at y 64 + 16n, so n 2 gives 96. The brackets round n matter: the tails pass first +
// 1, and without them only first would be multiplied.
#define L(n, colour, text)                                                                                             \
    {                                                                                                                  \
        104, uint16_t(64 + 16 * (n)), colour, text                                                                     \
    }
#define TAIL_THESE(first, colour)                                                                                      \
    L(first, colour, k_sales_these), L(first + 1, colour, "countries may be construed as copyright"),                  \
        L(first + 2, colour, k_trademark), L(first + 3, colour, k_prohibited), L(first + 4, colour, k_violators),      \
        L(first + 5, colour, k_prosecuted), L(first + 6, colour, k_law)
#define TAIL_THIS(first, colour)                                                                                       \
    L(first, colour, k_sales_this), L(first + 1, colour, "country may be construed as copyright"),                     \
        L(first + 2, colour, k_trademark), L(first + 3, colour, k_prohibited), L(first + 4, colour, k_violators),      \
        L(first + 5, colour, k_prosecuted), L(first + 6, colour, k_law)
#define HEAD(colour)                                                                                                   \
    {                                                                                                                  \
        104, 32, colour, k_warning                                                                                     \
    }
// Without this entry last, draw_page_lines would run past the array.
#define END                                                                                                            \
    {                                                                                                                  \
        PAGE_END, 0, 0, nullptr                                                                                        \
    }

const PageTextLine k_warning_0[] = {HEAD(0), L(0, 0, "This game is for use in Japan only."), TAIL_THIS(1, 0), END};
const PageTextLine k_warning_1[] = {HEAD(2), L(0, 2, "This game is for use in the United States"),
                                    L(1, 2, "of America and Canada only."), TAIL_THESE(2, 2), END};
const PageTextLine k_warning_2[] = {HEAD(1), L(0, 1, "This game is for use in the south-east"),
                                    L(1, 1, "Asian countries only."), TAIL_THESE(2, 1), END};
const PageTextLine k_warning_3[] = {
    HEAD(4), L(0, 4, k_all_countries), L(1, 4, k_excluding), L(2, 4, k_japan_asia), TAIL_THESE(3, 4), END};
const PageTextLine k_warning_5[] = {HEAD(3),
                                    L(0, 3, "This game is for use in the Federative"),
                                    L(1, 3, "Republic of Brazil only."),
                                    L(2, 3, k_sales_this),
                                    L(3, 3, "country may be construed as copyright and"),
                                    L(4, 3, "trademark infringement and is strictly"),
                                    L(5, 3, k_prohibited),
                                    L(6, 3, k_violators),
                                    L(7, 3, k_prosecuted),
                                    L(8, 3, k_law),
                                    END};
// The same opening as region 3 with the singular tail; regions 6 and 7 both use it.
const PageTextLine k_warning_6[] = {
    HEAD(4), L(0, 4, k_all_countries), L(1, 4, k_excluding), L(2, 4, k_japan_asia), TAIL_THIS(3, 4), END};

// Region 4's lines start further left and break their sentences apart.
#define L4(n, text)                                                                                                    \
    {                                                                                                                  \
        72, uint16_t(64 + 16 * (n)), 6, text                                                                           \
    }
// HEAD keeps its x of 104 here while the body starts at 72. Ten lines, 0 to 9, bring the last to y
// 208.
const PageTextLine k_warning_4[] = {HEAD(6),
                                    L4(0, "This game is for use in the Western Hemisphere"),
                                    L4(1, "countries except the United States of America,"),
                                    L4(2, "Canada, and the Federative Republic of Brazil."),
                                    L4(3, k_sales_these),
                                    L4(4, "countries may be construed as copyright and"),
                                    L4(5, "trademark infringement and is strictly"),
                                    L4(6, k_prohibited),
                                    L4(7, "Violators are subject to severe penalties and"),
                                    L4(8, "will be prosecuted to the full extent of the"),
                                    L4(9, "law."),
                                    END};

} // namespace

// The order is part of the lookup: ordinary pages by region code first, then the developer pages
// in the same region order, so a developer page lies REGION_COUNT after its ordinary one.
const PageTextLine *const RegionTitlePages[REGION_TITLE_PAGES] = {
    k_title_0, k_title_1, k_title_2, k_title_3,           k_title_4,
    k_title_5, k_title_6, k_title_7, k_title_0_developer, k_title_1_developer};

const PageTextLine *const RegionWarningPages[REGION_COUNT] = {k_warning_0, k_warning_1, k_warning_2, k_warning_3,
                                                              k_warning_4, k_warning_5, k_warning_6, k_warning_6};

// An unknown region counts as 0. With eight regions and ten pages, a developer board of region 1
// gets 9, while region 2 would need 10, which is past the table, and gets its ordinary page 2.
int region_title_page_index(uint8_t region, bool developer_board)
{
    int r = region < REGION_COUNT ? region : 0;
    int developer = r + REGION_COUNT;
    return developer_board && developer < REGION_TITLE_PAGES ? developer : r;
}

// The same fallback to region 0; without it an unknown code would index past the table.
int region_warning_page_index(uint8_t region)
{
    return region < REGION_COUNT ? region : 0;
}

// The end mark is tested before the line is used, so a list holding only that mark draws nothing.
// Only the low four bits of colour reach draw_text.
void draw_page_lines(const PageTextLine *lines)
{
    for (const PageTextLine *l = lines; l->x != PAGE_END; l++) draw_text(l->x, l->y, l->text, l->colour & 0xF);
}

void draw_region_title_page(void)
{
    draw_page_lines(RegionTitlePages[region_title_page_index(RegionCode, DeveloperFlags & 1)]);
}

void draw_region_warning_page(void)
{
    draw_page_lines(RegionWarningPages[region_warning_page_index(RegionCode)]);
}
