#pragma once
// The few POSIX calls the tests make, on Windows: given to every test source there, so that
// the tests keep one text for both platforms.
#ifndef _CRT_RAND_S
#define _CRT_RAND_S // rand_s
#endif
#include <direct.h>
#include <stdlib.h>
#include <string.h>

// Under Wine "/tmp/..." is the host's own /tmp, on the drive the tests run from.
inline char *mkdtemp(char *name)
{
    size_t n = strlen(name);
    if (n < 6 || strcmp(name + n - 6, "XXXXXX") != 0) return nullptr;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    _mkdir("/tmp");
    for (int tries = 0; tries < 100; tries++) {
        for (size_t i = n - 6; i < n; i++) {
            unsigned int r = 0;
            rand_s(&r);
            name[i] = digits[r % 36];
        }
        if (_mkdir(name) == 0) return name;
    }
    return nullptr;
}

// Windows keeps no empty variables: an empty value removes the name.
inline int setenv(const char *name, const char *value, int overwrite)
{
    if (!overwrite && getenv(name)) return 0;
    return _putenv_s(name, value);
}

inline int unsetenv(const char *name)
{
    return _putenv_s(name, "");
}
