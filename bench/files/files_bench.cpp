// Screenshots as a scripted run writes them: a thousand pictures of a typical PNG's size,
// each made new and renamed into place, in one folder on the disk the build lives on. And a
// write's cost in a crowded folder against an empty one: an EEPROM flush (synced, as the game
// makes one at a frame's end) and a screenshot.
#include "platform/plat_file_user.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static std::vector<unsigned char> noise(size_t size)
{
    std::vector<unsigned char> data(size);
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
    return data;
}

static void BM_ThousandScreenshots(benchmark::State &bench)
{
    // Beside the build, not in /tmp, which may be a memory file system.
    fs::path folder = fs::current_path() / "bench-files-shots";
    std::vector<unsigned char> png = noise(48 * 1024);
    for (auto _ : bench) {
        bench.PauseTiming();
        fs::remove_all(folder);
        fs::create_directory(folder);
        bench.ResumeTiming();
        for (int i = 0; i < 1000; i++) {
            char name[32];
            snprintf(name, sizeof name, "/shot%04d.png", i);
            if (const char *why = Quon_UserFileReplaceName((folder.string() + name).c_str(), png.data(), png.size())) {
                bench.SkipWithError(why);
                break;
            }
        }
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_ThousandScreenshots)->Unit(benchmark::kMillisecond)->Iterations(5);

// A new folder beside the build holding `count` empty files of the user's.
static fs::path crowded_folder(const char *name, int count)
{
    fs::path folder = fs::current_path() / name;
    fs::remove_all(folder);
    fs::create_directory(folder);
    for (int i = 0; i < count; i++) std::ofstream(folder / ("file" + std::to_string(i)));
    return folder;
}

// One write into the folder (the nth), in microseconds; a failure ends the benchmark.
static double timed_write(benchmark::State &bench, const fs::path &folder, bool screenshot,
                          const std::vector<unsigned char> &data, int nth)
{
    std::string path = (folder / (screenshot ? "shot_" + std::to_string(nth) + ".png" : "eeprom.bin")).string();
    auto start = std::chrono::steady_clock::now();
    const char *why = screenshot ? Quon_UserFileReplaceName(path.c_str(), data.data(), data.size())
                                 : Quon_UserFileReplace(path.c_str(), data.data(), data.size(), nullptr);
    if (why) bench.SkipWithError(why);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

static double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    size_t n = times.size();
    return n == 0 ? 0 : n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

// Writes in turn into an empty folder and into one of 100,000 files, so that the machine's
// drift falls on both alike. The time is the crowded folder's mean; the counters compare
// medians, which a few writes held up by the disk do not move: crowded_median_us and
// empty_median_us, and ratio, the one over the other. first_ms is the first write into the
// crowded folder, the only one of the run that lists it.
static void write_in_turn(benchmark::State &bench, bool screenshot)
{
    fs::path crowded = crowded_folder("bench-files-crowded", 100000), empty = crowded_folder("bench-files-empty", 0);
    std::vector<unsigned char> data = noise(screenshot ? 48 * 1024 : 2048);
    timed_write(bench, empty, screenshot, data, 0);
    bench.counters["first_ms"] = timed_write(bench, crowded, screenshot, data, 0) / 1000;
    std::vector<double> in_empty, in_crowd;
    int nth = 1;
    for (auto _ : bench) {
        double e = timed_write(bench, empty, screenshot, data, nth),
               c = timed_write(bench, crowded, screenshot, data, nth);
        bench.SetIterationTime(c / 1e6);
        in_empty.push_back(e);
        in_crowd.push_back(c);
        nth++;
    }
    double crowd_median = median(in_crowd), empty_median = median(in_empty);
    bench.counters["crowded_median_us"] = crowd_median;
    bench.counters["empty_median_us"] = empty_median;
    bench.counters["ratio"] = empty_median > 0 ? crowd_median / empty_median : 0;
    fs::remove_all(crowded);
    fs::remove_all(empty);
}

// As the game makes one at a frame's end: 2 KiB, on the disk before the rename.
static void BM_EepromFlushIn100000Files(benchmark::State &bench)
{
    write_in_turn(bench, false);
}
BENCHMARK(BM_EepromFlushIn100000Files)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

static void BM_ScreenshotIn100000Files(benchmark::State &bench)
{
    write_in_turn(bench, true);
}
BENCHMARK(BM_ScreenshotIn100000Files)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

BENCHMARK_MAIN();
