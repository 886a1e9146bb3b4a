#pragma once
// A developer tool that nothing in the game calls: a 512 KB image written to the host
// files with a text file of its checksums.
#include <cstdint>

constexpr uint32_t ROM_DUMP_BYTES = 524288;

// The sums of the last dump: of its 16-bit little-endian words and of its bytes.
extern uint16_t RomDumpWordSum;
extern uint16_t RomDumpByteSum;

// Writes the 524288 bytes at data as "sim:ROMFILE/QOX<number>.ROM" and the sums as
// the ".SUM" beside it; 0, or 1 when a file cannot be created or is not written whole.
int dump_rom_image(const void *data, int number);
