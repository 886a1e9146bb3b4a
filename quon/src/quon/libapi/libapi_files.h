#pragma once
// The system-call library's file entries: each hands its arguments to the host-file
// operation of the same name and returns what it returns.
#include "platform/plat_file.h"

#include <cstdint>

int libapi_open(const char *path, int flags);
int libapi_close(int fd);
int64_t libapi_lseek(int fd, int64_t offset, int whence);
int libapi_read(int fd, void *buffer, int n);
int libapi_write(int fd, const void *data, int n);
HostDirEntry *libapi_findfirst(const char *folder, HostDirEntry *entry);
HostDirEntry *libapi_findnext(HostDirEntry *entry);
int libapi_remove(const char *path);
// The file layer's entry without effect, and the library's own: both 0.
int libapi_file_noop(void);
int libapi_noop(void);
