// The region pages: every line of every region, the developer variants, the bounded
// region code, and the pages drawn through the text layer.
#include "game/flow/region_pages.h"
#include "tests/flow/flow_fixture.h"

#include <string>

// A page line with its text copied into a string, so that two lines compare by their characters
// and not by the addresses of their literals.
struct Line {
    int x, y, colour;
    std::string text;
};

// The walk stops on the x of the closing entry before its text is touched; that text may be null,
// and a string cannot be built from null.
static std::vector<Line> lines_of(const PageTextLine *page)
{
    std::vector<Line> out;
    for (const PageTextLine *l = page; l->x != PAGE_END; l++) out.push_back({l->x, l->y, l->colour, l->text});
    return out;
}

// Comparing two vectors of lines needs this operator for their elements.
static bool operator==(const Line &a, const Line &b)
{
    return a.x == b.x && a.y == b.y && a.colour == b.colour && a.text == b.text;
}

// Lets GoogleTest print the differing lines in readable form instead of as raw bytes when a page
// does not match.
static std::ostream &operator<<(std::ostream &o, const Line &l)
{
    return o << "(" << l.x << ", " << l.y << ", " << l.colour << ", \"" << l.text << "\")";
}

struct RegionLook {
    int colour, x;
    const char *name;
};

// Indexed by region code, 0 to 7. Colour and x go with the name; the other title lines share the
// colour but have fixed positions.
static const RegionLook k_regions[8] = {
    {0, 194, "     J A P A N     "}, {2, 196, "       U S A       "}, {1, 195, "      A S I A      "},
    {4, 195, "      E U R O      "}, {6, 191, "  H I S P A N I C  "}, {3, 193, "    B R A Z I L    "},
    {4, 193, "    N I G A T A    "}, {4, 192, "   O D A W A R A   "},
};

// Builds the page from the region's look. For region 1 as developer that is four lines in colour
// 2, with the name at x 196 and the extra line at (193, 144); without the developer flag the page
// ends after the name.
static std::vector<Line> expected_title(int region, bool developer)
{
    const RegionLook &r = k_regions[region];
    std::vector<Line> page = {{98, 80, r.colour, " S T A K K O   T H E   V A N T R E L "},
                              {193, 104, r.colour, "    9 8 0 7 1 0    "},
                              {r.x, 128, r.colour, r.name}};
    if (developer) page.push_back({193, 144, r.colour, "   P U B   V E R   "});
    return page;
}

TEST(RegionPages, TitlePagesOfEveryRegionAndTheDeveloperVariants)
{
    for (int region = 0; region < 8; region++)
        EXPECT_EQ(lines_of(RegionTitlePages[region]), expected_title(region, false)) << "region " << region;
    // Entries 8 and 9 follow the eight regions and are the developer variants of regions 0 and 1,
    // equal to the plain pages but for the added line.
    EXPECT_EQ(lines_of(RegionTitlePages[8]), expected_title(0, true));
    EXPECT_EQ(lines_of(RegionTitlePages[9]), expected_title(1, true));
}

// The closing text for pages that speak of several countries. It differs from the next list only
// in the first two lines, where the plural becomes singular.
static const std::vector<std::string> k_these = {"Sales, export or operation outside these",
                                                 "countries may be construed as copyright",
                                                 "and trademark infringement and is strictly",
                                                 "prohibited.",
                                                 "Violators are subject to severe penalties",
                                                 "and will be prosecuted to the full extent",
                                                 "of the law."};
static const std::vector<std::string> k_this = {"Sales, export or operation outside this",
                                                "country may be construed as copyright",
                                                "and trademark infringement and is strictly",
                                                "prohibited.",
                                                "Violators are subject to severe penalties",
                                                "and will be prosecuted to the full extent",
                                                "of the law."};
static const std::vector<std::string> k_rest_of_world = {"This game is for use in all countries",
                                                         "excluding the Western Hemisphere countries,",
                                                         "Japan and south-east Asian countries."};

// The first list is taken by value, so appending to it leaves the shared constant lists unchanged
// for the next region.
static std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

static std::vector<std::string> warning_text(int region)
{
    switch (region) {
    case 0: return joined({"This game is for use in Japan only."}, k_this);
    case 1: return joined({"This game is for use in the United States", "of America and Canada only."}, k_these);
    case 2: return joined({"This game is for use in the south-east", "Asian countries only."}, k_these);
    case 3: return joined(k_rest_of_world, k_these);
    case 4:
        return {"This game is for use in the Western Hemisphere",
                "countries except the United States of America,",
                "Canada, and the Federative Republic of Brazil.",
                "Sales, export or operation outside these",
                "countries may be construed as copyright and",
                "trademark infringement and is strictly",
                "prohibited.",
                "Violators are subject to severe penalties and",
                "will be prosecuted to the full extent of the",
                "law."};
    case 5:
        return {"This game is for use in the Federative",
                "Republic of Brazil only.",
                "Sales, export or operation outside this",
                "country may be construed as copyright and",
                "trademark infringement and is strictly",
                "prohibited.",
                "Violators are subject to severe penalties",
                "and will be prosecuted to the full extent",
                "of the law."};
    // Regions 6 and 7 use the same opening as region 3 but the singular closing, so the three
    // pages are not interchangeable.
    default: return joined(k_rest_of_world, k_this);
    }
}

