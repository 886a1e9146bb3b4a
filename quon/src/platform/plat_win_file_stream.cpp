// Files the program writes as it runs, on Windows handles behind C runtime descriptors.
#include "platform/plat_file_stream.h"
#include "platform/plat_win_text.h"

#include <fcntl.h>
#include <io.h>

static DWORD g_error;
static QuonStreamQuitTest g_quit_test;

static int failed(DWORD error)
{
    g_error = error ? error : ERROR_GEN_FAILURE;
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

int Quon_StreamCreate(const char *path)
{
    std::wstring wide;
    if (!Plat_WinPath(path, &wide)) {
        failed(GetLastError());
        return -1;
    }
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
    }
    return fd;
}

// False with the last error set for a pipe, whose position means nothing.
static bool position(HANDLE h, int64_t *at)
{
    LARGE_INTEGER zero = {}, now;
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_PIPE) {
        SetLastError(h == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : ERROR_SEEK_ON_DEVICE);
        return false;
    }
    if (!SetFilePointerEx(h, zero, &now, FILE_CURRENT)) return false;
    *at = now.QuadPart;
    return true;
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
static DWORD write_some(HANDLE h, const void *data, uint64_t n, DWORD *put)
{
    DWORD chunk = n < (1u << 30) ? static_cast<DWORD>(n) : (1u << 30);
    for (;;) {
        *put = 0;
        if (!WriteFile(h, data, chunk, put, nullptr)) return GetLastError();
        if (*put > 0) return 0;
        // Nothing taken: a non-waiting pipe is full, anything else has failed.
        if (GetFileType(h) != FILE_TYPE_PIPE) return ERROR_WRITE_FAULT;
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
    HANDLE h = handle_of(fd);
    int64_t start;
    bool cuttable = position(h, &start);
    for (uint64_t done = 0; done < n;) {
        DWORD put;
        if (DWORD error = write_some(h, static_cast<const char *>(data) + done, n - done, &put)) {
            // A full disk takes part of a write and refuses the rest.
            if (cuttable && done > 0 && seek(h, start)) SetEndOfFile(h);
            return failed(error);
        }
        done += put;
    }
    return 1;
}

int Quon_StreamSeekable(int fd)
{
    int64_t at;
    return position(handle_of(fd), &at) ? 1 : 0;
}

// Written at the offset, the position kept for the appends that follow.
int Quon_StreamPut(int fd, uint64_t offset, const void *data, uint64_t n)
{
    HANDLE h = handle_of(fd);
    int64_t was;
    if (!position(h, &was)) return failed(GetLastError());
    DWORD error = seek(h, static_cast<int64_t>(offset)) ? 0 : GetLastError();
    for (uint64_t done = 0; !error && done < n;) {
        DWORD put;
        error = write_some(h, static_cast<const char *>(data) + done, n - done, &put);
        done += put;
    }
    if (!seek(h, was) && !error) error = GetLastError();
    return error ? failed(error) : 1;
}

int Quon_StreamClose(int fd)
{
    if (_close(fd) == 0) return 1;
    return failed(GetLastError());
}

const char *Quon_StreamError(void)
{
    return Plat_WinReason(g_error);
}

const char *Quon_StreamNoReaderText(void)
{
    return "is a named pipe whose every instance is busy: the recording waits for a free one";
}
