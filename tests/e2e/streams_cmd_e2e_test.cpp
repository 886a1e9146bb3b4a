// The recordings into the program's own standard output as the command prompt arranges them:
// the real program started by cmd.exe, its settings and redirections typed as the Windows
// README shows them, the files opened by cmd.exe itself (which shares no writing).
#include "tests/support/file_bytes.h"
#include "tests/support/skv_e2e.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

enum Held { THE_WAV, THE_RECORDING };

struct CmdRow {
    const char *name;
    const char *wav, *record; // the settings' values, or null; FULL stands for the folder's path
    const char *redirections; // after the program, as typed
    const char *holder;       // the file that holds the stream afterwards
    Held held;
    bool text_on_standard_error; // the program's text reaches cmd's standard error
    bool shared;                 // the WAV is refused as the recording's file
};

const CmdRow k_rows[] = {
    {"> run.wav", "run.wav", nullptr, "> run.wav", "run.wav", THE_WAV, true, false},
    {"1> run.wav", "run.wav", nullptr, "1> run.wav", "run.wav", THE_WAV, true, false},
    {"a full path", "FULL\\run.wav", nullptr, "> \"FULL\\run.wav\"", "run.wav", THE_WAV, true, false},
    {"a recording, > out.txt", nullptr, "out.txt", "> out.txt", "out.txt", THE_RECORDING, true, false},
    {"standard error the same file", "run.wav", nullptr, "> run.wav 2>&1", "run.wav", THE_WAV, false, false},
    {"SKV_WAV and SKV_RECORD at the file", "out.txt", "out.txt", "> out.txt", "out.txt", THE_RECORDING, true, true},
    {"SKV_WAV and SKV_RECORD at one path", "out.txt", "out.txt", "", "out.txt", THE_RECORDING, false, true},
};

std::string with_folder(std::string text, const std::string &folder)
{
    for (size_t at; (at = text.find("FULL")) != std::string::npos;) text.replace(at, 4, folder);
    return text;
}

class StreamsCmdE2E : public SkvE2E {
  protected:
    // The lines of a batch file, run by cmd.exe in the folder given, with the coin's replay.
    ProgramResult cmd(const std::string &folder, const std::string &lines)
    {
        fs::create_directories(at(folder));
        std::ofstream(at(folder + "/run.cmd")) << "@echo off\n" << lines;
        const char *comspec = getenv("ComSpec");
        std::string shell = comspec && *comspec ? comspec : "C:\\windows\\system32\\cmd.exe";
        return RunProgram(shell, {"/d", "/c", "run.cmd"},
                          settings({"SKV_EXIT=240", "SKV_INPUT=" + at("coin.txt"), "SKV_WAV=", "SKV_RECORD="}),
                          at(folder));
    }
    std::string program_line(const std::string &redirections) const
    {
        return "\"" + SkvProgramPath() + "\" \"" + at("set") + "\" " + redirections + "\n";
    }
    void SetUp() override
    {
        SkvE2E::SetUp();
        std::ofstream(at("coin.txt")) << "200 coin\n203\n";
    }
};

TEST_F(StreamsCmdE2E, AStreamIntoTheFileCmdRedirectsToHoldsOnlyItself)
{
    ProgramResult file = cmd("reference", "set \"SKV_WAV=ref.wav\"\nset \"SKV_RECORD=ref.txt\"\n" + program_line(""));
    ASSERT_EQ(file.exit_code, 0) << file.err;
    const std::vector<uint8_t> written = ReadFileBytes(at("reference/ref.wav"));
    const std::vector<uint8_t> recorded = ReadFileBytes(at("reference/ref.txt"));
    ASSERT_GT(written.size(), 44u + 4 * 737 * 200) << file.err;
    ASSERT_FALSE(recorded.empty());
    int case_number = 0;
    for (const CmdRow &row : k_rows) {
        std::string folder = "case" + std::to_string(case_number++);
        // With its drive, as a user types it.
        std::string full = fs::absolute(at(folder)).make_preferred().string();
        std::string lines;
        if (row.wav) lines += with_folder(std::string("set \"SKV_WAV=") + row.wav + "\"\n", full);
        if (row.record) lines += with_folder(std::string("set \"SKV_RECORD=") + row.record + "\"\n", full);
        lines += program_line(with_folder(row.redirections, full));
        ProgramResult r = cmd(folder, lines);
        EXPECT_EQ(r.exit_code, 0) << row.name << "\n" << r.err;
        const std::vector<uint8_t> held = ReadFileBytes(at(folder + "/" + row.holder));
        const std::vector<uint8_t> &expected = row.held == THE_WAV ? written : recorded;
        EXPECT_TRUE(held == expected) << row.name << ": " << held.size() << " bytes, " << expected.size()
                                      << " by a path alone\n"
                                      << r.err;
        EXPECT_EQ(r.err.find("ResetGraph:") != std::string::npos, row.text_on_standard_error) << row.name << "\n"
                                                                                              << r.err;
        std::string refused = "[sound] cannot write " + with_folder(row.wav ? row.wav : "", full) +
                              ": SKV_WAV names the file SKV_RECORD writes, and two recordings never share a file\n";
        EXPECT_EQ(r.err.find(refused) != std::string::npos, row.shared) << row.name << "\n" << r.err;
    }
}

} // namespace
