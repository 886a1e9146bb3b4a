#pragma once
// Finding the user's ROM set (argument, remembered path, chooser) and loading it into the board.
#include <cstdint>
#include <string>

enum { ROM_LOAD_OK = 0, ROM_LOAD_NO_GAME = 1, ROM_LOAD_NO_BIOS = 2 };

// Members larger than this count as missing: no ROM file is near it, and it keeps a
// hostile archive or file from exhausting memory.
constexpr uint64_t ROM_MEMBER_LIMIT = 64ull << 20;
// Longer paths are treated as missing instead of being cut to a different name.
constexpr int ROM_PATH_MAX = 2047;

extern const char *const k_bios_siblings[3];
extern const char *const k_dsp_siblings[3];

int PortRomSetFind(const char *path);
int PortRomSetLoad(const char *set);
uint8_t *PortReadRomFile(const char *set, const char *name, uint64_t *size);
uint8_t *PortArchiveRead(const char *archive, const char *member, uint64_t *size);
// A member a set lookup wants, and what was found for it (null when missing).
struct RomMember {
    const char *name;
    uint8_t *data;
    uint64_t size;
    // Why a member that is there was not read (unreadable, too large, a damaged archive);
    // empty when it was read or is not there.
    char why[160];
};
// All the named members from one pass over the archive, each the first matching entry that
// can be read; the pass ends once every member is found. Null, or why the archive could not
// be opened at all.
const char *PortArchiveReadMembers(const char *archive, RomMember *members, int count);
void PortRomMemberTooLarge(RomMember *member, uint64_t size); // size 0 when not known
// The lines naming each member at fault in the last load that failed, each "  NAME: WHY\n".
const char *PortRomSetReport(void);
// What the last load, of `set`, that failed with `r` is told with: the line saying what is
// missing, then the report's lines.
std::string PortRomSetFailure(const char *set, int r);
int PortIsArchivePath(const char *path);

// Shared helpers of the ROM set readers.
int PortAsciiEqualNoCase(const char *a, const char *b);
uint8_t *PortRomBufferCopy(const void *data, uint64_t size);
