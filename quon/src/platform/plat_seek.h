#pragma once
// Positions in C streams, 64 bits wide on every system: fseek and ftell take a long, which
// is 32 bits on Windows.
#include <cstdint>
#include <cstdio>

// As fseek, whence SEEK_SET, SEEK_CUR or SEEK_END; 0, or -1.
int Plat_FileSeek(FILE *f, int64_t offset, int whence);
// The stream's position, or -1.
int64_t Plat_FileTell(FILE *f);
