#include "port/rom_set.h"

#include "port/board_memory.h"
#include "port/kanji.h"
#include "port/music/music_board.h"
#include "port/music/sound_start.h"
#include "port/rom_chooser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

const char *const k_bios_siblings[3] = {"coh3002c.zip", "coh3002c.7z", "coh3002c"};
const char *const k_dsp_siblings[3] = {"musicdsp.zip", "musicdsp.7z", "musicdsp"};

static const char k_fixed_rom[] = "qox-05m.3h";
static const char k_banked_rom[] = "qox-06m.4h";
static const char k_area_rom[] = "qoxj_04.2h";
static const char k_bios[] = "m534002c-59.ic353";
static const char k_music_program[] = "qox_02.2e";
static const char k_music_samples[] = "qox-01m.3a";
static const char k_music_dsp[] = "dl-1425.bin";

int PortAsciiEqualNoCase(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        char x = (*a >= 'A' && *a <= 'Z') ? *a + 32 : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? *b + 32 : *b;
        if (x != y) return 0;
    }
    return *a == *b;
}

uint8_t *PortRomBufferCopy(const void *data, uint64_t size)
{
    uint8_t *copy = static_cast<uint8_t *>(malloc(size ? size : 1));
    if (copy && size) memcpy(copy, data, size);
    return copy;
}

int PortIsArchivePath(const char *path)
{
    size_t n = strlen(path);
    if (n >= 4 && PortAsciiEqualNoCase(path + n - 4, ".zip")) return 1;
    if (n >= 3 && PortAsciiEqualNoCase(path + n - 3, ".7z")) return 2;
    return 0;
}

// Linux file systems are case-sensitive: an exact name first, else the first
// case-insensitive match in sorted order.
static std::string find_in_folder(const std::string &folder, const char *name)
{
    std::error_code ec;
    fs::path exact = fs::path(folder) / name;
    if (fs::exists(exact, ec)) return exact.string();
    std::vector<std::string> matches;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string base = it->path().filename().string();
        if (PortAsciiEqualNoCase(base.c_str(), name)) matches.push_back(it->path().string());
    }
    if (matches.empty()) return {};
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

static uint8_t *read_whole_file(const std::string &path, uint64_t *size)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return nullptr;
    uint64_t n = fs::file_size(path, ec);
    if (ec || n > ROM_MEMBER_LIMIT) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    uint8_t *buffer = static_cast<uint8_t *>(malloc(n ? n : 1));
    if (!buffer) return nullptr;
    if (n && !in.read(reinterpret_cast<char *>(buffer), static_cast<std::streamsize>(n))) {
        free(buffer);
        return nullptr;
    }
    *size = n;
    return buffer;
}

uint8_t *PortReadRomFile(const char *set, const char *name, uint64_t *size)
{
    *size = 0;
    if (strlen(set) + 1 + strlen(name) > ROM_PATH_MAX) return nullptr;
    if (PortIsArchivePath(set)) return PortArchiveRead(set, name, size);
    std::string path = find_in_folder(set, name);
    if (path.empty()) return nullptr;
    return read_whole_file(path, size);
}

// The folder holding the set, with its trailing separator, or "./".
static std::string set_folder(const char *set)
{
    std::string s = set;
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    while (!s.empty() && s.back() != '/' && s.back() != '\\') s.pop_back();
    return s.empty() ? std::string("./") : s;
}

uint8_t *PortReadBesideSet(const char *set, const char *const siblings[3], const char *name, uint64_t minimum,
                           uint64_t *size)
{
    uint8_t *data = PortReadRomFile(set, name, size);
    if (data && *size >= minimum) return data;
    free(data);
    if (strlen(set) > ROM_PATH_MAX) return nullptr;
    std::string folder = set_folder(set);
    for (int i = 0; i < 3; i++) {
        std::string sibling = find_in_folder(folder, siblings[i]);
        if (sibling.empty()) continue;
        data = PortReadRomFile(sibling.c_str(), name, size);
        if (data && *size >= minimum) return data;
        free(data);
    }
    *size = 0;
    return nullptr;
}

static void report_music(const uint8_t *program, const uint8_t *samples, const uint8_t *dsp)
{
    if (!program) fprintf(stderr, "[music] %s is missing from the ROM set; no music\n", k_music_program);
    if (!samples) fprintf(stderr, "[music] %s is missing from the ROM set; no music\n", k_music_samples);
    if (!dsp)
        fprintf(stderr,
                "[music] %s is missing (it is in the set or in the separate musicdsp.zip next to it); no music\n",
                k_music_dsp);
}

static void load_music(const char *set)
{
    uint64_t program_size, samples_size, dsp_size;
    uint8_t *program = PortReadRomFile(set, k_music_program, &program_size);
    uint8_t *samples = PortReadRomFile(set, k_music_samples, &samples_size);
    uint8_t *dsp = PortReadBesideSet(set, k_dsp_siblings, k_music_dsp, 8192, &dsp_size);
    if (program && program_size <= 0x1ffff) {
        free(program);
        program = nullptr;
    }
    if (samples && samples_size != ROM_BANK_SIZE) {
        free(samples);
        samples = nullptr;
    }
    report_music(program, samples, dsp);
    if (program && samples && dsp) {
        PortMusicInit(program, program_size, samples, dsp, dsp_size);
        return;
    }
    free(program);
    free(samples);
    free(dsp);
}

// The bank source and the font stay allocated for the whole run; a later load replaces them.
static void keep_for_run(uint8_t *banked, uint8_t *bios)
{
    static uint8_t *kept_banked, *kept_bios;
    free(kept_banked);
    free(kept_bios);
    kept_banked = banked;
    kept_bios = bios;
}

int PortRomSetLoad(const char *set)
{
    uint64_t fixed_size, banked_size, area_size, bios_size;
    uint8_t *fixed = PortReadRomFile(set, k_fixed_rom, &fixed_size);
    uint8_t *banked = PortReadRomFile(set, k_banked_rom, &banked_size);
    uint8_t *area = PortReadRomFile(set, k_area_rom, &area_size);
    if (!fixed || !banked || !area || fixed_size != ROM_BANK_SIZE || banked_size != ROM_BANK_SIZE) {
        free(fixed);
        free(banked);
        free(area);
        return ROM_LOAD_NO_GAME;
    }
    uint8_t *bios = PortReadBesideSet(set, k_bios_siblings, k_bios, 0x80000, &bios_size);
    if (!bios || bios_size != 0x80000) {
        free(bios);
        free(fixed);
        free(banked);
        free(area);
        return ROM_LOAD_NO_BIOS;
    }
    PortRomInstall(fixed, banked, 1, area, area_size);
    PortKanjiSetFont(bios);
    PortSoundFindBank(fixed);
    load_music(set);
    free(fixed);
    free(area);
    keep_for_run(banked, bios);
    return ROM_LOAD_OK;
}

int PortRomSetFind(const char *path)
{
    if (!path) {
        char *remembered = PortRomPathRecall();
        if (remembered) {
            int r = PortRomSetLoad(remembered);
            free(remembered);
            if (r == ROM_LOAD_OK) return 0;
        }
        return PortRomChooserRun();
    }
    int r = PortRomSetLoad(path);
    if (r == ROM_LOAD_NO_BIOS) {
        fprintf(stderr, "%s\n", k_bios_missing_text);
        return -1;
    }
    if (r == ROM_LOAD_NO_GAME) {
        fprintf(stderr, "No ROM set in %s (need %s, %s, %s)\n", path, k_fixed_rom, k_banked_rom, k_area_rom);
        return -1;
    }
    PortRomPathRemember(path);
    return 0;
}
