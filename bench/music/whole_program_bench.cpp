// The whole program per emulated frame without a picture: skv on the synthetic set with no
// video device, the music board emulated and everything mixed into a WAV file, run for a
// fixed number of frames; the figure is frames per second of wall time. A second run finds
// the EEPROM file already written; a third puts a music program that never halts in the set.
#include <benchmark/benchmark.h>

#include "bench/music/busy_program.h"
#include "tests/fixtures/romset.h"
#include "tests/support/run_program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

constexpr int FRAMES = 1800;

// The set's music program replaced by `program`, unless it is empty.
bool WriteSet(const std::string &set, const std::vector<uint8_t> &program)
{
    if (RomSetWrite(set, RomSetOptions{}) != 0) return false;
    if (program.empty()) return true;
    std::ofstream out(set + "/qox_02.2e", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(program.data()), (std::streamsize)program.size());
    return (bool)out;
}

// With `settled`, an untimed first run writes the EEPROM file, as a player's
// first start does, and the timed runs find it; otherwise the first timed run
// creates it.
void RunWholeProgram(benchmark::State &state, const std::vector<uint8_t> &program, bool settled = false)
{
    char name[] = "/tmp/skv-bench-whole-XXXXXX";
    std::filesystem::path dir = mkdtemp(name);
    std::string set = (dir / "set").string();
    if (!WriteSet(set, program)) {
        state.SkipWithError("cannot write the synthetic set");
        return;
    }
    std::string skv = BuiltProgramPath("port/skv");
    std::vector<std::string> environment = {"SDL_VIDEO_DRIVER=dummy",
                                            "XDG_DATA_HOME=" + (dir / "home").string(),
                                            "SKV_EEPROM=" + (dir / "eeprom.bin").string(),
                                            "SKV_AUDIO=none",
                                            "SKV_WAV=" + (dir / "out.wav").string(),
                                            "SKV_FAST=1",
                                            "SKV_STATS=1",
                                            "SKV_EXIT=" + std::to_string(FRAMES)};
    const std::regex line(R"(\[stats\] (\d+) frames in ([0-9.]+) s)");
    double frames = 0, seconds = 0;
    if (settled && RunProgram(skv, {set}, environment).exit_code != 0) {
        state.SkipWithError("skv did not run");
        return;
    }
    for (auto _ : state) {
        ProgramResult r = RunProgram(skv, {set}, environment);
        std::smatch m;
        if (r.exit_code != 0 || !std::regex_search(r.err, m, line)) {
            state.SkipWithError(("skv did not run: " + r.err.substr(0, 200)).c_str());
            break;
        }
        frames += std::stod(m[1].str());
        seconds += std::stod(m[2].str());
        state.SetIterationTime(std::stod(m[2].str()) / std::stod(m[1].str()));
    }
    // What each frame's figure pays for, printed with it.
    state.SetLabel(std::string("game, music board (Z80, DSP chip), sound processor mix and reverb, music resampled "
                               "into a WAV file; no video device") +
                   (settled ? "; EEPROM file written before" : ""));
    if (seconds > 0) {
        state.counters["frames_per_second"] = frames / seconds;
        state.counters["real_time_x"] = frames / seconds / 59.8260978565;
    }
    std::filesystem::remove_all(dir);
}

void BM_WholeProgramFrame(benchmark::State &state)
{
    RunWholeProgram(state, {});
}
BENCHMARK(BM_WholeProgramFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WholeProgramFrameEepromWritten(benchmark::State &state)
{
    RunWholeProgram(state, {}, true);
}
BENCHMARK(BM_WholeProgramFrameEepromWritten)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WholeProgramFrameMusicNeverHalted(benchmark::State &state)
{
    RunWholeProgram(state, BusyMusicProgram());
}
BENCHMARK(BM_WholeProgramFrameMusicNeverHalted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
