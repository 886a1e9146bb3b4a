// UTF-8 and UTF-16 at the Windows API, and the system's words for its errors.
#include "platform/plat_win_text.h"

#include <cstdio>

bool Plat_WinPath(const char *path, std::wstring *out)
{
    out->clear();
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (n <= 0) return false;
    out->resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, out->data(), n);
    out->pop_back();
    // A folder's path has 12 characters fewer than a file's before it needs the long form.
    if (out->size() < MAX_PATH - 12 || out->compare(0, 4, L"\\\\?\\") == 0) return true;
    // The prefix turns off the API's own clean-up of the path, so it is done first.
    DWORD size = GetFullPathNameW(out->c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    DWORD got = size ? GetFullPathNameW(out->c_str(), size, full.data(), nullptr) : 0;
    if (got == 0 || got >= size) return true;
    full.resize(got);
    if (full.size() > 2 && full[1] == L':' && full[2] == L'\\')
        *out = L"\\\\?\\" + full;
    else if (full.compare(0, 2, L"\\\\") == 0 && full.compare(0, 4, L"\\\\.\\") != 0)
        *out = L"\\\\?\\UNC\\" + full.substr(2);
    return true;
}

std::string Plat_WinUtf8(const wchar_t *text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();
    return out;
}

bool Plat_WinIsDevice(const std::wstring &path)
{
    if (path.compare(0, 4, L"\\\\.\\") == 0) return true;
    // The API maps a reserved name in any folder (C:\x\NUL) to the device.
    wchar_t full[16];
    DWORD n = GetFullPathNameW(path.c_str(), 16, full, nullptr);
    return n > 4 && n < 16 && wcsncmp(full, L"\\\\.\\", 4) == 0;
}

const char *Plat_WinReason(DWORD error)
{
    static thread_local char text[256];
    wchar_t *wide = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t *>(&wide), 0, nullptr);
    while (n > 0 && (wide[n - 1] == L'\n' || wide[n - 1] == L'\r' || wide[n - 1] == L'.' || wide[n - 1] == L' '))
        wide[--n] = 0;
    std::string utf8 = n > 0 ? Plat_WinUtf8(wide) : std::string();
    if (wide) LocalFree(wide);
    if (utf8.empty())
        snprintf(text, sizeof text, "Windows error %lu", static_cast<unsigned long>(error));
    else
        snprintf(text, sizeof text, "%s", utf8.c_str());
    return text;
}
