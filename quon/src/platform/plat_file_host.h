#pragma once
// What each system's twin gives the SDK's file calls of plat_file.cpp: the calls on a host
// path or descriptor, nothing of the SDK's own.
#include <cstdint>
#include <string>

enum HostOpenable { HOST_OPENABLE, HOST_MISSING, HOST_FOLDER, HOST_NOT_A_FILE };

// What is at the host path, for an open without create.
HostOpenable Plat_HostFileOpenable(const std::string &host);
// A descriptor for the host path with the SDK's open flags (write set wherever create is),
// shared so that the file may be removed while open; -1.
int Plat_HostFileOpen(const std::string &host, int flags);
int Plat_HostFileClose(int fd);
// whence SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1.
int64_t Plat_HostFileSeek(int fd, int64_t offset, int whence);
// n is not negative; the bytes moved, or -1.
int Plat_HostFileRead(int fd, void *buffer, int n);
int Plat_HostFileWrite(int fd, const void *data, int n);
// True when the file was removed.
bool Plat_HostFileRemove(const std::string &host);