TEST(RegionPages, WarningPagesOfEveryRegionLineByLine)
{
    for (int region = 0; region < 8; region++) {
        // Only region 4 starts its text at x 72, as its lines are longer; its heading stays at 104
        // like the others.
        int colour = k_regions[region].colour, x = region == 4 ? 72 : 104;
        std::vector<Line> expected = {{104, 32, colour, "                WARNING"}};
        std::vector<std::string> text = warning_text(region);
        // Text lines are 16 apart from y 64 on, so the tenth line of region 4 lies at 64 + 16 * 9
        // = 208.
        for (size_t i = 0; i < text.size(); i++) expected.push_back({x, 64 + 16 * int(i), colour, text[i]});
        EXPECT_EQ(lines_of(RegionWarningPages[region]), expected) << "region " << region;
    }
}

// A code above 7 counts as region 0, and this happens before the developer variant is chosen: 255
// with the developer flag gives title page 8, not 0. Regions 2 to 7 have no variant, so the flag
// changes nothing for them. The warning page depends on the region alone.
TEST(RegionPages, RegionCodesFromTheRomAreBounded)
{
    struct Case {
        int region;
        bool developer;
        int title, warning;
    } cases[] = {
        {0, false, 0, 0}, {1, false, 1, 1}, {7, false, 7, 7}, {0, true, 8, 0},    {1, true, 9, 1},
        {2, true, 2, 2},  {7, true, 7, 7},  {8, false, 0, 0}, {255, false, 0, 0}, {255, true, 8, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(region_title_page_index(uint8_t(c.region), c.developer), c.title) << c.region << " " << c.developer;
        EXPECT_EQ(region_warning_page_index(uint8_t(c.region)), c.warning) << c.region;
    }
}

// Compares pages by the sprites they leave in the text layer, which covers position, glyphs and
// colour without rendering anything.
class RegionPageDrawing : public FlowTest {
  protected:
    // The menu-font sprites of the buffer being built, as raw words, then emptied.
    static std::vector<uint32_t> drawn()
    {
        int b = current_display_index & 1;
        std::vector<uint32_t> out;
        for (int i = 0; i < Text.menu_count[b]; i++) {
            const Sprite8Record &s = Text.menu[b][i];
            out.insert(out.end(), {s.code, s.xy, s.uv_clut});
        }
        // Resetting the count makes the next drawing start from an empty list, so the page and its
        // reference can be drawn one after the other into the same buffer.
        Text.menu_count[b] = 0;
        return out;
    }
    // Makes the reference by sending the expected lines straight to draw_text, so both sides go
    // through the same font code and only the choice of lines is under test.
    static std::vector<uint32_t> drawn_by_hand(const std::vector<Line> &lines)
    {
        for (const Line &l : lines) draw_text(l.x, l.y, l.text.c_str(), l.colour);
        return drawn();
    }
};

// Goes the whole way from the ROM trailer to the sprites. Flags 1 with region 1 gives the
// developer title, flags 1 with region 5 the plain one, and region 200 falls back to region 0.
TEST_F(RegionPageDrawing, TheBoardsRegionPagesAreDrawnInTheirColours)
{
    struct Case {
        uint8_t flags, region;
        int title_region;
        bool developer;
        int warning_region;
    } cases[] = {{0, 3, 3, false, 3}, {1, 1, 1, true, 1}, {1, 5, 5, false, 5}, {0, 200, 0, false, 0}};
    for (const Case &c : cases) {
        set_trailer(c.flags, c.region);
        // The page functions take no arguments and work from what these two calls have read, so
        // both must run after the trailer is set and before anything is drawn.
        read_developer_flag();
        read_region_code();
        draw_region_title_page();
        std::vector<uint32_t> page = drawn();
        // Two empty lists would compare equal, so the page must first be shown to have drawn
        // something.
        EXPECT_FALSE(page.empty());
        EXPECT_EQ(page, drawn_by_hand(expected_title(c.title_region, c.developer))) << int(c.region);
        draw_region_warning_page();
        page = drawn();
        EXPECT_EQ(page, drawn_by_hand(lines_of(RegionWarningPages[c.warning_region]))) << int(c.region);
    }
}

// Colour 0x35 must look the same as 5, its low four bits; the upper bits in a page line must not
// change the sprites.
TEST_F(RegionPageDrawing, OnlyTheLowFourBitsOfALinesColourReachTheText)
{
    const PageTextLine page[] = {{10, 20, 0x35, "AB"}, {PAGE_END, 0, 0, nullptr}};
    draw_page_lines(page);
    std::vector<uint32_t> a = drawn();
    draw_text(10, 20, "AB", 5);
    EXPECT_EQ(a, drawn());
}
