#pragma once
// The SDK's file calls on host files. Every SDK path is mapped to a path inside a folder of
// the program's own ("host" in SDL's preference folder): a memory-card path "bu00:NAME"
// becomes "bu00/NAME" in the card's folder, any other path stays as it is with "/" between
// its components. A mapped path that would leave the folder (an absolute path, a ".."
// component) is refused.
#include <cstdint>

constexpr int HOST_PATH_SIZE = 256;

// SDK open flags.
enum : int {
    HOST_OPEN_READ = 0x0001,
    HOST_OPEN_WRITE = 0x0002,
    HOST_OPEN_APPEND = 0x0100,
    HOST_OPEN_CREATE = 0x0200, // implies write; a new file is readable and writable by its owner only
    HOST_OPEN_TRUNCATE = 0x0400,
    HOST_OPEN_ASYNC = 0x8000, // card paths only: each read and write then reports a card event
};

struct HostDirEntry {
    char name[20];
    uint32_t attribute;
    uint32_t size;
    HostDirEntry *next;
    uint8_t system[8];
};

// The mapper returns below 0 to leave a path to the usual rule.
typedef int (*HostPathMapper)(char *out, const char *path, int size);
void Quon_CardSetPathMapper(HostPathMapper mapper);
// At most size - 1 characters, the last component at most 19; card folders are made as
// they are named.
void MapHostPath(char *out, const char *path, int size);
// The folder every mapped path lies in, ending in "/"; null when the system has none.
const char *Quon_HostRoot(void);
// Makes a folder named by a mapped path (and its parents); 1, or 0 when it cannot.
int Quon_HostMakeFolder(const char *mapped);

// A host descriptor, or -1.
int quon_open(const char *path, int flags);
int quon_close(int fd);
// whence 0 from the start, 1 from the position, 2 from the end.
int64_t quon_lseek(int fd, int64_t offset, int whence);
int quon_read(int fd, void *buffer, int n);
int quon_write(int fd, const void *data, int n);
// The folder's files (no folders, no names beginning with "."), in byte order.
HostDirEntry *quon_findfirst(const char *folder, HostDirEntry *entry);
HostDirEntry *quon_findnext(HostDirEntry *entry);
// 1 when the file was removed, else 0.
int quon_remove(const char *path);
// Entries without effect: 0 and -1.
int quon_file_noop(void);
int quon_file_refuse(void);
