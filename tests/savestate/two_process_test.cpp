// A state file saved by one process and loaded by another whose image lies elsewhere.
#include "tests/savestate/probe_run.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/under_wine.h"

#include <gtest/gtest.h>

TEST(TwoProcesses, FileSavedInOneImageLoadsInAnotherAtAnotherAddress)
{
    ProbeRuns runs = RunSaveThenLoad("skv-state-probe");
    ASSERT_EQ(runs.saved.exit_code, 0) << runs.saved.err;
    // The image moved between the two runs, so every stored address had to be moved too.
    // Under Wine the load still works, but the move itself is not shown.
    bool stayed = UnderWine() && ProbeValue(runs.saved, "base") == ProbeValue(runs.loaded, "base");
    if (!stayed) {
        EXPECT_NE(ProbeValue(runs.saved, "base"), ProbeValue(runs.loaded, "base")) << "the image did not move";
    }
    EXPECT_EQ(runs.loaded.exit_code, 0) << runs.loaded.err;
    if (stayed) GTEST_SKIP() << k_image_stays_under_wine;
}
