/*
 * Builds a small ISO9660 image in memory byte by byte, wraps it in raw sectors and writes test
 * files to a scratch folder. CdIsoImage lays out its sectors through the record helpers, and
 * CdRawSectors takes such an image and adds the sync, address and mode bytes around each sector.
 * The helpers write through bare pointers without checking bounds, so the sector numbers and sizes
 * in CdIsoImage must agree with each other and with the constants in the header.
 */
#include "tests/spu/cd_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

static void Put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// Stores the value twice, low byte first and then high byte first: 19 becomes 13 00 00 00 00 00 00
// 13 in hex.
static void Put32Both(uint8_t *p, uint32_t v)
{
    Put32(p, v);
    for (int i = 0; i < 4; i++) p[4 + i] = (uint8_t)(v >> (24 - 8 * i));
}

// A directory record; returns its length.
static int Record(uint8_t *p, uint32_t extent, uint32_t size, bool dir, const char *name, int name_length)
{
    // Records have an even length, so "DIR1" takes 33 + 4 = 37 bytes, padded to 38.
    int length = 33 + name_length + ((33 + name_length) & 1);
    std::memset(p, 0, (size_t)length);
    p[0] = (uint8_t)length;
    Put32Both(p + 2, extent);
    Put32Both(p + 10, size);
    p[25] = dir ? 2 : 0;
    p[32] = (uint8_t)name_length;
    std::memcpy(p + 33, name, (size_t)name_length);
    return length;
}

static void Directory(uint8_t *sector, uint32_t self, uint32_t parent,
                      const std::vector<std::tuple<const char *, uint32_t, uint32_t, bool>> &entries)
{
    // A directory names itself with the single byte 0 and its parent with the single byte 1. The
    // length is passed by hand because strlen would return 0 for the first.
    int off = Record(sector, self, 2048, true, "\0", 1);
    off += Record(sector + off, parent, 2048, true, "\1", 1);
    for (const auto &[name, extent, size, dir] : entries)
        off += Record(sector + off, extent, size, dir, name, (int)std::strlen(name));
}

static int PathEntry(uint8_t *p, const char *name, int name_length, uint32_t extent, uint16_t parent)
{
    p[0] = (uint8_t)name_length;
    p[1] = 0;
    Put32(p + 2, extent);
    p[6] = (uint8_t)parent;
    p[7] = (uint8_t)(parent >> 8);
    std::memcpy(p + 8, name, (size_t)name_length);
    return 8 + name_length + (name_length & 1);
}

std::vector<uint8_t> CdIsoImage(void)
{
    std::vector<uint8_t> iso(26 * 2048, 0);
    uint8_t *pvd = &iso[16 * 2048];
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    uint8_t *end = &iso[17 * 2048];
    end[0] = 255;
    std::memcpy(end + 1, "CD001", 5);
    uint8_t *table = &iso[CD_ISO_PATH_TABLE * 2048];
    // Parents are 1-based positions in this table, so the 2 given for DIR2 means DIR1. Entries go
    // level by level, which puts OTHER before DIR2; the sizes add up to 10 + 12 + 14 + 12 = 48.
    int size = PathEntry(table, "\0", 1, CD_ISO_ROOT, 1);
    size += PathEntry(table + size, "DIR1", 4, 20, 1);
    size += PathEntry(table + size, "OTHER", 5, 22, 1);
    size += PathEntry(table + size, "DIR2", 4, 21, 2);
    Put32Both(pvd + 132, (uint32_t)size);
    Put32(pvd + 140, CD_ISO_PATH_TABLE);
    Directory(&iso[19 * 2048], 19, 19,
              {{"DIR1", 20, 2048, true}, {"OTHER", 22, 2048, true}, {"ROOT.TXT;1", 23, 5, false}});
    Directory(&iso[20 * 2048], 20, 19, {{"DIR2", 21, 2048, true}});
    Directory(&iso[21 * 2048], 21, 20, {{"DEEP.BIN;1", CD_ISO_DEEP_FILE, CD_ISO_DEEP_SIZE, false}});
    Directory(&iso[22 * 2048], 22, 19, {});
    std::memcpy(&iso[23 * 2048], "hello", 5);
    for (uint32_t i = 0; i < CD_ISO_DEEP_SIZE; i++) iso[CD_ISO_DEEP_FILE * 2048 + i] = (uint8_t)(i * 13);
    return iso;
}

static uint8_t Bcd(int v)
{
    return (uint8_t)((v / 10) << 4 | v % 10);
}

std::vector<uint8_t> CdRawSectors(const std::vector<uint8_t> &iso, int first_sector, int mode)
{
    size_t count = iso.size() / 2048;
    std::vector<uint8_t> raw(count * 2352, 0);
    for (size_t s = 0; s < count; s++) {
        uint8_t *r = &raw[s * 2352];
        std::memset(r + 1, 0xFF, 10);
        // Disc addresses run 150 frames ahead of sector numbers, so sector 0 is stamped 00:02:00.
        int frames = first_sector + (int)s + 150;
        r[12] = Bcd(frames / 4500);
        r[13] = Bcd(frames / 75 % 60);
        r[14] = Bcd(frames % 75);
        r[15] = (uint8_t)mode;
        // Mode 2 keeps 8 subheader bytes, left zero here, between the header and the data.
        std::memcpy(r + (mode == 2 ? 24 : 16), &iso[s * 2048], 2048);
    }
    return raw;
}

std::string CdTempFolder(const char *name)
{
    const char *tmp = std::getenv("TMPDIR");
    fs::path folder = fs::path(tmp ? tmp : "/tmp") / ("skv_cd_" + std::to_string(getpid()) + "_" + name);
    // Asking twice for the same name in one process empties the folder handed out before.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string() + "/";
}

std::filesystem::path CdHostPath(const std::string &utf8)
{
    // A char8_t string makes the path constructor read the bytes as UTF-8 on every platform.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

void CdWriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(CdHostPath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

void CdWriteText(const std::string &path, const std::string &text)
{
    std::ofstream out(CdHostPath(path), std::ios::trunc);
    out << text;
}
