#include "platform/plat_env.h"

#include <windows.h>

#include <map>
#include <string>

static std::wstring widen(const char *text)
{
    int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

static std::string narrow(const std::wstring &wide)
{
    if (wide.empty()) return std::string();
    int size = static_cast<int>(wide.size());
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

// cmd keeps the blank before "&&" in `set NAME=value && ...`, and no Windows file name ends in
// one: the blanks around a value are no part of it.
static std::wstring without_blanks(const std::wstring &value)
{
    size_t first = value.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return std::wstring();
    return value.substr(first, value.find_last_not_of(L" \t") - first + 1);
}

// The C runtime's getenv gives the ANSI code page, which cannot hold every path: the value is
// read in UTF-16 and kept in UTF-8, one copy per name, replaced only when it has changed.
const char *Plat_EnvGet(const char *name)
{
    static std::map<std::string, std::string> kept;
    std::wstring wide_name = widen(name);
    if (wide_name.empty()) return nullptr;
    std::wstring value;
    // The size asked for counts the terminator, so an empty value needs 1 and an unset one 0.
    for (DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0); needed;) {
        value.assign(needed, L'\0');
        SetLastError(0);
        DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
        if (got == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
        if (got < needed) {
            value.resize(got);
            std::string &text = kept[name];
            std::string utf8 = narrow(without_blanks(value));
            if (text != utf8) text = utf8;
            return text.c_str();
        }
        needed = got;
    }
    return nullptr;
}
