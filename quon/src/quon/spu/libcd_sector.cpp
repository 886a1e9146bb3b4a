// Data sectors: the armed sector, reads of whole sectors in the three sizes,
// and the part copies of one sector.
#include "quon/spu/libcd.h"

#include "platform/sdl3_audio.h"

#include <cstring>

// Loads one raw sector through the hook or from the track files; false on error.
static bool LoadSector(int sector)
{
    g_cd.sector_valid = 0;
    if (g_cd.sector_read_hook) {
        if (g_cd.sector_read_hook(sector, g_cd.sector) != 1) return false;
    } else {
        int track = g_cd.tracks_valid ? CdTrackOfSector(sector) : -1;
        if (track < 0 || CdSeekTrackFile(track, sector, "data") != 0) return false;
        if (std::fread(g_cd.sector, 1, CD_SECTOR_BYTES, g_cd.track_file) != CD_SECTOR_BYTES) return false;
    }
    g_cd.sector_number = sector;
    g_cd.sector_valid = 1;
    g_cd.sector_parts_taken = 0;
    return true;
}

int read_raw_sector(void)
{
    Quon_AudioLock();
    int result = !g_cd.playing ? 0 : LoadSector(g_cd.sector_number) ? 1 : 5;
    Quon_AudioUnlock();
    return result;
}

int CdReadSectors(int count, uint8_t *buffer, int mode)
{
    int size = (mode >> 4 & 3) == 2 ? 2340 : (mode >> 4 & 3) == 1 ? 2328 : 2048;
    Quon_AudioLock();
    int start = CdPosToInt(g_cd.position), done = 0;
    for (; done < count; done++) {
        if (!LoadSector(start + done)) break;
        int offset = size == 2340 ? 12 : size == 2328 || g_cd.sector[15] == 2 ? 24 : 16;
        std::memcpy(buffer + (size_t)size * done, g_cd.sector + offset, (size_t)size);
    }
    CdIntToPos(start + done, g_cd.position);
    Quon_AudioUnlock();
    return done == count;
}

int CdGetSector(uint8_t *destination, int words)
{
    Quon_AudioLock();
    int ok = g_cd.sector_valid || LoadSector(g_cd.sector_number);
    if (ok && words > 0) {
        int offset = g_cd.sector_parts_taken == 0 ? 12 : 24;
        size_t n =
            (size_t)words * 4 < (size_t)(CD_SECTOR_BYTES - offset) ? (size_t)words * 4 : CD_SECTOR_BYTES - offset;
        std::memcpy(destination, g_cd.sector + offset, n);
        if (++g_cd.sector_parts_taken == 2) {
            g_cd.sector_number++;
            g_cd.sector_valid = 0;
            g_cd.sector_parts_taken = 0;
        }
    }
    Quon_AudioUnlock();
    return ok;
}

int CdReadWait(int, uint8_t *result)
{
    if (result) CdLastResult(result);
    return 0;
}

// Reads complete when they are issued, so no sector is ever left to wait for.
int CdReadSync(int, uint8_t *result)
{
    if (result) CdLastResult(result);
    return 0;
}

int CdReadSectorsAt(int sector, int count, uint8_t *buffer)
{
    uint8_t pos[4];
    CdIntToPos(sector, pos);
    uint8_t result[8];
    return CdIssueCommand(CdlSetloc, pos, result) && CdReadSectors(count, buffer, 0) && CdReadWait(0, result) == 0;
}
