// Files the program writes as it runs, on Windows handles behind C runtime descriptors.
#include "platform/plat_file_stream.h"
#include "platform/plat_win_text.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>

static DWORD g_error;
// Said instead of the system's words, for a name that is no file a recording can go to.
static const char *g_refusal;
static QuonStreamQuitTest g_quit_test;

static int failed(DWORD error)
{
    g_error = error ? error : ERROR_GEN_FAILURE;
    g_refusal = nullptr;
    return 0;
}

static HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

void Quon_StreamSetQuitTest(QuonStreamQuitTest test)
{
    g_quit_test = test;
}

// What a descriptor is, found once, so that an append is the write alone: a pipe is waited on
// and never cut or sought, and a file's next piece goes where the last one ended.
struct Stream {
    bool known, pipe, seekable;
    DWORD unseekable; // why not, for a rewrite asked of it
    int64_t at;       // where the next piece begins
};

// One for each descriptor the C runtime gives out unless asked for more; any other is looked
// at again at each call.
constexpr int KNOWN_STREAMS = 512;
static Stream g_streams[KNOWN_STREAMS];

static void learn(HANDLE h, Stream *s)
{
    LARGE_INTEGER zero = {}, now = {};
    s->known = true;
    s->pipe = h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_PIPE;
    s->seekable = h != INVALID_HANDLE_VALUE && !s->pipe && SetFilePointerEx(h, zero, &now, FILE_CURRENT);
    s->unseekable = h == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : s->pipe ? ERROR_SEEK_ON_DEVICE : GetLastError();
    s->at = now.QuadPart;
}

// Made here, or a descriptor made elsewhere (a shell's pipe), found out at its first use.
static Stream *stream_of(int fd, Stream *spare)
{
    Stream *s = fd >= 0 && fd < KNOWN_STREAMS ? &g_streams[fd] : spare;
    if (!s->known) learn(handle_of(fd), s);
    return s;
}

// The volume and the file's number of a disk file: false for anything else, which no path names
// twice (a path to a named pipe opens an instance of its own).
static bool disk_file_id(HANDLE h, FILE_ID_INFO *id)
{
    return h && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
           GetFileInformationByHandleEx(h, FileIdInfo, id, sizeof *id);
}

// A device is not opened to be looked at: an open takes a named pipe's instance.
static bool names_stdout(const char *path, const FILE_ID_INFO &out)
{
    std::wstring wide;
    if (!path || !*path || !Plat_WinPath(path, &wide) || Plat_WinIsDevice(wide)) return false;
    HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    FILE_ID_INFO id;
    bool same = disk_file_id(h, &id) && id.VolumeSerialNumber == out.VolumeSerialNumber &&
                memcmp(&id.FileId, &out.FileId, sizeof id.FileId) == 0;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return same;
}

// The path still names the file, which the stream then opens as any other.
int Quon_StreamClaimStandardOutput(const char *const paths[QUON_STREAM_STDOUT_PATHS])
{
    FILE_ID_INFO out;
    if (!disk_file_id(GetStdHandle(STD_OUTPUT_HANDLE), &out)) return 0;
    bool claimed = false;
    for (int i = 0; i < QUON_STREAM_STDOUT_PATHS; i++) claimed = names_stdout(paths[i], out) || claimed;
    if (!claimed) return 0;
    fflush(stdout);
    // The runtime's descriptor and the process's handle alike, for text written either way.
    if (_dup2(2, 1) != 0) return 0;
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    return 1;
}

// Devices a recording may go to: a named pipe, and NUL, which takes it all and keeps nothing.
static bool takes_recordings(const std::wstring &wide)
{
    wchar_t full[16];
    DWORD n = GetFullPathNameW(wide.c_str(), 16, full, nullptr);
    return _wcsnicmp(wide.c_str(), L"\\\\.\\pipe\\", 9) == 0 || (n > 0 && n < 16 && _wcsicmp(full, L"\\\\.\\NUL") == 0);
}

// A folder or a device other than those (CON, COM1) is refused unopened, as the file layer
// refuses it for every other file.
static int refuse(const char *reason)
{
    g_error = 0;
    g_refusal = reason;
    return -1;
}

