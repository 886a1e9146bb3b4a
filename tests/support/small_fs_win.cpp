// The small file system on Windows: under Wine, which can start a Unix program, the host's
// shell mounts it on the folder's Unix name, as on Linux. Wine gives no handle of such a
// program to wait on, so the shell leaves its status in a file beside the folder.
#include "tests/support/command_line_win.h"
#include "tests/support/create_process_win.h"
#include "tests/support/small_fs.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

static fs::path utf8_path(const std::string &path)
{
    return fs::path(std::u8string(path.begin(), path.end()));
}

static FARPROC wine_export(const char *name)
{
    return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
}

// Wine's name on the host of a path here; "" elsewhere.
static std::string host_name(const std::string &path)
{
    using ToUnix = char *(CDECL *)(const WCHAR *);
    auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void *>(wine_export("wine_get_unix_file_name")));
    char *name = to_unix ? to_unix(utf8_path(path).wstring().c_str()) : nullptr;
    std::string out = name ? name : "";
    if (name) HeapFree(GetProcessHeap(), 0, name);
    return out;
}

// The name here of a path on the host; "" outside Wine.
static std::wstring name_here(const char *host_path)
{
    using ToDos = WCHAR *(CDECL *)(const char *);
    auto to_dos = reinterpret_cast<ToDos>(reinterpret_cast<void *>(wine_export("wine_get_dos_file_name")));
    WCHAR *name = to_dos ? to_dos(host_path) : nullptr;
    std::wstring out = name ? name : L"";
    if (name) HeapFree(GetProcessHeap(), 0, name);
    return out;
}

// Runs a line of the host's shell for the folder at `path` (`host`, its host name) and waits
// for the status it leaves at PATH.status; true when it was 0.
static bool run_on_host(const std::string &line, const std::string &path, const std::string &host)
{
    std::wstring shell = name_here("/bin/sh");
    if (shell.empty()) return false;
    std::string status = path + ".status";
    std::wstring command =
        WinCommandLine("sh", {"-c", "{ " + line + "; } >/dev/null 2>&1; echo $? >\"$0.part\" && mv \"$0.part\" \"$0\"",
                              host + ".status"});
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    fs::remove(utf8_path(status));
    if (!CreateTestProcess(shell.c_str(), command.data(), FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    for (HANDLE h : {pi.hProcess, pi.hThread})
        if (h) CloseHandle(h);
    for (int waited = 0; waited < 60000 && !fs::exists(utf8_path(status)); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int code = -1;
    std::ifstream(utf8_path(status)) >> code;
    fs::remove(utf8_path(status));
    return code == 0;
}

SmallFs::SmallFs(const std::string &where, bool read_only, uint64_t bytes, const std::string &type)
{
    path = where;
    fs::create_directories(utf8_path(path));
    std::string host = host_name(path);
    if (host.empty()) {
        why = "a Windows program has a small file system only under Wine, which lets the host mount one";
        return;
    }
    std::string options = "size=" + std::to_string(bytes) + ",mode=0777,nosuid,nodev" + (read_only ? ",ro" : "");
    if (type != "tmpfs") why = "no loop device could be mounted here";
    mounted = run_on_host(type == "tmpfs" ? "mount -t tmpfs -o " + options + " tmpfs '" + host + "'"
                                          : SmallFsLoopCommand(host, read_only, bytes, type),
                          path, host);
}

SmallFs::~SmallFs()
{
    std::string host = host_name(path);
    if (mounted) run_on_host("umount -l '" + host + "'", path, host);
}

bool SmallFs::fill(uint64_t room) const
{
    HANDLE h = CreateFileW(utf8_path(path + "/filler").wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    static const char block[4096] = {};
    DWORD put = 0;
    while (WriteFile(h, block, sizeof block, &put, nullptr) && put > 0) {}
    bool full = GetLastError() == ERROR_DISK_FULL;
    LARGE_INTEGER size = {}, back = {};
    GetFileSizeEx(h, &size);
    back.QuadPart = size.QuadPart - static_cast<LONGLONG>(room);
    if (room && (back.QuadPart < 0 || !SetFilePointerEx(h, back, nullptr, FILE_BEGIN) || !SetEndOfFile(h)))
        full = false;
    CloseHandle(h);
    return full;
}
