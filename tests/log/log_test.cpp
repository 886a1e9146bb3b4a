/*
 * Checks the exact text of log lines by capturing standard error around each call, including
 * levels that print nothing and messages that are too long.
 */
#include "quon/log/log.h"

#include <gtest/gtest.h>

#include <string>

static std::string Capture(void (*body)())
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

TEST(Log, LineCarriesLevelRelativeFileLineAndFunction)
{
    std::string out = Capture([] { Quon_Log(LOG_WARN, "quon/src/quon/kernel/kernel.cpp", 42, "Fn", "x=%d", 7); });
    EXPECT_EQ(out, "[W][quon/src/quon/kernel/kernel.cpp:42][Fn] x=7\n");
}

TEST(Log, MacroRecordsProjectRelativePath)
{
    std::string out = Capture([] { QUON_LOGD("hello"); });
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the line number open.
    EXPECT_EQ(out.rfind("[D][tests/log/log_test.cpp:", 0), 0u) << out;
}

TEST(Log, LevelsOutsideRangePrintNothing)
{
    EXPECT_EQ(Capture([] { Quon_Log(4, "f", 1, "g", "no"); }), "");
    EXPECT_EQ(Capture([] { Quon_Log(-1, "f", 1, "g", "no"); }), "");
}

TEST(Log, LongMessageIsCutAt1023Characters)
{
    std::string out = Capture([] {
        std::string big(2000, 'a');
        Quon_Log(LOG_ERROR, "f", 1, "g", "%s", big.c_str());
    });
    // Only the message is cut, from 2000 characters to 1023: the prefix and the newline stay
    // whole.
    EXPECT_EQ(out, "[E][f:1][g] " + std::string(1023, 'a') + "\n");
}
