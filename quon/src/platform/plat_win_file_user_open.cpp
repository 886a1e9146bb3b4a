// Host files named by the user, on Windows: opened only when they are files on a disk, and
// what is at a name that a replace must leave alone.
#include "platform/plat_file_user.h"
#include "platform/plat_win_file_user_internal.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

static thread_local struct {
    char reason[128];
    int kind;
} g_refusal;

// A path through a file names nothing there too, in either of the system's words for it.
static bool is_absence(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY;
}

static int refuse_as(HANDLE h, int kind, const char *reason)
{
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    g_refusal.kind = kind;
    snprintf(g_refusal.reason, sizeof g_refusal.reason, "%s", reason);
    return -1;
}

static int refuse(HANDLE h, DWORD error)
{
    int kind = is_absence(error)                  ? QUON_REFUSED_ABSENT
               : error == ERROR_SHARING_VIOLATION ? QUON_REFUSED_HELD
                                                  : QUON_REFUSED_OTHER;
    return refuse_as(h, kind, Plat_WinReason(error));
}

static int refuse_not_regular(HANDLE h)
{
    return refuse_as(h, QUON_REFUSED_NOT_REGULAR, "not a regular file");
}

// A file on a disk, not a folder: a device is never opened, so none is waited on.
static bool regular(HANDLE h, BY_HANDLE_FILE_INFORMATION *info)
{
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, info) &&
           !(info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

int Quon_UserFileOpen(const char *path, uint64_t *size)
{
    *size = 0;
    std::wstring wide;
    if (!Plat_WinPath(path, &wide)) return refuse(INVALID_HANDLE_VALUE, GetLastError());
    if (Plat_WinIsDevice(wide)) return refuse_not_regular(INVALID_HANDLE_VALUE);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Backup semantics let a folder open, to be refused with the same words as a device.
    HANDLE h =
        CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return refuse(h, GetLastError());
    BY_HANDLE_FILE_INFORMATION info;
    if (!regular(h, &info)) return refuse_not_regular(h);
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) return refuse(h, ERROR_TOO_MANY_OPEN_FILES);
    *size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return fd;
}

static thread_local struct {
    char reason[128];
    bool failed;
} g_read_failure;

uint64_t Quon_UserFileRead(int fd, void *buffer, uint64_t n)
{
    uint64_t done = 0;
    g_read_failure.failed = false;
    while (done < n) {
        uint64_t chunk = n - done < (1u << 30) ? n - done : (1u << 30);
        int got = _read(fd, static_cast<char *>(buffer) + done, static_cast<unsigned>(chunk));
        // The C library keeps the system's own error beside errno.
        if (got < 0) {
            g_read_failure.failed = true;
            snprintf(g_read_failure.reason, sizeof g_read_failure.reason, "%s", Plat_WinReason(_doserrno));
        }
        if (got <= 0) break;
        done += static_cast<uint64_t>(got);
    }
    return done;
}

const char *Quon_UserFileReadFailure(void)
{
    return g_read_failure.failed ? g_read_failure.reason : nullptr;
}

void Quon_UserFileClose(int fd)
{
    if (fd >= 0) _close(fd);
}

FILE *Quon_UserFileStream(const char *path)
{
    uint64_t size;
    int fd = Quon_UserFileOpen(path, &size);
    if (fd < 0) return nullptr;
    // Binary, as on Linux: no line ends are changed.
    FILE *f = _fdopen(fd, "rb");
    if (!f) {
        _close(fd);
        refuse(INVALID_HANDLE_VALUE, ERROR_NOT_ENOUGH_MEMORY);
    }
    return f;
}

const char *Quon_UserFileRefusal(int *kind)
{
    if (kind) *kind = g_refusal.kind;
    return g_refusal.reason;
}

NameKind Plat_UserNameKind(const std::wstring &wide, DWORD *attributes, DWORD *error)
{
    *attributes = 0;
    *error = 0;
    if (Plat_WinIsDevice(wide)) return DEVICE;
    DWORD a = g_win_file_calls->attributes(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        *error = GetLastError();
        return is_absence(*error) ? ABSENT : UNKNOWN;
    }
    *attributes = a;
    return a & FILE_ATTRIBUTE_DIRECTORY ? FOLDER : FILE_AT;
}

bool Plat_UserSystemPath(const std::wstring &wide, std::wstring *final)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    final->assign(32768, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final->data(), 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    final->resize(n < 32768 ? n : 0);
    return n > 0 && n < 32768;
}

// ERROR_DIRECTORY_NOT_SUPPORTED, which mingw's headers lack: "An operation is not supported on
// a directory".
constexpr DWORD ERROR_ON_FOLDER = 336;

// A folder or device at the name, or a file the user made read-only, is never replaced.
const char *Plat_UserRefusalOf(NameKind kind, DWORD attributes, DWORD error)
{
    switch (kind) {
    case ABSENT: return nullptr;
    case FILE_AT: return attributes & FILE_ATTRIBUTE_READONLY ? Plat_UserFailed(ERROR_ACCESS_DENIED) : nullptr;
    case FOLDER: return Plat_UserFailed(ERROR_ON_FOLDER);
    case DEVICE: return "not a regular file";
    case UNKNOWN: return Plat_UserFailed(error);
    }
    return nullptr;
}

const char *Quon_UserFolderMake(const char *path)
{
    std::wstring wide;
    if (!Plat_WinPath(path, &wide)) return Plat_WinReason(GetLastError());
    if (CreateDirectoryW(wide.c_str(), nullptr)) return nullptr;
    DWORD error = GetLastError();
    // A folder already, perhaps made meanwhile by someone else.
    DWORD a = GetFileAttributesW(wide.c_str());
    if (error == ERROR_ALREADY_EXISTS && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    return Plat_WinReason(error);
}

const char *Quon_UserFolderRefusal(const char *path)
{
    std::string every = path;
    every += every.empty() || strchr("/\\:", every.back()) ? "*" : "\\*";
    std::wstring pattern;
    if (!Plat_WinPath(every.c_str(), &pattern)) return Plat_WinReason(GetLastError());
    std::wstring named;
    if (Plat_WinPath(path, &named) && Plat_WinIsDevice(named)) return "not a regular file";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        return nullptr;
    }
    // Said of a folder that is there with nothing in it.
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? nullptr : Plat_WinReason(error);
}
