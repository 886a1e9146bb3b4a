// Screenshots as a scripted run writes them: a thousand pictures of a typical PNG's size,
// each made new and renamed into place, in one folder on the disk the build lives on.
#include "platform/plat_file_user.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static void BM_ThousandScreenshots(benchmark::State &bench)
{
    // Beside the build, not in /tmp, which may be a memory file system.
    fs::path folder = fs::current_path() / "bench-files-shots";
    std::vector<unsigned char> png(48 * 1024);
    for (size_t i = 0; i < png.size(); i++) png[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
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

BENCHMARK_MAIN();
