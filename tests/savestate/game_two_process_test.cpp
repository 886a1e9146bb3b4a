// The real program's state saved by one process and loaded by another whose image lies
// elsewhere: the game continues from the saved frame.
#include "tests/savestate/probe_run.h"

#include <gtest/gtest.h>

TEST(GameTwoProcesses, GameSavedInOneImageContinuesInAnother)
{
    for (const ProbeSides &sides : ProbeSidesOf("skv-game-state-probe")) {
        SCOPED_TRACE(sides.saver + " saves, " + sides.loader + " loads");
        ProbeRuns runs = RunSaveThenLoad(sides);
        ASSERT_EQ(runs.saved.exit_code, 0) << runs.saved.err;
        EXPECT_NE(ProbeValue(runs.saved, "base"), ProbeValue(runs.loaded, "base")) << "the image did not move";
        EXPECT_EQ(ProbeValue(runs.saved, "hash"), ProbeValue(runs.loaded, "hash"));
        ASSERT_EQ(runs.loaded.exit_code, 0) << runs.loaded.err;
        int frame = std::stoi(ProbeValue(runs.saved, "frame"));
        EXPECT_EQ(std::stoi(ProbeValue(runs.loaded, "loaded")), frame);
        EXPECT_EQ(std::stoi(ProbeValue(runs.loaded, "frame")), (frame + 30) & 0xFFFF);
    }
}
