// The recordings into the program's own standard output or error as a shell arranges them: the
// real program under /bin/sh, its descriptors redirected, closed or shared by the shell itself.
#include "tests/support/file_bytes.h"
#include "tests/support/skv_e2e.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What the stream's file holds after the run.
enum Held {
    WAV_OF_A_FILE, // the WAV a run writes into a file by its path
    WAV_OF_A_PIPE, // the same with the header of a stream of unknown length
    THE_RECORDING, // the input recording a run writes into a file by its path
    NO_WAV,        // no WAV at all (a terminal's screen)
    NOTHING_KEPT,  // nothing to look at: a device took it
};

struct ShellRow {
    const char *name;
    const char *wav, *record; // the settings' values, or null
    const char *redirections; // after the program, as typed; "stream" and "text" are files
    bool terminal;            // run on a terminal of its own, its screen kept in "stream"
    Held held;                // what "stream" holds
    bool text_kept;           // "text" holds the program's text (else none of it)
    const char *said;         // a line the program says in "text", or null
};

const char k_shared[] = "SKV_WAV names the file SKV_RECORD writes, and two recordings never share a file";

const ShellRow k_rows[] = {
    {"standard error closed, a file", "stream", nullptr, "> stream 2>&-", false, WAV_OF_A_FILE, false, nullptr},
    {"standard error closed, a pipe", "/dev/stdout", nullptr, "2>&- | cat > stream", false, WAV_OF_A_PIPE, false,
     nullptr},
    {"standard error the same file", "stream", nullptr, "> stream 2>&1", false, WAV_OF_A_FILE, false, nullptr},
    {"standard error the same pipe", "/dev/stdout", nullptr, "2>&1 | cat > stream", false, WAV_OF_A_PIPE, false,
     nullptr},
    {"a recording, standard error the same file", nullptr, "stream", "> stream 2>&1", false, THE_RECORDING, false,
     nullptr},
    {"SKV_WAV=/dev/stderr, standard output elsewhere", "/dev/stderr", nullptr, "2> stream > text", false, WAV_OF_A_FILE,
     true, nullptr},
    {"SKV_WAV=/dev/stderr, standard output the same file", "/dev/stderr", nullptr, "> stream 2>&1", false,
     WAV_OF_A_FILE, false, nullptr},
    {"a character device at standard output", "/dev/null", nullptr, "> /dev/null 2> text", false, NOTHING_KEPT, false,
     nullptr},
    {"a terminal at standard output", "/dev/stdout", nullptr, "2> text", true, NO_WAV, false,
     "[sound] cannot write /dev/stdout: it is a terminal; send the recording to a file or a pipe\n"},
    {"SKV_WAV and SKV_RECORD at one path", "stream", "stream", "> /dev/null 2> text", false, THE_RECORDING, false,
     "[sound] cannot write stream: "},
    {"both at /dev/stdout, a pipe", "/dev/stdout", "/dev/stdout", "2> text | cat > stream", false, THE_RECORDING, true,
     "[sound] cannot write /dev/stdout: "},
    {"both at /dev/stdout, a file", "/dev/stdout", "/dev/stdout", "> stream 2> text", false, THE_RECORDING, true,
     "[sound] cannot write /dev/stdout: "},
};

class StreamsShellE2E : public SkvE2E {
  protected:
    // The program on the set with the coin's replay, in the folder given, under /bin/sh with
    // the redirections (on a terminal of its own through script(1) when asked).
    ProgramResult run(const std::string &folder, const std::vector<std::string> &extra, const std::string &redirections,
                      bool terminal)
    {
        fs::create_directories(at(folder));
        std::string line = "\"$0\" \"$1\" " + redirections;
        std::vector<std::string> environment = settings({"SKV_EXIT=240", "SKV_INPUT=" + at("coin.txt")});
        environment.insert(environment.end(), extra.begin(), extra.end());
        if (!terminal) return RunProgram("/bin/sh", {"-c", line, SkvProgramPath(), at("set")}, environment, at(folder));
        // script(1) runs its command line with $SHELL; what the terminal shows goes to "stream".
        environment.push_back("SHELL=/bin/sh");
        std::string command = "'" + SkvProgramPath() + "' '" + at("set") + "' " + redirections;
        return RunProgram("/bin/sh", {"-c", "exec script -qec \"$0\" /dev/null > stream", command}, environment,
                          at(folder));
    }
    void SetUp() override
    {
        SkvE2E::SetUp();
        std::ofstream(at("coin.txt")) << "200 coin\n203\n";
    }
};