int Quon_StreamCreate(const char *path)
{
    std::wstring wide;
    if (!Plat_WinPath(path, &wide)) {
        failed(GetLastError());
        return -1;
    }
    DWORD attributes = GetFileAttributesW(wide.c_str());
    bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (folder || (Plat_WinIsDevice(wide) && !takes_recordings(wide))) return refuse("not a regular file");
    // Opened and then cut, as O_TRUNC does, so a file keeps its attributes.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        failed(error);
        // Every instance of a named pipe is taken: a reader may come later.
        return error == ERROR_PIPE_BUSY ? QUON_STREAM_NO_READER : -1;
    }
    // A pipe that takes nothing returns at once, so a full one is waited for where a quit can
    // end the wait; one that cannot be switched waits in the write as before.
    DWORD no_wait = PIPE_NOWAIT;
    if (GetFileType(h) == FILE_TYPE_PIPE) SetNamedPipeHandleState(h, &no_wait, nullptr, nullptr);
    if (GetFileType(h) == FILE_TYPE_DISK && !SetEndOfFile(h)) {
        failed(GetLastError());
        CloseHandle(h);
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        failed(ERROR_TOO_MANY_OPEN_FILES);
        CloseHandle(h);
    } else if (fd < KNOWN_STREAMS) {
        learn(h, &g_streams[fd]);
    }
    return fd;
}

// A full pipe is looked at again each millisecond: 0, or ERROR_OPERATION_ABORTED when the
// quit test says to stop.
static DWORD wait_for_room(void)
{
    if (g_quit_test && g_quit_test()) return ERROR_OPERATION_ABORTED;
    Sleep(1);
    return 0;
}

// 0, or the error of a write that took nothing.
static DWORD write_some(HANDLE h, bool pipe, const void *data, uint64_t n, DWORD *put)
{
    DWORD chunk = n < (1u << 30) ? static_cast<DWORD>(n) : (1u << 30);
    for (;;) {
        *put = 0;
        if (!WriteFile(h, data, chunk, put, nullptr)) return GetLastError();
        if (*put > 0) return 0;
        // Nothing taken: a non-waiting pipe is full, anything else has failed.
        if (!pipe) return ERROR_WRITE_FAULT;
        if (DWORD error = wait_for_room()) return error;
    }
}

static bool seek(HANDLE h, int64_t at)
{
    LARGE_INTEGER to;
    to.QuadPart = at;
    return SetFilePointerEx(h, to, nullptr, FILE_BEGIN);
}

int Quon_StreamAppend(int fd, const void *data, uint64_t n)
{
    Stream spare = {}, *s = stream_of(fd, &spare);
    HANDLE h = handle_of(fd);
    for (uint64_t done = 0; done < n;) {
        DWORD put;
        if (DWORD error = write_some(h, s->pipe, static_cast<const char *>(data) + done, n - done, &put)) {
            // A full disk takes part of a write and refuses the rest, which the failed write
            // may not count: the file is cut where the piece began whatever it took.
            if (s->seekable && seek(h, s->at)) SetEndOfFile(h);
            return failed(error);
        }
        done += put;
    }
    if (s->seekable) s->at += static_cast<int64_t>(n);
    return 1;
}

int Quon_StreamSeekable(int fd)
{
    Stream spare = {};
    return stream_of(fd, &spare)->seekable ? 1 : 0;
}

// Written at the offset, the position kept for the appends that follow.
int Quon_StreamPut(int fd, uint64_t offset, const void *data, uint64_t n)
{
    Stream spare = {}, *s = stream_of(fd, &spare);
    HANDLE h = handle_of(fd);
    if (!s->seekable) return failed(s->unseekable);
    DWORD error = seek(h, static_cast<int64_t>(offset)) ? 0 : GetLastError();
    for (uint64_t done = 0; !error && done < n;) {
        DWORD put;
        error = write_some(h, false, static_cast<const char *>(data) + done, n - done, &put);
        done += put;
    }
    if (!seek(h, s->at) && !error) error = GetLastError();
    return error ? failed(error) : 1;
}

int Quon_StreamClose(int fd)
{
    if (fd >= 0 && fd < KNOWN_STREAMS) g_streams[fd] = {};
    if (_close(fd) == 0) return 1;
    return failed(GetLastError());
}

const char *Quon_StreamError(void)
{
    return g_refusal ? g_refusal : Plat_WinReason(g_error);
}

const char *Quon_StreamNoReaderText(void)
{
    return "is a named pipe whose every instance is busy: the recording waits for a free one";
}
