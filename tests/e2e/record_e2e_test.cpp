// The input recording of the real program, driven through the control server, whose buttons
// change every frame so that the recording grows a line a frame: meeting a full disk, and into
// the program's own standard output.
#include "tests/support/file_bytes.h"
#include "tests/support/loopback_client.h"
#include "tests/support/reasons.h"
#include "tests/support/skv_e2e.h"
#include "tests/support/small_fs.h"
#include "tests/support/stdout_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

const char *const k_buttons[9] = {"up", "down", "left", "right", "a", "b", "c", "start", "coin"};

// The buttons of a step: none on even steps, a pattern of them on odd ones, so that every
// step changes the input.
std::vector<std::string> step_buttons(int step)
{
    std::vector<std::string> names;
    int pattern = step % 2 ? (step / 2) % 511 + 1 : 0;
    for (int b = 0; b < 9; b++)
        if (pattern & (1 << b)) names.push_back(k_buttons[b]);
    return names;
}

long reply_tick(const std::string &reply)
{
    size_t at = reply.find("\"tick\":");
    return at == std::string::npos ? -1 : std::stol(reply.substr(at + 7));
}

// One frame with the buttons held; the next tick, or -1 once the program has gone.
long step(LoopbackClient &client, long tick, const std::vector<std::string> &held)
{
    std::string buttons;
    for (const std::string &b : held) buttons += (buttons.empty() ? "\"" : ",\"") + b + "\"";
    return reply_tick(
        client.request("{\"cmd\":\"step\",\"tick\":" + std::to_string(tick) + ",\"buttons\":[" + buttons + "]}\n"));
}

// The steps that change the input, and the frame the program then ends at by itself, some
// steps after the last of them.
const int k_steps = 600, k_exit_frame = 700;

// Drives the program through its control server: `steps` steps that each change the input,
// then steps that press nothing, which is no change to record, until it ends by itself. The
// steps that changed the input.
int drive(int port, int steps)
{
    LoopbackClient client;
    if (!client.connect_to(port, 60)) return 0;
    int answered = 0;
    long tick = reply_tick(client.request("{\"cmd\":\"observe\"}\n"));
    for (; tick >= 0 && answered < steps; answered++) tick = step(client, tick, step_buttons(answered));
    for (int more = 0; tick >= 0 && more < k_exit_frame; more++) tick = step(client, tick, {});
    return answered;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class RecordE2E : public SkvE2E {};

TEST_F(RecordE2E, AFullDiskStopsTheRecordingAfterItsLastWholeLine)
{
    // One page for the recording: the rest of the disk is taken.
    SmallFs disk(at("small"), false, 2 * 4096);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    std::ofstream(at("small/taken")) << std::string(4096, 'x');
    std::string recording = at("small/input.txt");
    int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    int pid = StartProgram(SkvProgramPath(), {at("set")},
                           {"DISPLAY=:" + std::to_string(display), "XDG_DATA_HOME=" + at("home"),
                            "SKV_EEPROM=" + at("eeprom.bin"), "SKV_AUDIO=none", "SKV_FAST=1",
                            "SKV_CONTROL_PORT=" + std::to_string(port), "SKV_RECORD=" + recording,
                            "SKV_EXIT=" + std::to_string(k_exit_frame)},
                           at("stderr.txt"));
    ASSERT_GT(pid, 0);
    int answered = drive(port, k_steps);
    int code = WaitProgram(pid, 20);
    std::string err = ReadTextFile(at("stderr.txt"));
    ASSERT_EQ(answered, k_steps) << err;
    EXPECT_EQ(code, 0) << err;
    std::string message = "[input] cannot write " + recording + ": " + reason_disk_full() + "; recording stopped\n";
    size_t said = err.find(message);
    EXPECT_NE(said, std::string::npos) << err;
    EXPECT_EQ(err.find("[input] cannot write", said + 1), std::string::npos) << "said once\n" << err;

    std::string text = ReadTextFile(recording);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "no cut line at the end";
    EXPECT_GT(text.size(), 4096u - 64) << "the recording ran until the disk was full";
    std::vector<std::string> lines = lines_of(text);
    ASSERT_GT(lines.size(), 100u);
    EXPECT_EQ(lines[0], "# recorded by skvj; frames are vertical blanks");
    // Line k is the input of step k: step 0 pressed nothing, which is no change.
    long previous = 0;
    for (size_t k = 1; k < lines.size(); k++) {
        long frame = std::stol(lines[k]);
        EXPECT_GT(frame, previous) << lines[k];
        previous = frame;
        std::string expected = std::to_string(frame);
        for (const std::string &b : step_buttons((int)k)) expected += " " + b;
        ASSERT_EQ(lines[k], expected) << "line " << k + 1;
    }
    // The replay reads every line back.
    std::string copy = at("input.txt");
    std::ofstream(copy) << text;
    ProgramResult replay = skv({"SKV_INPUT=" + copy, "SKV_EXIT=2"});
    EXPECT_EQ(replay.exit_code, 0) << replay.err;
    EXPECT_NE(replay.err.find("[input] " + std::to_string(lines.size() - 1) + " steps from " + copy + "\n"),
              std::string::npos)
        << replay.err;
}

// A recording into the program's own standard output holds only its lines, however it is
// named: the program's own text goes to standard error. It is the recording the same run writes
// to a file, byte for byte.
TEST_F(RecordE2E, ARecordingIntoStandardOutputHoldsOnlyItsLines)
{
    const int steps = 40;
    auto run = [&](const StdoutWay &way, const std::string &folder) {
        int port = FreeLoopbackPort(), answered = 0;
        std::vector<std::string> environment =
            settings({"SKV_CONTROL_PORT=" + std::to_string(port), "SKV_EXIT=" + std::to_string(steps + 200)});
        StdoutRun r = RunIntoStdout(way, "SKV_RECORD", SkvProgramPath(), {at("set")}, environment, at(folder),
                                    [&] { answered = drive(port, steps); });
        EXPECT_EQ(answered, steps) << way.name << "\n" << r.err;
        EXPECT_EQ(r.exit_code, 0) << way.name << "\n" << r.err;
        return r;
    };
    const std::string file = at("file.txt");
    run({"into a file", STDOUT_FILE, file.c_str(), nullptr}, "file");
    const std::vector<uint8_t> written = ReadFileBytes(file);
    // The header, a line for each step after the first, and the release after the last.
    ASSERT_EQ(lines_of(std::string(written.begin(), written.end())).size(), steps + 1);
    for (const StdoutWay &way : k_stdout_ways) {
        if (way.skip) {
            std::cout << "[ SKIPPED  ] " << way.name << ": " << way.skip << "\n";
            continue;
        }
        StdoutRun r = run(way, "out");
        EXPECT_TRUE(r.out == written) << way.name << ":\n" << std::string(r.out.begin(), r.out.end());
        EXPECT_NE(r.err.find("ResetGraph:"), std::string::npos) << way.name << ": the program's text\n" << r.err;
    }
}

} // namespace
