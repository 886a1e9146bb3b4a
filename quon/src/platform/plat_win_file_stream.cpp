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
    bool made; // made here for a disk file, whose id follows
    FILE_ID_INFO id;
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

static bool seek(HANDLE h, int64_t at)
{
    LARGE_INTEGER to;
    to.QuadPart = at;
    return SetFilePointerEx(h, to, nullptr, FILE_BEGIN);
}

// Made here, or a descriptor made elsewhere (a shell's pipe), found out at its first use.
static Stream *stream_of(int fd, Stream *spare)
{
    Stream *s = fd >= 0 && fd < KNOWN_STREAMS ? &g_streams[fd] : spare;
    if (!s->known) learn(handle_of(fd), s);
    return s;
}

// The runtime holds descriptors 0 to 2 for the standard handles, given or not, and a handle
// never becomes a standard one by being opened.
void Quon_StreamOpenStandardDescriptors(void) {}

// The volume and the file's number of a disk file: false for anything else, which no path names
// twice (a path to a named pipe opens an instance of its own).
static bool disk_file_id(HANDLE h, FILE_ID_INFO *id)
{
    return h && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
           GetFileInformationByHandleEx(h, FileIdInfo, id, sizeof *id);
}

static bool same_file(const FILE_ID_INFO &a, const FILE_ID_INFO &b)
{
    return a.VolumeSerialNumber == b.VolumeSerialNumber && memcmp(&a.FileId, &b.FileId, sizeof a.FileId) == 0;
}

// What tells a disk file from others: its id, and its size and last write for a handle Wine was
// given by the host (a Linux shell's "> out.wav"), whose id names no volume (serial 0) and so
// matches the file by its number alone.
struct FileMark {
    FILE_ID_INFO id;
    int64_t size, written;
};

static bool file_mark(HANDLE h, FileMark *mark)
{
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!disk_file_id(h, &mark->id) || !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard))
        return false;
    mark->size = standard.EndOfFile.QuadPart;
    mark->written = basic.LastWriteTime.QuadPart;
    return true;
}

static bool same_marked_file(const FileMark &given, const FileMark &named)
{
    if (same_file(given.id, named.id)) return true;
    return given.id.VolumeSerialNumber == 0 &&
           memcmp(&given.id.FileId, &named.id.FileId, sizeof given.id.FileId) == 0 && given.size == named.size &&
           given.written == named.written;
}

// The disk file a path names, looked at without taking it. A device is not opened to be looked
// at: an open takes a named pipe's instance.
static bool path_mark(const char *path, FileMark *mark)
{
    std::wstring wide;
    if (!path || !*path || !Plat_WinPath(path, &wide) || Plat_WinIsDevice(wide)) return false;
    HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    bool found = file_mark(h, mark);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return found;
}

// The standard output and error as they were given (by descriptor, 1 and 2), where a path named
// their file, and those paths with the descriptor each named.
static HANDLE g_kept[3];
static struct {
    char path[4096];
    int fd;
} g_claimed[QUON_STREAM_STDOUT_PATHS];

static const DWORD k_std_handles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// Which of the standard output and error are the file of a path, each path's noted (1 first).
static void find_claims(const char *const paths[QUON_STREAM_STDOUT_PATHS], bool taken[3])
{
    FileMark out[3], named;
    bool file[3] = {};
    for (int fd = 1; fd <= 2; fd++) file[fd] = file_mark(GetStdHandle(k_std_handles[fd]), &out[fd]);
    for (int i = 0; i < QUON_STREAM_STDOUT_PATHS; i++) {
        if (!path_mark(paths[i], &named)) continue;
        for (int fd = 2; fd >= 1; fd--)
            if (file[fd] && same_marked_file(out[fd], named)) {
                taken[fd] = true;
                g_claimed[i].fd = fd;
                snprintf(g_claimed[i].path, sizeof g_claimed[i].path, "%s", paths[i]);
            }
    }
}

static bool duplicate(HANDLE h, HANDLE *copy)
{
    return DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
}

static int unclaim(void)
{
    for (HANDLE &h : g_kept)
        if (h) CloseHandle(h);
    memset(g_kept, 0, sizeof g_kept);
    memset(g_claimed, 0, sizeof g_claimed);
    return 0;
}