TEST_F(StreamsShellE2E, AStreamHoldsOnlyItselfWhateverTheShellMadeOfStandardOutputAndError)
{
    ProgramResult file = run("reference", {"SKV_WAV=file.wav", "SKV_RECORD=file.txt"}, "> out 2> err", false);
    ASSERT_EQ(file.exit_code, 0) << file.err;
    const std::vector<uint8_t> written = ReadFileBytes(at("reference/file.wav"));
    const std::vector<uint8_t> recorded = ReadFileBytes(at("reference/file.txt"));
    ASSERT_GT(written.size(), 44u + 4 * 737 * 200);
    ASSERT_FALSE(recorded.empty());
    ASSERT_NE(ReadFileText(at("reference/out")).find("ResetGraph:"), std::string::npos);
    std::vector<uint8_t> streamed = written;
    std::fill_n(&streamed[4], 4, 0xFF);
    std::fill_n(&streamed[40], 4, 0xFF);
    int case_number = 0;
    for (const ShellRow &row : k_rows) {
        std::string folder = "case" + std::to_string(case_number++);
        std::vector<std::string> extra;
        if (row.wav) extra.push_back(std::string("SKV_WAV=") + row.wav);
        if (row.record) extra.push_back(std::string("SKV_RECORD=") + row.record);
        ProgramResult r = run(folder, extra, row.redirections, row.terminal);
        EXPECT_EQ(r.exit_code, 0) << row.name << "\n" << r.err;
        const std::vector<uint8_t> held = ReadFileBytes(at(folder + "/stream"));
        const std::string text = ReadFileText(at(folder + "/text"));
        switch (row.held) {
        case WAV_OF_A_FILE:
            EXPECT_TRUE(held == written) << row.name << ": " << held.size() << " bytes, " << written.size()
                                         << " in a file";
            break;
        case WAV_OF_A_PIPE:
            EXPECT_TRUE(held == streamed)
                << row.name << ": " << held.size() << " bytes, " << written.size() << " in a file";
            break;
        case THE_RECORDING:
            EXPECT_TRUE(held == recorded) << row.name << ":\n" << std::string(held.begin(), held.end());
            break;
        case NO_WAV:
            EXPECT_EQ(std::string(held.begin(), held.end()).find("RIFF"), std::string::npos) << row.name;
            EXPECT_NE(ReadFileText(at(folder + "/stream")).find("ResetGraph:"), std::string::npos)
                << row.name << ": the text stays on the terminal";
            break;
        case NOTHING_KEPT: break;
        }
        EXPECT_EQ(text.find("ResetGraph:") != std::string::npos, row.text_kept) << row.name << ":\n" << text;
        if (row.said) {
            EXPECT_NE(text.find(row.said), std::string::npos) << row.name << ":\n" << text;
        }
        if (row.record && row.wav) {
            EXPECT_NE(text.find(k_shared), std::string::npos) << row.name << ":\n" << text;
        }
    }
}

// Where descriptor N of a running process leads, or "" while it has none.
std::string descriptor_target(int pid, int fd)
{
    std::error_code error;
    fs::path target = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
    return error ? "" : target.string();
}

// A descriptor the shell closed is the null device once the program runs, not whatever it opened
// first (an X connection, SDL's sockets).
TEST_F(StreamsShellE2E, AStandardDescriptorClosedAtStartIsTheNullDevice)
{
    const struct {
        int fd;
        const char *redirection;
    } closed[] = {{0, "<&-"}, {1, ">&-"}, {2, "2>&-"}};
    for (const auto &c : closed) {
        fs::path shot = dir / "shot_60.png";
        fs::remove(shot);
        std::string line = std::string("exec \"$0\" \"$1\" ") + c.redirection;
        int pid = StartProgram("/bin/sh", {"-c", line, SkvProgramPath(), at("set")},
                               settings({"SKV_SHOT=60", "SKV_EXIT=100000"}), at("err.txt"), at("out.txt"));
        ASSERT_GT(pid, 0);
        // Well into its frames, past every open of the start.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(shot) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string target = descriptor_target(pid, c.fd);
        KillProgram(pid);
        WaitProgram(pid, 20);
        ASSERT_TRUE(fs::exists(shot)) << c.redirection << "\n" << ReadTextFile(at("err.txt"));
        EXPECT_EQ(target, "/dev/null") << "descriptor " << c.fd << " after " << c.redirection;
    }
}

} // namespace
