#pragma once
// C streams opened by a UTF-8 path, and their positions 64 bits wide on every system: fopen
// takes the system's own code page on Windows, and fseek and ftell a long, which is 32 bits
// there.
#include <cstdint>
#include <cstdio>

// As fopen, the path in UTF-8 whatever the system.
FILE *Plat_FileOpen(const char *path, const char *mode);

// As fseek, whence SEEK_SET, SEEK_CUR or SEEK_END; 0, or -1.
int Plat_FileSeek(FILE *f, int64_t offset, int whence);
// The stream's position, or -1.
int64_t Plat_FileTell(FILE *f);
