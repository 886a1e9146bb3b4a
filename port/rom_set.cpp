#include "port/rom_set.h"

#include "platform/plat_file_user.h"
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

// Only a regular file is a member: a FIFO or a device in a folder set is never waited on.
static uint8_t *read_whole_file(const std::string &path, uint64_t *size)
{
    uint64_t n;
    int fd = Quon_UserFileOpen(path.c_str(), &n);
    if (fd < 0) return nullptr;
    uint8_t *buffer = n <= ROM_MEMBER_LIMIT ? static_cast<uint8_t *>(malloc(n ? n : 1)) : nullptr;
    if (buffer && Quon_UserFileRead(fd, buffer, n) != n) {
        free(buffer);
        buffer = nullptr;
    }
    Quon_UserFileClose(fd);
    if (buffer) *size = n;
    return buffer;
}

static bool path_fits(const char *set, const char *name)
{
    return strlen(set) + 1 + strlen(name) <= ROM_PATH_MAX;
}

uint8_t *PortReadRomFile(const char *set, const char *name, uint64_t *size)
{
    *size = 0;
    if (!path_fits(set, name)) return nullptr;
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

// The file the set itself gave (data, *size) when it has at least the minimum, else the
// first sibling set's that has. What is not taken is freed.
static uint8_t *from_set_or_beside(const char *set, const char *const siblings[3], const char *name, uint64_t minimum,
                                   uint8_t *data, uint64_t *size)
{
    if (data && *size >= minimum) return data;
    free(data);
    *size = 0;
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

uint8_t *PortReadBesideSet(const char *set, const char *const siblings[3], const char *name, uint64_t minimum,
                           uint64_t *size)
{
    uint8_t *data = PortReadRomFile(set, name, size);
    return from_set_or_beside(set, siblings, name, minimum, data, size);
}

enum { MEMBER_FIXED, MEMBER_BANKED, MEMBER_AREA, MEMBER_BIOS, MEMBER_PROGRAM, MEMBER_SAMPLES, MEMBER_DSP, MEMBERS };

// Every member the load looks for in the set itself; an archive is read in one pass.
static void read_set_members(const char *set, RomMember m[MEMBERS])
{
    static const char *const names[MEMBERS] = {k_fixed_rom,     k_banked_rom,    k_area_rom, k_bios,
                                               k_music_program, k_music_samples, k_music_dsp};
    for (int i = 0; i < MEMBERS; i++) m[i] = {names[i], nullptr, 0};
    if (!PortIsArchivePath(set)) {
        for (int i = 0; i < MEMBERS; i++) m[i].data = PortReadRomFile(set, names[i], &m[i].size);
        return;
    }
    // A name that makes the path too long is missing, as a look-up of it alone finds it.
    RomMember wanted[MEMBERS];
    int index[MEMBERS], count = 0;
    for (int i = 0; i < MEMBERS; i++) {
        if (!path_fits(set, names[i])) continue;
        index[count] = i;
        wanted[count++] = m[i];
    }
    PortArchiveReadMembers(set, wanted, count);
    for (int k = 0; k < count; k++) m[index[k]] = wanted[k];
}

static void free_members(RomMember m[MEMBERS])
{
    for (int i = 0; i < MEMBERS; i++) {
        free(m[i].data);
        m[i].data = nullptr;
    }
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

// Takes the three music members (the DSP ROM perhaps from beside the set).
static void load_music(const char *set, RomMember m[MEMBERS])
{
    uint8_t *program = m[MEMBER_PROGRAM].data, *samples = m[MEMBER_SAMPLES].data;
    uint64_t program_size = m[MEMBER_PROGRAM].size, samples_size = m[MEMBER_SAMPLES].size;
    uint64_t dsp_size = m[MEMBER_DSP].size;
    uint8_t *dsp = from_set_or_beside(set, k_dsp_siblings, k_music_dsp, 8192, m[MEMBER_DSP].data, &dsp_size);
    m[MEMBER_PROGRAM].data = m[MEMBER_SAMPLES].data = m[MEMBER_DSP].data = nullptr;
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
    RomMember m[MEMBERS];
    read_set_members(set, m);
    RomMember &fixed = m[MEMBER_FIXED], &banked = m[MEMBER_BANKED], &area = m[MEMBER_AREA];
    if (!fixed.data || !banked.data || !area.data || fixed.size != ROM_BANK_SIZE || banked.size != ROM_BANK_SIZE) {
        free_members(m);
        return ROM_LOAD_NO_GAME;
    }
    uint64_t bios_size = m[MEMBER_BIOS].size;
    uint8_t *bios = from_set_or_beside(set, k_bios_siblings, k_bios, 0x80000, m[MEMBER_BIOS].data, &bios_size);
    m[MEMBER_BIOS].data = nullptr;
    if (!bios || bios_size != 0x80000) {
        free(bios);
        free_members(m);
        return ROM_LOAD_NO_BIOS;
    }
    PortRomInstall(fixed.data, banked.data, 1, area.data, area.size);
    PortKanjiSetFont(bios);
    PortSoundFindBank(fixed.data);
    load_music(set, m);
    keep_for_run(banked.data, bios);
    banked.data = nullptr;
    free_members(m);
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
