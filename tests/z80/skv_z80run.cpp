// skv-z80run FILE.com [--max-ticks N]: runs a CP/M-style program on the music processor.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/z80/z80_cpm.h"

// Exit code 2 means a bad command line, 1 a program that could not be read, loaded or run to its
// end, and 0 a finished run.
static int Usage()
{
    std::fprintf(stderr, "usage: skv-z80run FILE.com [--max-ticks N]\n");
    return 2;
}

static bool ReadFile(const char *path, std::vector<uint8_t> *bytes)
{
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

int main(int argc, char **argv)
{
    const char *path = nullptr;
    uint64_t max_ticks = UINT64_MAX;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--max-ticks") == 0) {
            if (++i >= argc) return Usage();
            char *end;
            errno = 0;
            unsigned long long v = std::strtoull(argv[i], &end, 10);
            // Refuses overflow (errno), trailing text such as "10x", and an argument without
            // digits. The minus sign needs its own check because strtoull accepts "-1" and wraps
            // it to the largest value.
            if (errno || *end || end == argv[i] || argv[i][0] == '-') return Usage();
            max_ticks = v;
        } else if (!path) {
            path = argv[i];
        } else {
            return Usage();
        }
    }
    if (!path) return Usage();
    std::vector<uint8_t> program;
    if (!ReadFile(path, &program)) {
        std::fprintf(stderr, "skv-z80run: cannot read %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    // Static because the machine includes the Z80's whole 64 KB memory, which would be a large
    // stack object.
    static CpmMachine machine;
    if (CpmLoad(&machine, program.data(), program.size()) != 0) {
        std::fprintf(stderr, "skv-z80run: %s is too large (%zu bytes)\n", path, program.size());
        return 1;
    }
    CpmRun(&machine, max_ticks);
    // Written by length, so zero bytes survive, and before the finished check, so a stopped run
    // still shows its output. The tick count goes to stderr to keep stdout for the program alone.
    std::fwrite(machine.output.data(), 1, machine.output.size(), stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "ticks: %" PRIu64 "\n", machine.ticks);
    if (!machine.finished) {
        std::fprintf(stderr, "skv-z80run: stopped after %" PRIu64 " ticks without returning to 0\n", machine.ticks);
        return 1;
    }
    return 0;
}
