// jtb before the first ResetGraph: nothing reaches the renderer or the queue.
#include "fake_renderer.h"
#include "quon/libgpu/driver.h"
#include "quon/libgpu/libgpu.h"

#include <gtest/gtest.h>

#include <cstring>

// Ordering tables are built even before ResetGraph, while transfers and draws return 0 without
// effect.
TEST(StandIn, BeforeResetGraphTransfersDoNothingAndTablesStaySound)
{
    InstallFakeRenderer();
    // A precondition: the test means nothing once ResetGraph has installed the real table.
    EXPECT_STRNE(jtb.identification, "quon");
    RECT rect = {0, 0, 16, 16};
    static uint16_t pixels[256];
    EXPECT_EQ(ClearImage(&rect, 1, 2, 3), 0);
    EXPECT_EQ(LoadImage(&rect, pixels), 0);
    EXPECT_EQ(StoreImage(&rect, pixels), 0);
    EXPECT_EQ(MoveImage(&rect, 32, 32), 0);
    OrderingTableEntry ot[3];
    // The fill proves that ClearOTagR really writes the links.
    memset(ot, 0x11, sizeof ot);
    EXPECT_EQ(ClearOTagR(ot, 3), ot);
    EXPECT_EQ(ot[2].next, reinterpret_cast<uintptr_t>(&ot[1]));
    EXPECT_EQ(ot[0].next, reinterpret_cast<uintptr_t>(&GpuEmptyPacket));
    EXPECT_EQ(DrawOTag(&ot[2]), 0);
    DrawEnvironment env = {};
    PutDrawEnv(&env);
    EXPECT_EQ(DrawSync(0), 0);
    EXPECT_EQ(GpuQueue.count, 0);
    EXPECT_EQ(GpuQueue.used, 0);
    EXPECT_TRUE(Fake.calls.empty());

    DisplayEnvironment disp = {{0, 0, 320, 240}, {0, 0, 0, 0}, 0, 0, 0, 0};
    PutDispEnv(&disp);
    EXPECT_TRUE(Fake.calls.empty()) << "display words stay in the shadow";
    // The shadow is indexed by display command number, so entry 8 holds the mode set by
    // PutDispEnv.
    EXPECT_EQ(GpuConsoleDisplayShadow[8], 0x01);
    EXPECT_EQ(GpuConsoleDisplayShadow[6], 0x00) << "the zeroed cache matches a zero screen: no ranges";
    EXPECT_EQ(jtb.displayQuery(8), 0x01);

    testing::internal::CaptureStdout();
    EXPECT_EQ(ResetGraph(0), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(jtb.identification, "quon");
    // The same call that did nothing above now queues four slots.
    ClearImage(&rect, 1, 2, 3);
    EXPECT_EQ(GpuQueue.count, 4);
    // Unregisters the fake renderer so that it does not stay installed after the test.
    Quon_GpuSetRenderer(nullptr);
}
