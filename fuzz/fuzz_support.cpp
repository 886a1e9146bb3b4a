/*
 * Gives the fuzz targets their common start-up, seed export, temporary files and failure exit.
 * LLVMFuzzerInitialize runs the target's FuzzSetUp before the first input, and when a seed folder
 * is named it writes the seeds and ends the process. Temporary paths share one folder, made on
 * first use.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

void FuzzFail(const char *what, const char *file, int line)
{
    fprintf(stderr, "fuzz check failed: %s at %s:%d\n", what, file, line);
    abort();
}

static const std::string &temp_dir(void)
{
    static std::string dir;
    if (dir.empty()) {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/skv-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) FuzzFail("a temporary folder", __FILE__, __LINE__);
        dir = pattern;
        // The folder goes with the process however the run ends.
        atexit([] {
            std::error_code ec;
            fs::remove_all(dir, ec);
        });
    }
    return dir;
}

const char *FuzzTempPath(const char *name)
{
    static std::string path;
    // The string is reused, so the next call invalidates the pointer returned before.
    path = temp_dir() + "/" + name;
    return path.c_str();
}

bool FuzzWriteFile(const char *path, const uint8_t *data, size_t size)
{
    FILE *f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, size, f) == size;
    // fclose comes first so that a short write still closes the file; a failed final flush also
    // gives false.
    return fclose(f) == 0 && ok;
}

void FuzzCheckSaveLoadSave(size_t size, void (*save)(void *block), bool (*load)(const void *block))
{
    // Both start zeroed, so bytes that save leaves alone compare equal.
    std::vector<uint8_t> first(size), second(size);
    save(first.data());
    FUZZ_CHECK(load(first.data()));
    save(second.data());
    FUZZ_CHECK(first == second);
}

// With SKV_FUZZ_SEEDS set to a folder the target writes its seeds there and ends.
static void write_seeds(const char *dir)
{
    std::vector<FuzzBytes> seeds;
    FuzzSeeds(seeds);
    fs::create_directories(dir);
    for (size_t i = 0; i < seeds.size(); i++) {
        char name[32];
        snprintf(name, sizeof name, "/seed-%03zu", i);
        if (!FuzzWriteFile((std::string(dir) + name).c_str(), seeds[i].data(), seeds[i].size())) {
            fprintf(stderr, "cannot write the seeds into %s\n", dir);
            exit(1);
        }
    }
    exit(0);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The last argument, 0, keeps a driver already set in the environment.
    setenv("SDL_AUDIO_DRIVER", "dummy", 0);
    setenv("SDL_VIDEO_DRIVER", "dummy", 0);
    FuzzSetUp();
    // Comes after FuzzSetUp because FuzzSeeds may build on the state it leaves.
    if (const char *dir = getenv("SKV_FUZZ_SEEDS")) write_seeds(dir);
    return 0;
}
