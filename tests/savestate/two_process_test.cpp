// A state file saved by one process and loaded by another whose image lies elsewhere.
#include "tests/savestate/probe_run.h"

#include <gtest/gtest.h>

TEST(TwoProcesses, FileSavedInOneImageLoadsInAnotherAtAnotherAddress)
{
    for (const ProbeSides &sides : ProbeSidesOf("skv-state-probe")) {
        SCOPED_TRACE(sides.saver + " saves, " + sides.loader + " loads");
        ProbeRuns runs = RunSaveThenLoad(sides);
        ASSERT_EQ(runs.saved.exit_code, 0) << runs.saved.err;
        // The image moved between the two runs, so every stored address had to be moved too;
        // the build is the same one wherever it lies.
        EXPECT_NE(ProbeValue(runs.saved, "base"), ProbeValue(runs.loaded, "base")) << "the image did not move";
        EXPECT_EQ(ProbeValue(runs.saved, "hash"), ProbeValue(runs.loaded, "hash"));
        EXPECT_EQ(runs.loaded.exit_code, 0) << runs.loaded.err;
    }
}
