#include "port/tools/shot_list.h"

#include <gtest/gtest.h>

#include <vector>

static std::vector<int32_t> parse(const char *text)
{
    static ShotList list;
    PortShotListParse(&list, text);
    std::vector<int32_t> armed(list.armed, list.armed + list.count);
    EXPECT_EQ(armed, std::vector<int32_t>(list.kept, list.kept + list.count)) << text;
    return armed;
}

struct ListCase {
    const char *text;
    std::vector<int32_t> frames;
};

TEST(ShotList, Items)
{
    const ListCase cases[] = {
        {"10,20-30/5,40-35,50", {10, 20, 25, 30, 50}},
        {"0", {0}},
        {"7x,9", {7}},
        {"3,,4", {3}},
        {" +3, 4", {3, 4}},
        {"5-9/0", {5, 6, 7, 8, 9}},
        {"5-9/1", {5, 6, 7, 8, 9}},
        {"5-12/4", {5, 9}},
        {"-5,-2--1", {-5, -2, -1}},
        {"8-8", {8}},
        {"5-,9", {}},
        {"5-9/x,20", {}},
        {"x", {}},
        {"2147483640-99999999999/3", {2147483640, 2147483643, 2147483646}},
        {"2147483646-2147483647", {2147483646, 2147483647}},
    };
    for (const ListCase &c : cases) EXPECT_EQ(parse(c.text), c.frames) << c.text;
}

TEST(ShotList, KeepsTheFirst1024Frames)
{
    std::vector<int32_t> frames = parse("1-2000");
    ASSERT_EQ(frames.size(), 1024u);
    EXPECT_EQ(frames.front(), 1);
    EXPECT_EQ(frames.back(), 1024);
    frames = parse("1-1000,5000-5100,9");
    ASSERT_EQ(frames.size(), 1024u);
    EXPECT_EQ(frames.back(), 5023);
}