// The runtime's descriptor and the process's handle alike, for text written either way.
static void text_to(int fd, int to, HANDLE h)
{
    _dup2(to, fd);
    SetStdHandle(k_std_handles[fd], h);
}

int Quon_StreamClaimStandardOutput(const char *const paths[QUON_STREAM_STDOUT_PATHS])
{
    static bool asked;
    if (asked) return 0;
    asked = true;
    bool taken[3] = {};
    find_claims(paths, taken);
    if (!taken[1] && !taken[2]) return 0;
    fflush(stdout);
    fflush(stderr);
    // Kept as the stream's own, which the path opened again would not be: the shell's handle
    // need not share its writing.
    for (int fd = 1; fd <= 2; fd++)
        if (taken[fd] && !duplicate(GetStdHandle(k_std_handles[fd]), &g_kept[fd])) return unclaim();
    if (taken[1] && taken[2]) {
        int null = _open("NUL", _O_WRONLY | _O_BINARY);
        if (null < 0) return unclaim();
        text_to(1, null, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
        text_to(2, null, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
        _close(null);
    } else {
        int fd = taken[1] ? 1 : 2;
        text_to(fd, 3 - fd, GetStdHandle(k_std_handles[3 - fd]));
    }
    return 1;
}

// The handle as it was given for a path that named it, as the path would be opened: cut.
static HANDLE claimed_handle(const char *path)
{
    for (const auto &claim : g_claimed) {
        HANDLE h;
        if (!claim.path[0] || strcmp(claim.path, path) != 0) continue;
        if (!duplicate(g_kept[claim.fd], &h)) return INVALID_HANDLE_VALUE;
        return h;
    }
    return nullptr;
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

// The path's handle, or nullptr with the result to give: -1 or QUON_STREAM_NO_READER.
static HANDLE open_path(const char *path, int *result)
{
    std::wstring wide;
    *result = -1;
    if (!Plat_WinPath(path, &wide)) {
        failed(GetLastError());
        return nullptr;
    }
    DWORD attributes = GetFileAttributesW(wide.c_str());
    bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (folder || (Plat_WinIsDevice(wide) && !takes_recordings(wide))) {
        refuse("not a regular file");
        return nullptr;
    }
    // Opened and then cut, as O_TRUNC does, so a file keeps its attributes.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    DWORD error = GetLastError();
    failed(error);
    // Every instance of a named pipe is taken: a reader may come later.
    if (error == ERROR_PIPE_BUSY) *result = QUON_STREAM_NO_READER;
    return nullptr;
}

static int g_sharer = -1;

// The descriptor of a stream made here that writes the same disk file, or -1.
static int open_stream_of(HANDLE h)
{
    FILE_ID_INFO id;
    if (!disk_file_id(h, &id)) return -1;
    for (int fd = 0; fd < KNOWN_STREAMS; fd++)
        if (g_streams[fd].made && same_file(g_streams[fd].id, id)) return fd;
    return -1;
}

int Quon_StreamCreate(const char *path)
{
    int result = -1;
    HANDLE h = claimed_handle(path);
    if (h == INVALID_HANDLE_VALUE) {
        failed(GetLastError());
        return -1;
    }
    if (!h && !(h = open_path(path, &result))) return result;
    // Looked at before the cut, which would empty the other stream's file.
    if ((g_sharer = open_stream_of(h)) >= 0) {
        CloseHandle(h);
        refuse("the file of another stream");
        return QUON_STREAM_SHARED;
    }
    // A pipe that takes nothing returns at once, so a full one is waited for where a quit can
    // end the wait; one that cannot be switched waits in the write as before.
    DWORD no_wait = PIPE_NOWAIT;
    if (GetFileType(h) == FILE_TYPE_PIPE) SetNamedPipeHandleState(h, &no_wait, nullptr, nullptr);
    // A handle kept from the standard output shares the shell's position, which may not be 0.
    // An empty file is left as it is: Wine cannot cut a file through a handle from the host.
    LARGE_INTEGER size;
    bool empty = GetFileSizeEx(h, &size) && size.QuadPart == 0;
    if (GetFileType(h) == FILE_TYPE_DISK && !(seek(h, 0) && (empty || SetEndOfFile(h)))) {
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
        g_streams[fd].made = disk_file_id(h, &g_streams[fd].id);
    }
    return fd;
}

int Quon_StreamSharer(void)
{
    return g_sharer;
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
