#pragma once
// Files the user names by a host path of their own (ROM sets, input recordings, the EEPROM
// file, the remembered set path), apart from the SDK's mapped folder.
#include <cstdint>
#include <cstdio>

// A descriptor open for reading when the path names a regular file (links followed), else -1.
// A FIFO, a device or a folder is refused without being waited on. *size gets the file's size.
int Quon_UserFileOpen(const char *path, uint64_t *size);
// Up to n bytes; fewer only at the end of the file or on an error.
uint64_t Quon_UserFileRead(int fd, void *buffer, uint64_t n);
void Quon_UserFileClose(int fd);
// The same refusal, as a stream for reading; null when refused.
FILE *Quon_UserFileStream(const char *path);
// Why this thread's last Quon_UserFileOpen or Quon_UserFileStream refused its path:
// "not a regular file" or the system's reason; *absent is 1 when nothing is there at all.
const char *Quon_UserFileRefusal(int *absent);
// Replaces the file whole: the data goes to path + ".tmp", which takes the old file's
// permissions and is renamed over it, so a kill at any point leaves the old file or the new
// one; the data is on the disk before the rename. A path that names something other than a
// regular file is left alone. 1, or 0 with the old file untouched.
int Quon_UserFileReplace(const char *path, const void *data, uint64_t size);
