// Loading the synthetic ROM set from a folder, a .zip and a .7z, and from a .7z that also holds
// a large member the set does not need ahead of the set's: in a block of its own, and first in
// the solid block of the set's members.
#include "port/rom_set.h"
#include "tests/fixtures/romset.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

static const std::string &bench_folder(void)
{
    static std::string folder = [] {
        char name[] = "/tmp/skv-bench-romset-XXXXXX";
        std::string made = mkdtemp(name);
        static std::string gone_at_exit = made;
        atexit([] { fs::remove_all(gone_at_exit); });
        return made;
    }();
    return folder;
}

static std::string set_path(int kind)
{
    static const char *const names[] = {"set", "set.zip", "set.7z", "junk-first.7z", "padding-first.7z"};
    std::string path = bench_folder() + "/" + names[kind];
    if (fs::exists(path)) return path;
    if (kind < 3) {
        RomSetOptions o;
        o.format = static_cast<RomSetFormat>(kind);
        RomSetWrite(path, o);
        return path;
    }
    if (kind == 4) {
        // 16 MiB of noise, which the pass to the set's members decodes once.
        RomSetOptions o;
        o.format = ROMSET_7Z;
        o.padding = 16ull << 20;
        RomSetWrite(path, o);
        return path;
    }
    // 256 MiB of zeros declared, stored here as a short run that no reader decodes.
    std::vector<RomSet7zEntry> entries = {{"junk.bin", std::vector<uint8_t>(64, 0), 256ull << 20, {0x7F, 0x7F}}};
    for (const RomSetMember &m : RomSetMembers(RomSetOptions{})) entries.push_back({m.name, m.data, m.data.size()});
    RomSetWrite7zStored(path, entries);
    return path;
}

static void load_set(benchmark::State &state)
{
    std::string path = set_path(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (PortRomSetLoad(path.c_str()) != ROM_LOAD_OK) {
            state.SkipWithError("the set did not load");
            return;
        }
    }
}
BENCHMARK(load_set)->DenseRange(0, 4)->ArgName("folder_zip_7z_junk7z_padded7z")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
