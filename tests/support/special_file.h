#pragma once
// What stands where a file belongs and must be neither waited on nor replaced: a FIFO, or on
// Windows, which has none, a folder at the file's name; and a device a path can name.
#include <filesystem>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif

inline bool MakeSpecialFile(const std::string &path)
{
#ifdef _WIN32
    return std::filesystem::create_directory(path);
#else
    return mkfifo(path.c_str(), 0600) == 0;
#endif
}

inline bool IsSpecialFile(const std::string &path)
{
#ifdef _WIN32
    return std::filesystem::is_directory(path);
#else
    return std::filesystem::is_fifo(path);
#endif
}

#ifndef _WIN32
// A socket's name in a folder, which opens as no device at all.
inline bool MakeSocketName(const std::string &path)
{
    return mknod(path.c_str(), S_IFSOCK | 0600, 0) == 0;
}
#endif

#ifdef _WIN32
inline const char k_special_device[] = "NUL";
#else
inline const char k_special_device[] = "/dev/zero";
#endif
