/*
 * Passes file calls straight through to the host-file operations. It adds no checks, state or
 * translation, so the rules for paths, buffers and descriptors, and the failure values, are those
 * of the host layer.
 */
#include "quon/libapi/libapi_files.h"

int libapi_open(const char *path, int flags)
{
    return quon_open(path, flags);
}

int libapi_close(int fd)
{
    return quon_close(fd);
}

int64_t libapi_lseek(int fd, int64_t offset, int whence)
{
    return quon_lseek(fd, offset, whence);
}

int libapi_read(int fd, void *buffer, int n)
{
    return quon_read(fd, buffer, n);
}

int libapi_write(int fd, const void *data, int n)
{
    return quon_write(fd, data, n);
}

HostDirEntry *libapi_findfirst(const char *folder, HostDirEntry *entry)
{
    return quon_findfirst(folder, entry);
}

HostDirEntry *libapi_findnext(HostDirEntry *entry)
{
    return quon_findnext(entry);
}

int libapi_remove(const char *path)
{
    return quon_remove(path);
}

int libapi_file_noop(void)
{
    return quon_file_noop();
}

// Answers by itself, without entering the file layer as libapi_file_noop does.
int libapi_noop(void)
{
    return 0;
}
