// Frames paced as the game's, 59.83 a second for 12 seconds, each writing the EEPROM and ending
// with its flush, as the frame hook makes it: on a file that takes every write (synced to the
// disk the build lives on), on a 64 MiB file of another kind on a full disk (its copy fails at
// every try), and on Windows on a file another program holds sharing its reads and deletion,
// against the same frames with no file at all. Each reports longest_ms, its longest frame, and
// late, its frames over 33 ms (two frames' time); a write that holds up no frame gives no more
// late frames than the run with no file.
#include "port/board_io.h"
#include "tests/support/small_fs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int FRAMES = 718; // 12 s

// The EEPROM file from now on (or "none"), read again at the next access as a new start does.
void use(const std::string &value)
{
    setenv("SKV_EEPROM", value.c_str(), 1);
    std::vector<uint8_t> fresh(ZN_STATE_SIZE, 0);
    PortZnStateLoad(fresh.data());
    uint8_t b = 0;
    PortEepromRead(&b, 1, 0);
}

void play(benchmark::State &bench)
{
    using Clock = std::chrono::steady_clock;
    const std::chrono::nanoseconds period(16714000);
    double longest = 0;
    int late = 0;
    for (auto _ : bench) {
        Clock::time_point next = Clock::now(), last = next;
        for (int i = 0; i < FRAMES; i++) {
            uint8_t b = static_cast<uint8_t>(i);
            PortEepromWrite(&b, 1, static_cast<uint32_t>(i % EEPROM_SIZE));
            PortEepromFlush();
            next += period;
            std::this_thread::sleep_until(next);
            Clock::time_point now = Clock::now();
            double ms = std::chrono::duration<double, std::milli>(now - last).count();
            last = now;
            longest = std::max(longest, ms);
            late += ms > 33.0;
            // A late frame starts the next one's time, as the frame limiter does.
            next = std::max(next, now);
        }
    }
    bench.counters["longest_ms"] = longest;
    bench.counters["late"] = late;
}

} // namespace

static void BM_FramesWithNoFile(benchmark::State &bench)
{
    use("none");
    play(bench);
}
BENCHMARK(BM_FramesWithNoFile)->Unit(benchmark::kSecond)->Iterations(1);

// Beside the build, not in /tmp, which may be a memory file system.
static void BM_FramesWritingTheFileEachFrame(benchmark::State &bench)
{
    fs::path folder = fs::current_path() / "bench-eeprom-frames";
    fs::remove_all(folder);
    fs::create_directory(folder);
    use((folder / "eeprom.bin").string());
    play(bench);
    use("none");
    fs::remove_all(folder);
}
BENCHMARK(BM_FramesWritingTheFileEachFrame)->Unit(benchmark::kSecond)->Iterations(1);

static void on_a_full_disk(benchmark::State &bench, const fs::path &folder)
{
    SmallFs disk(folder.string(), false, (64u << 20) + (1u << 20));
    if (!disk.mounted) {
        bench.SkipWithError(disk.why);
        return;
    }
    std::string path = disk.path + "/doc";
    std::ofstream(path, std::ios::binary) << std::string(64u << 20, 'd');
    if (!disk.fill()) {
        bench.SkipWithError("the disk would not fill");
        return;
    }
    use(path);
    play(bench);
    use("none");
}

static void BM_FramesOnA64MiBFileOfAnotherKindOnAFullDisk(benchmark::State &bench)
{
    fs::path folder = fs::current_path() / "bench-eeprom-disk";
    on_a_full_disk(bench, folder);
    fs::remove(folder);
}
BENCHMARK(BM_FramesOnA64MiBFileOfAnotherKindOnAFullDisk)->Unit(benchmark::kSecond)->Iterations(1);

#ifdef _WIN32
static void BM_FramesOnAFileHeldSharingReadsAndDeletion(benchmark::State &bench)
{
    fs::path folder = fs::current_path() / "bench-eeprom-held";
    fs::remove_all(folder);
    fs::create_directory(folder);
    std::string path = (folder / "eeprom.bin").string();
    std::ofstream(path, std::ios::binary) << std::string(EEPROM_SIZE, 'o');
    HANDLE holder =
        CreateFileW(fs::path(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (holder == INVALID_HANDLE_VALUE) {
        bench.SkipWithError("the file could not be held");
        return;
    }
    use(path);
    play(bench);
    CloseHandle(holder);
    use("none");
    fs::remove_all(folder);
}
BENCHMARK(BM_FramesOnAFileHeldSharingReadsAndDeletion)->Unit(benchmark::kSecond)->Iterations(1);
#endif

BENCHMARK_MAIN();
