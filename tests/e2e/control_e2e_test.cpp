// Python clients drive the real program over its control server on the synthetic set.
#include "tests/fixtures/romset.h"
#include "tests/support/run_program.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

// The script's own checks decide; its report is printed. It leaves no byte code in the sources.
static void run_client(const char *script_name)
{
    int display = TestXvfbStart();
    ASSERT_GE(display, 0);
    char name[] = "/tmp/skv-control-e2e-XXXXXX";
    fs::path dir = mkdtemp(name);
    ASSERT_EQ(RomSetWrite((dir / "set").string(), RomSetOptions{}), 0);
    std::string script = std::string(getenv("SKV_SOURCE_DIR")) + "/tests/e2e/" + script_name;
    ProgramResult r = RunProgram("/usr/bin/python3", {script, SkvProgramPath(), (dir / "set").string(), dir.string()},
                                 {"DISPLAY=:" + std::to_string(display), "PYTHONDONTWRITEBYTECODE=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::cout << r.out;
    fs::remove_all(dir);
}

TEST(ControlE2E, APythonClientStepsTheGame)
{
    run_client("control_client.py");
}

TEST(ControlE2E, APythonClientPlaysAWholeNormalGame)
{
    run_client("control_game.py");
}
