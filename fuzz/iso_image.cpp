// ISO9660 images: whatever the volume descriptor, path table and directory records hold,
// a lookup reads only the sectors the image has and answers found or not.
#include "fuzz/fuzz_support.h"
#include "quon/spu/libcd.h"

#include <cstring>

enum : size_t { SECTOR = 2048, MAX_SECTORS = 48 };

static const uint8_t *g_image;
static size_t g_sectors;

// Sectors of the input as mode-1 raw sectors; past its end the read fails.
static int read_sector(int sector, uint8_t *raw)
{
    if (sector < 0 || (size_t)sector >= g_sectors) return 0;
    memset(raw, 0, 2352);
    raw[15] = 1;
    memcpy(raw + 16, g_image + (size_t)sector * SECTOR, SECTOR);
    return 1;
}

void FuzzSetUp(void)
{
    CdSetSectorReadHook(read_sector);
}

static void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// PVD, path table (root, A), root directory with A, A's directory with FILE.BIN.
void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    FuzzBytes iso(22 * SECTOR, 0);
    uint8_t *pvd = &iso[16 * SECTOR];
    pvd[0] = 1;
    memcpy(pvd + 1, "CD001", 5);
    put32(pvd + 132, 20);
    put32(pvd + 140, 18);
    uint8_t *table = &iso[18 * SECTOR];
    const uint8_t entries[20] = {1, 0, 19, 0, 0, 0, 1, 0, 0, 0, 1, 0, 20, 0, 0, 0, 1, 0, 'A', 0};
    memcpy(table, entries, sizeof entries);
    uint8_t *root = &iso[19 * SECTOR];
    root[0] = 34;
    put32(root + 10, SECTOR);
    root[32] = 1;
    root[34] = 34;
    root[34 + 32] = 1;
    root[34 + 33] = 1;
    root[68] = 34;
    put32(root + 68 + 2, 20);
    root[68 + 25] = 2;
    root[68 + 32] = 1;
    root[68 + 33] = 'A';
    uint8_t *a = &iso[20 * SECTOR];
    a[0] = 34;
    put32(a + 10, SECTOR);
    a[32] = 1;
    a[34] = 44;
    put32(a + 34 + 2, 21);
    put32(a + 34 + 10, 100);
    a[34 + 32] = 10;
    memcpy(a + 34 + 33, "FILE.BIN;1", 10);
    seeds.push_back(iso);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_image = data;
    g_sectors = size / SECTOR < MAX_SECTORS ? size / SECTOR : MAX_SECTORS;
    // A changed disc: the next lookup reads the descriptor and path table again.
    CdSetShellOpen(1);
    CdSetShellOpen(0);
    for (const char *path : {"\\A\\FILE.BIN;1", "\\FILE.BIN", "\\A\\B\\C\\D.BIN"}) {
        CdlFILE file;
        if (!CdSearchFile(&file, path)) continue;
        FUZZ_CHECK(file.name[sizeof file.name - 1] == 0);
    }
    return 0;
}
