// The real program's state saved by one process and loaded by another whose image lies
// elsewhere: the game continues from the saved frame.
#include "tests/savestate/probe_run.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/under_wine.h"

#include <gtest/gtest.h>

TEST(GameTwoProcesses, GameSavedInOneImageContinuesInAnother)
{
    ProbeRuns runs = RunSaveThenLoad("skv-game-state-probe");
    ASSERT_EQ(runs.saved.exit_code, 0) << runs.saved.err;
    // Under Wine the game still continues, but the move itself is not shown.
    bool stayed = UnderWine() && ProbeValue(runs.saved, "base") == ProbeValue(runs.loaded, "base");
    if (!stayed) {
        EXPECT_NE(ProbeValue(runs.saved, "base"), ProbeValue(runs.loaded, "base")) << "the image did not move";
    }
    ASSERT_EQ(runs.loaded.exit_code, 0) << runs.loaded.err;
    int frame = std::stoi(ProbeValue(runs.saved, "frame"));
    EXPECT_EQ(std::stoi(ProbeValue(runs.loaded, "loaded")), frame);
    EXPECT_EQ(std::stoi(ProbeValue(runs.loaded, "frame")), (frame + 30) & 0xFFFF);
    if (stayed) GTEST_SKIP() << k_image_stays_under_wine;
}
