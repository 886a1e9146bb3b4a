/*
 * Writes a 512 KB image to the host, then adds it up and writes the two sums as a text file beside
 * it. The image goes first: if its file cannot be created, nothing is summed, and the two globals
 * keep the values they had before.
 */
#include "game/cabinet/rom_dump.h"

#include "platform/plat_file.h"

#include <cstdio>

uint16_t RomDumpWordSum;
uint16_t RomDumpByteSum;

enum WriteResult { WRITTEN, NOT_CREATED, SHORT };

static WriteResult write_host_file(const char *path, const void *data, int size)
{
    int fd = quon_open(path, HOST_OPEN_CREATE);
    if (fd < 0) return NOT_CREATED;
    int written = quon_write(fd, data, size);
    quon_close(fd);
    return written == size ? WRITTEN : SHORT;
}

static void sum_image(const uint8_t *bytes)
{
    uint16_t words = 0, each = 0;
    for (uint32_t i = 0; i < ROM_DUMP_BYTES; i += 2) {
        // Each pair is read low byte first: the bytes 0x34 0x12 add 0x1234 to the word sum and
        // 0x46 to the byte sum. Both sums wrap at 16 bits.
        words = static_cast<uint16_t>(words + (bytes[i] | bytes[i + 1] << 8));
        each = static_cast<uint16_t>(each + bytes[i] + bytes[i + 1]);
    }
    RomDumpWordSum = words;
    RomDumpByteSum = each;
}

int dump_rom_image(const void *data, int number)
{
    char rom_path[40], sum_path[40], sums[40];
    snprintf(rom_path, sizeof rom_path, "sim:ROMFILE/QOX%04X.ROM", static_cast<unsigned>(number));
    snprintf(sum_path, sizeof sum_path, "sim:ROMFILE/QOX%04X.SUM", static_cast<unsigned>(number));
    WriteResult image = write_host_file(rom_path, data, static_cast<int>(ROM_DUMP_BYTES));
    if (image == NOT_CREATED) return 1;
    sum_image(static_cast<const uint8_t *>(data));
    int n = snprintf(sums, sizeof sums, "WORD= %04XH\nBYTE= %04XH\n", RomDumpWordSum, RomDumpByteSum);
    // A short write is a failed dump, even though the sums are still written.
    return write_host_file(sum_path, sums, n) == WRITTEN && image == WRITTEN ? 0 : 1;
}
