// Quitting by signal during a call that waits in a loop of its own.
#include "platform/plat_signal.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

int raise_signal(void *signal)
{
    raise(*static_cast<int *>(signal));
    return 1;
}

volatile sig_atomic_t g_seen;

void count(int)
{
    g_seen = g_seen + 1;
}

int seven(void *)
{
    return 7;
}

TEST(QuitOnSignals, ASignalDuringTheCallEndsTheProgramWithCodeZero)
{
    for (int signal : {SIGTERM, SIGINT})
        EXPECT_EXIT(Plat_QuitOnSignalsDuring(raise_signal, &signal), testing::ExitedWithCode(0), "") << signal;
}

// Whoever handled them before (SDL turns them into its quit event) handles them again after.
TEST(QuitOnSignals, TheHandlingFromBeforeComesBack)
{
    for (int signal : {SIGTERM, SIGINT}) {
        void (*before)(int) = std::signal(signal, count);
        g_seen = 0;
        EXPECT_EQ(Plat_QuitOnSignalsDuring(seven, nullptr), 7);
        raise(signal);
        EXPECT_EQ(g_seen, 1) << signal;
        std::signal(signal, before);
    }
}

} // namespace
