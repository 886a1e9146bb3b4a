// File lookup on an ISO9660 data track: the volume descriptor, the path table
// and one directory's files at a time. The image is outside input: every
// length is checked against the sectors it claims to fill.
#include "quon/spu/libcd.h"

#include <cstdio>
#include <cstring>

// The limits size the fixed buffers below: a path table may take 16 sectors, or 32768 bytes, and a
// name 31 characters and its zero.
enum : int {
    ISO_SECTOR = 2048,
    ISO_PVD_SECTOR = 16,
    ISO_MAX_PATH_TABLE = 16 * ISO_SECTOR,
    ISO_MAX_DIR_SECTORS = 16,
    ISO_MAX_DIRS = 128,
    ISO_MAX_FILES = 128,
    ISO_NAME = 32,
    ISO_MAX_LEVELS = 8,
};

// The entry at index i is directory number i + 1, the numbering that parent and CD_cachefile use.
struct IsoDir {
    char name[ISO_NAME];
    uint32_t extent;
    uint16_t parent; // 1-based index of the parent in the path table
};

struct IsoFile {
    char name[ISO_NAME];
    uint32_t extent;
    uint32_t size;
};

// Two caches: the directories of the disc numbered media_seen, and the files of the one directory
// files_dir. A -1 means that nothing is held yet.
static struct {
    IsoDir dirs[ISO_MAX_DIRS];
    int dir_count;
    int media_seen = -1;
    IsoFile files[ISO_MAX_FILES];
    int file_count;
    int files_dir = -1;
} g_iso;

// Builds the value byte by byte, so the result does not depend on the host's byte order or on
// alignment.
static uint32_t Le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint16_t Le16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

static void CopyName(char *out, const uint8_t *name, size_t length)
{
    // Longer names are cut to 31 characters, which leaves room for the zero.
    if (length >= ISO_NAME) length = ISO_NAME - 1;
    std::memcpy(out, name, length);
    out[length] = 0;
}

static int ReadPathTable(const uint8_t *table, uint32_t size)
{
    int count = 0;
    // The fixed part of an entry is 8 bytes, so the loop needs that many left before it reads any
    // of them.
    for (uint32_t off = 0; off + 8 <= size && count < ISO_MAX_DIRS;) {
        uint32_t length = table[off];
        // The first entry is the root, which names itself as parent 1; with count at 0 the test
        // below accepts only that value.
        uint16_t parent = Le16(table + off + 6);
        // Entries are sorted by parent, so a parent always comes before its children.
        if (length == 0 || off + 8 + length > size || parent < 1 || parent > count + 1) break;
        IsoDir &d = g_iso.dirs[count++];
        d.extent = Le32(table + off + 2);
        d.parent = parent;
        CopyName(d.name, table + off + 8, length);
        // An entry with an odd name length has one byte of padding: the root's one-byte name makes
        // 8 + 1 + 1 = 10.
        off += 8 + length + (length & 1);
    }
    // A bad entry ends the table, but the directories before it are kept.
    return count;
}

int CD_newmedia(void)
{
    static uint8_t sector[ISO_SECTOR], table[ISO_MAX_PATH_TABLE];
    // Both caches are emptied before the first read, so a failure leaves no entries from the
    // previous disc.
    g_iso.dir_count = 0;
    g_iso.files_dir = -1;
    if (!CdReadSectorsAt(ISO_PVD_SECTOR, 1, sector)) {
        std::printf("CD_newmedia: Read error in cd_read(PVD)\n");
        return 0;
    }
    // The descriptor holds the path table's size at byte 132 and the sector of its little-endian
    // copy at byte 140.
    uint32_t size = Le32(sector + 132), location = Le32(sector + 140);
    // Type 1 with "CD001" marks a primary volume descriptor. The size limit keeps the next read
    // inside table.
    if (sector[0] != 1 || std::memcmp(sector + 1, "CD001", 5) != 0 || size == 0 || size > ISO_MAX_PATH_TABLE) {
        std::printf("CD_newmedia: Disc format error in cd_read(PVD)\n");
        return 0;
    }
    if (location > 0x7FFFFFFF || !CdReadSectorsAt((int)location, (int)((size + ISO_SECTOR - 1) / ISO_SECTOR), table)) {
        std::printf("CD_newmedia: Read error (PT:%08x)\n", location);
        return 0;
    }
    std::printf("CD_newmedia: sarching dir..\n");
    g_iso.dir_count = ReadPathTable(table, size);
    std::printf("CD_newmedia: %d dir entries found\n", g_iso.dir_count);
    return 1;
}

// One sector's directory records; a length of 0 ends the sector.
static void ReadRecords(const uint8_t *sector)
{
    // A record takes at least 34 bytes, which also keeps the name length at byte 32 inside the
    // sector.
    for (int off = 0; off + 34 <= ISO_SECTOR && g_iso.file_count < ISO_MAX_FILES;) {
        int length = sector[off], name_length = sector[off + 32];
        // Besides the end of the records, this stops on lengths that would leave the sector or the
        // record. Refusing less than 34 also ensures that off moves forward.
        if (length < 34 || off + length > ISO_SECTOR || 33 + name_length > length) return;
        const uint8_t *name = sector + off + 33;
        // One-byte names 0 and 1 stand for the directory itself and its parent.
        bool self_or_parent = name_length == 1 && (name[0] == 0 || name[0] == 1);
        if (!self_or_parent) {
            IsoFile &f = g_iso.files[g_iso.file_count++];
            f.extent = Le32(sector + off + 2);
            f.size = Le32(sector + off + 10);
            CopyName(f.name, name, (size_t)name_length);
        }
        off += length;
    }
}

