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

// Paths are UTF-8 on every system: a narrow path would be read in Windows' ANSI code page.
static fs::path utf8_path(const std::string &path)
{
    return fs::path(std::u8string(path.begin(), path.end()));
}

static std::string utf8_text(const fs::path &path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Linux file systems are case-sensitive: an exact name first, else the first
// case-insensitive match in sorted order.
static std::string find_in_folder(const std::string &folder, const char *name)
{
    std::error_code ec;
    fs::path exact = utf8_path(folder) / name;
    if (fs::exists(exact, ec)) return utf8_text(exact);
    std::vector<std::string> matches;
    for (fs::directory_iterator it(utf8_path(folder.empty() ? "." : folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string base = utf8_text(it->path().filename());
        if (PortAsciiEqualNoCase(base.c_str(), name)) matches.push_back(utf8_text(it->path()));
    }
    if (matches.empty()) return {};
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

void PortRomMemberTooLarge(RomMember *member, uint64_t size)
{
    if (size)
        snprintf(member->why, sizeof member->why, "%llu bytes, more than 64 MiB",
                 static_cast<unsigned long long>(size));
    else
        snprintf(member->why, sizeof member->why, "more than 64 MiB");
}

// Only a regular file is a member: a FIFO or a device in a folder set is never waited on.
static void read_whole_file(const std::string &path, RomMember *m)
{
    uint64_t n;
    int fd = Quon_UserFileOpen(path.c_str(), &n);
    if (fd < 0) {
        snprintf(m->why, sizeof m->why, "%s", Quon_UserFileRefusal(nullptr));
        return;
    }
    if (n > ROM_MEMBER_LIMIT) {
        PortRomMemberTooLarge(m, n);
    } else if (!(m->data = static_cast<uint8_t *>(malloc(n ? n : 1)))) {
        snprintf(m->why, sizeof m->why, "out of memory");
    } else if (Quon_UserFileRead(fd, m->data, n) != n) {
        free(m->data);
        m->data = nullptr;
        snprintf(m->why, sizeof m->why, "could not be read whole");
    } else {
        m->size = n;
    }
    Quon_UserFileClose(fd);
}

static bool path_fits(const char *set, const char *name)
{
    return strlen(set) + 1 + strlen(name) <= ROM_PATH_MAX;
}

// Empty when the folder can be listed, else the system's reason.
static std::string folder_refusal(const char *set)
{
    const char *why = Quon_UserFolderRefusal(*set ? set : ".");
    return why ? why : "";
}

static void read_member(const char *set, RomMember *m)
{
    m->data = nullptr;
    m->size = 0;
    m->why[0] = 0;
    if (!path_fits(set, m->name)) {
        snprintf(m->why, sizeof m->why, "the path is longer than %d characters", ROM_PATH_MAX);
        return;
    }
    if (PortIsArchivePath(set)) {
        if (const char *refused = PortArchiveReadMembers(set, m, 1)) snprintf(m->why, sizeof m->why, "%s", refused);
        return;
    }
    std::string path = find_in_folder(set, m->name);
    if (path.empty())
        snprintf(m->why, sizeof m->why, "%s", folder_refusal(set).c_str());
    else
        read_whole_file(path, m);
}

uint8_t *PortReadRomFile(const char *set, const char *name, uint64_t *size)
{
    RomMember m = {name, nullptr, 0, {}};
    read_member(set, &m);
    *size = m.size;
    return m.data;
}

// The folder holding the set, with its trailing separator, or "./".
static std::string set_folder(const char *set)
{
    std::string s = set;
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    while (!s.empty() && s.back() != '/' && s.back() != '\\') s.pop_back();
    return s.empty() ? std::string("./") : s;
}

static std::string g_report;

const char *PortRomSetReport(void)
{
    return g_report.c_str();
}

// "  NAME[ in WHERE]: WHY" for a member not taken; `needs` 0 is any size, and without `exact`
// the least size.
static void add_line(std::string *lines, const RomMember &m, const std::string &where, uint64_t needs, bool exact)
{
    char why[224];
    if (m.data)
        snprintf(why, sizeof why, "%llu bytes, needs %s%llu", static_cast<unsigned long long>(m.size),
                 exact ? "" : "at least ", static_cast<unsigned long long>(needs));
    else
        snprintf(why, sizeof why, "%s", m.why[0] ? m.why : "missing");
    *lines += "  " + std::string(m.name) + (where.empty() ? "" : " in " + where) + ": " + why + "\n";
}

static bool size_fits(const RomMember &m, uint64_t needs, bool exact)
{
    return m.data && (exact ? m.size == needs : m.size >= needs);
}

// The member as the set gives it when it has at least `needs` bytes, else the first sibling
// set's that has; with `exact`, a longer one is refused where it was found. Each one passed
// over adds its line, but for the set's own absence, which the caller's message says.
static uint8_t *from_set_or_beside(const char *set, const char *const siblings[3], RomMember *m, uint64_t needs,
                                   bool exact, std::string *lines)
{
    std::string where;
    for (int i = -1; i < 3; i++) {
        if (i >= 0) {
            if (strlen(set) > ROM_PATH_MAX) return nullptr;
            std::string sibling = find_in_folder(set_folder(set), siblings[i]);
            if (sibling.empty()) continue;
            where = utf8_text(utf8_path(sibling).filename());
            read_member(sibling.c_str(), m);
        }
        if (size_fits(*m, needs, exact)) {
            uint8_t *taken = m->data;
            m->data = nullptr;
            return taken;
        }
        if (i >= 0 || m->data || m->why[0]) add_line(lines, *m, where, needs, exact);
        bool refused_here = m->data && m->size >= needs;
        free(m->data);
        m->data = nullptr;
        if (refused_here) return nullptr;
    }
    return nullptr;
}

enum { MEMBER_FIXED, MEMBER_BANKED, MEMBER_AREA, MEMBER_BIOS, MEMBER_PROGRAM, MEMBER_SAMPLES, MEMBER_DSP, MEMBERS };

// Every member the load looks for in the set itself; an archive is read in one pass. Empty,
// or why the set itself cannot be read.
static std::string read_set_members(const char *set, RomMember m[MEMBERS])
{
    static const char *const names[MEMBERS] = {k_fixed_rom,     k_banked_rom,    k_area_rom, k_bios,
                                               k_music_program, k_music_samples, k_music_dsp};
    for (int i = 0; i < MEMBERS; i++) m[i] = {names[i], nullptr, 0, {}};
    if (!PortIsArchivePath(set)) {
        std::string refused = folder_refusal(set);
        // An archive named otherwise is taken for a folder, which the system's words (Not a
        // directory) would not explain.
        std::error_code ec;
        if (!refused.empty() && fs::is_regular_file(utf8_path(set), ec))
            return "a file whose name ends in neither .zip nor .7z, the only names read as archives: if it is an "
                   "archive of the set, give it the ending .zip or .7z";
        if (!refused.empty()) return refused;
        for (int i = 0; i < MEMBERS; i++) read_member(set, &m[i]);
        return {};
    }
    // A name that makes the path too long is missing, as a look-up of it alone finds it.
    RomMember wanted[MEMBERS];
    int index[MEMBERS], count = 0;
    for (int i = 0; i < MEMBERS; i++) {
        if (!path_fits(set, names[i])) {
            read_member(set, &m[i]);
            continue;
        }
        index[count] = i;
        wanted[count++] = m[i];
    }
    const char *refused = PortArchiveReadMembers(set, wanted, count);
    for (int k = 0; k < count; k++) m[index[k]] = wanted[k];
    return refused ? refused : "";
}

static void free_members(RomMember m[MEMBERS])
{
    for (int i = 0; i < MEMBERS; i++) {
        free(m[i].data);
        m[i].data = nullptr;
    }
}

// Whether the set's member fits; if not, its line, but for plain absence, which the caller's
// message says.
static bool member_fits(std::string *lines, const RomMember &m, uint64_t needs, bool exact)
{
    if (size_fits(m, needs, exact)) return true;
    if (m.data || m.why[0]) add_line(lines, m, "", needs, exact);
    return false;
}

static const char k_music_missing[] = "[music] %s is missing from the ROM set; no music\n%s";

// Takes the three music members (the DSP ROM perhaps from beside the set).
static void load_music(const char *set, RomMember m[MEMBERS])
{
    RomMember &program = m[MEMBER_PROGRAM], &samples = m[MEMBER_SAMPLES];
    std::string lines[3];
    bool program_whole = member_fits(&lines[0], program, 0x20000, false);
    bool samples_whole = member_fits(&lines[1], samples, ROM_BANK_SIZE, true);
    uint8_t *dsp = from_set_or_beside(set, k_dsp_siblings, &m[MEMBER_DSP], 8192, false, &lines[2]);
    if (!program_whole) fprintf(stderr, k_music_missing, k_music_program, lines[0].c_str());
    if (!samples_whole) fprintf(stderr, k_music_missing, k_music_samples, lines[1].c_str());
    if (!dsp)
        fprintf(stderr,
                "[music] %s is missing (it is in the set or in the separate musicdsp.zip next to it); no music\n%s",
                k_music_dsp, lines[2].c_str());
    if (!program_whole || !samples_whole || !dsp) {
        free(dsp);
        return;
    }
    PortMusicInit(program.data, program.size, samples.data, dsp, m[MEMBER_DSP].size);
    program.data = samples.data = nullptr;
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

// The three game members whole; else each one at fault gets its line.
static bool game_members_whole(const RomMember m[MEMBERS])
{
    static const uint64_t needs[3] = {ROM_BANK_SIZE, ROM_BANK_SIZE, 0};
    bool whole = true;
    for (int i = MEMBER_FIXED; i <= MEMBER_AREA; i++) {
        if (size_fits(m[i], needs[i], needs[i] != 0)) continue;
        add_line(&g_report, m[i], "", needs[i], needs[i] != 0);
        whole = false;
    }
    return whole;
}

int PortRomSetLoad(const char *set)
{
    g_report.clear();
    RomMember m[MEMBERS];
    std::string refused = read_set_members(set, m);
    if (!refused.empty()) {
        g_report = "  " + std::string(set) + ": " + refused + "\n";
        return ROM_LOAD_NO_GAME;
    }
    RomMember &fixed = m[MEMBER_FIXED], &banked = m[MEMBER_BANKED], &area = m[MEMBER_AREA];
    if (!game_members_whole(m)) {
        free_members(m);
        return ROM_LOAD_NO_GAME;
    }
    uint8_t *bios = from_set_or_beside(set, k_bios_siblings, &m[MEMBER_BIOS], 0x80000, true, &g_report);
    if (!bios) {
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

std::string PortRomSetFailure(const char *set, int r)
{
    if (r == ROM_LOAD_NO_BIOS) return std::string(k_bios_missing_text) + "\n" + g_report;
    return "No ROM set in " + std::string(set) + " (need " + k_fixed_rom + ", " + k_banked_rom + ", " + k_area_rom +
           ")\n" + g_report;
}

int PortRomSetFind(const char *path)
{
    if (!path) {
        char *remembered = PortRomPathRecall();
        int r = remembered ? PortRomSetLoad(remembered) : ROM_LOAD_NO_GAME;
        // Else the box would ask for a set with no word of the one that no longer loads.
        if (remembered && r != ROM_LOAD_OK)
            fprintf(stderr,
                    "The remembered ROM set %s no longer loads; choose a set, or give a set's path on the command "
                    "line:\n%s",
                    remembered, PortRomSetFailure(remembered, r).c_str());
        free(remembered);
        return r == ROM_LOAD_OK ? 0 : PortRomChooserRun();
    }
    int r = PortRomSetLoad(path);
    if (r != ROM_LOAD_OK) {
        fputs(PortRomSetFailure(path, r).c_str(), stderr);
        return -1;
    }
    PortRomPathRemember(path);
    return 0;
}
