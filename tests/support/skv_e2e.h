#pragma once
// The fixture of the tests that run the real program: a private X server and a folder of
// the test's own holding a synthetic ROM set, removed afterwards.
#include "tests/fixtures/romset.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folders.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class SkvE2E : public testing::Test {
  protected:
    void SetUp() override
    {
        display = TestXvfbStart();
        ASSERT_GE(display, 0);
        char name[] = "/tmp/skv-e2e-XXXXXX";
        ASSERT_NE(TempFolderMake(name), nullptr);
        dir = name;
        ASSERT_EQ(RomSetWrite(at("set"), RomSetOptions{}), 0);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
    }
    std::string at(const std::string &name) const
    {
        return (dir / name).string();
    }
    // The folder's home, EEPROM and pictures, no audio device, no pacing and no control
    // server, and the extra settings given.
    std::vector<std::string> settings(const std::vector<std::string> &environment) const
    {
        std::vector<std::string> all = {"DISPLAY=:" + std::to_string(display),
                                        "XDG_DATA_HOME=" + at("home"),
                                        "SKV_EEPROM=" + at("eeprom.bin"),
                                        "SKV_AUDIO=none",
                                        "SKV_FAST=1",
                                        "SKV_CONTROL_PORT=",
                                        "SKV_SHOT_DIR=" + dir.string()};
        all.insert(all.end(), environment.begin(), environment.end());
        return all;
    }
    // skv on the set with those settings.
    ProgramResult skv(const std::vector<std::string> &environment) const
    {
        return RunProgram(SkvProgramPath(), {at("set")}, settings(environment));
    }
    int display = -1;
    std::filesystem::path dir;
};