int CD_cachefile(int dir)
{
    static uint8_t sectors[ISO_MAX_DIR_SECTORS * ISO_SECTOR];
    std::printf("CD_cachefile: searching...\n");
    // Cleared first and set again only on success, so a failed read is not taken for a cached
    // directory.
    g_iso.files_dir = -1;
    g_iso.file_count = 0;
    if (dir < 1 || dir > g_iso.dir_count || g_iso.dirs[dir - 1].extent > 0x7FFFFFFF ||
        !CdReadSectorsAt((int)g_iso.dirs[dir - 1].extent, 1, sectors)) {
        std::printf("CD_cachefile: dir not found\n");
        return -1;
    }
    // The directory's own record gives its length.
    uint32_t size = sectors[0] >= 34 ? Le32(sectors + 10) : (uint32_t)ISO_SECTOR;
    int count = (int)((size + ISO_SECTOR - 1) / ISO_SECTOR);
    // A size of 0, or one so large that the rounding wraps, can give 0 sectors; the first one has
    // been read already.
    if (count < 1) count = 1;
    // A longer directory is cut to its first 16 sectors, the size of the buffer.
    if (count > ISO_MAX_DIR_SECTORS) count = ISO_MAX_DIR_SECTORS;
    if (count > 1 && !CdReadSectorsAt((int)g_iso.dirs[dir - 1].extent, count, sectors)) {
        std::printf("CD_cachefile: dir not found\n");
        return -1;
    }
    for (int s = 0; s < count; s++) ReadRecords(sectors + s * ISO_SECTOR);
    g_iso.files_dir = dir;
    std::printf("CD_cachefile: %d files found\n", g_iso.file_count);
    return g_iso.file_count;
}

// Names match exactly, or without the ";1" version the disc adds.
static bool NameMatches(const char *disc, const char *wanted)
{
    if (std::strcmp(disc, wanted) == 0) return true;
    size_t n = std::strlen(wanted);
    // "A.DAT" matches "A.DAT;1" or any other version, but "A.DA" does not, since the next
    // character is not ";". The comparison is case-sensitive.
    return std::strncmp(disc, wanted, n) == 0 && disc[n] == ';';
}

static int SplitPath(const char *path, char parts[ISO_MAX_LEVELS + 1][ISO_NAME])
{
    int count = 0;
    for (const char *p = path; *p;) {
        while (*p == '\\' || *p == '/') p++;
        if (!*p) break;
        const char *end = p;
        while (*end && *end != '\\' && *end != '/') end++;
        // Returns a count above the limit instead of writing past parts, and CdSearchFile then
        // refuses the path.
        if (count == ISO_MAX_LEVELS + 1) return ISO_MAX_LEVELS + 2;
        size_t n = (size_t)(end - p);
        // A part longer than any name on a disc matches nothing.
        CopyName(parts[count++], (const uint8_t *)p, n < ISO_NAME ? n : 0);
        p = end;
    }
    return count;
}

static int FindDir(int parent, const char *name)
{
    for (int i = 0; i < g_iso.dir_count; i++)
        if (g_iso.dirs[i].parent == parent && i + 1 != parent && NameMatches(g_iso.dirs[i].name, name)) return i + 1;
    return -1;
}

// Returns file filled in, or null with file left untouched.
CdlFILE *CdSearchFile(CdlFILE *file, const char *path)
{
    std::printf("CdSearchFile: searching %s...\n", path);
    char parts[ISO_MAX_LEVELS + 1][ISO_NAME];
    int count = SplitPath(path, parts);
    if (count < 1 || count > ISO_MAX_LEVELS) {
        std::printf("%s: path level (%d) error\n", path, count);
        return nullptr;
    }
    // The directories are read again only after a disc change. media_seen is updated only on
    // success, so a failed read is tried again at the next lookup.
    if (g_iso.media_seen != g_cd.media_changes) {
        if (!CD_newmedia()) {
            std::printf("CdSearchFile: disc error\n");
            return nullptr;
        }
        g_iso.media_seen = g_cd.media_changes;
    }
    // The search starts at the root, directory 1, and goes down one level for each part but the
    // last, which is the file's name.
    int dir = g_iso.dir_count > 0 ? 1 : -1;
    for (int level = 0; level < count - 1 && dir > 0; level++) dir = FindDir(dir, parts[level]);
    // Files in the same directory as the last lookup are found without another disc read.
    if (dir < 0 || (g_iso.files_dir != dir && CD_cachefile(dir) < 0)) {
        std::printf("%s: dir was not found\n", path);
        return nullptr;
    }
    for (int i = 0; i < g_iso.file_count; i++) {
        const IsoFile &f = g_iso.files[i];
        if (!NameMatches(f.name, parts[count - 1])) continue;
        CdIntToPos((int)f.extent, file->position);
        file->size = f.size;
        // The name is the one on the disc, so it can carry a version that the wanted path left
        // out.
        std::snprintf(file->name, sizeof file->name, "%s", f.name);
        std::printf("%s:  found\n", path);
        return file;
    }
    std::printf("%s: not found\n", path);
    return nullptr;
}
