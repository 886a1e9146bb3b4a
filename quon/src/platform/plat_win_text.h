#pragma once
// What the Windows back ends share: UTF-8 paths turned into the UTF-16 the API takes, and
// the system's reasons turned back into UTF-8. Used by the plat_win_* files and their tests.
#include <windows.h>

#include <string>

// The path for a wide API call; a long absolute path gets the prefix that lifts MAX_PATH.
// False, with the last error set, when the path is not valid UTF-8.
bool Plat_WinPath(const char *path, std::wstring *out);
std::string Plat_WinUtf8(const wchar_t *text);
// Whether the path names a device (NUL, CON, COM1, \\.\...) rather than a file.
bool Plat_WinIsDevice(const std::wstring &path);
// The system's text for an error code, without its final full stop and line break; valid
// until this thread's next call.
const char *Plat_WinReason(DWORD error);
