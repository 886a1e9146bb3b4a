/*
 * Runs PortShotListParse on lists of frame numbers and ranges and checks the frames, the result
 * code and the text left over. parse collects the three in a Parsed, and a table of texts drives
 * most cases. The last test covers the limit of 1024 frames.
 */
#include "port/tools/shot_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct Parsed {
    std::vector<int32_t> frames;
    int result;
    std::string rest; // what was left untaken, when the list stopped early
};

static Parsed parse(const char *text)
{
    // Shared by all calls, so each parse has to replace the frames of the one before.
    static ShotList list;
    const char *rest = nullptr;
    Parsed p;
    p.result = PortShotListParse(&list, text, &rest);
    p.frames.assign(list.armed, list.armed + list.count);
    EXPECT_EQ(p.frames, std::vector<int32_t>(list.kept, list.kept + list.count)) << text;
    if (p.result == SHOT_LIST_STOPPED) p.rest = rest;
    return p;
}

struct ListCase {
    const char *text;
    std::vector<int32_t> frames;
    std::string rest = ""; // "" when the whole text is a list
};

TEST(ShotList, Items)
{
    // A backward range such as 40-35 adds nothing and the list goes on, while an unfinished item
    // such as "5-" is left over whole. A step of 0 acts as 1. An end past the 32-bit range is cut
    // to it: from 2147483640 by 3 the last frame is 2147483646, as the next would be 2147483649.
    const ListCase cases[] = {
        {"10,20-30/5,40-35,50", {10, 20, 25, 30, 50}},
        {"0", {0}},
        {"7x,9", {7}, "x,9"},
        {"3,,4", {3}, ",4"},
        {" +3, 4", {3, 4}},
        {"5-9/0", {5, 6, 7, 8, 9}},
        {"5-9/1", {5, 6, 7, 8, 9}},
        {"5-12/4", {5, 9}},
        {"-5,-2--1", {-5, -2, -1}},
        {"8-8", {8}},
        {"5-,9", {}, "5-,9"},
        {"5-9/x,20", {}, "5-9/x,20"},
        {"x", {}, "x"},
        {"4,", {4}},
        {"4 ,5", {4}, " ,5"},
        {"2147483640-99999999999/3", {2147483640, 2147483643, 2147483646}},
        {"2147483646-2147483647", {2147483646, 2147483647}},
    };
    for (const ListCase &c : cases) {
        Parsed p = parse(c.text);
        EXPECT_EQ(p.frames, c.frames) << c.text;
        EXPECT_EQ(p.result, c.rest.empty() ? SHOT_LIST_WHOLE : SHOT_LIST_STOPPED) << c.text;
        EXPECT_EQ(p.rest, c.rest) << c.text;
    }
}

TEST(ShotList, KeepsTheFirst1024Frames)
{
    Parsed p = parse("1-2000");
    ASSERT_EQ(p.frames.size(), 1024u);
    EXPECT_EQ(p.frames.front(), 1);
    EXPECT_EQ(p.frames.back(), 1024);
    EXPECT_EQ(p.result, SHOT_LIST_FULL);
    p = parse("1-1000,5000-5100,9");
    ASSERT_EQ(p.frames.size(), 1024u);
    // The first range's 1000 frames leave room for 24 more: 5000 to 5023.
    EXPECT_EQ(p.frames.back(), 5023);
    EXPECT_EQ(p.result, SHOT_LIST_FULL);
    // Exactly a full table leaves nothing out.
    EXPECT_EQ(parse("1-1000,2001-2024").result, SHOT_LIST_WHOLE);
    EXPECT_EQ(parse("1-1024,9").result, SHOT_LIST_FULL);
}
