// Host files named by the user, on Windows: opened only when they are files on a disk, and
// replaced through a temporary file of their own.
#include "platform/plat_file_temp_name.h"
#include "platform/plat_file_user.h"
#include "platform/plat_win_text.h"

#include <fcntl.h>
#include <io.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

uint64_t Quon_UserFileRead(int fd, void *buffer, uint64_t n)
{
    uint64_t done = 0;
    while (done < n) {
        uint64_t chunk = n - done < (1u << 30) ? n - done : (1u << 30);
        int got = _read(fd, static_cast<char *>(buffer) + done, static_cast<unsigned>(chunk));
        if (got <= 0) break;
        done += static_cast<uint64_t>(got);
    }
    return done;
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

// What is at a name, found without opening it.
enum Kind { ABSENT, FILE_AT, FOLDER, DEVICE, UNKNOWN };

static Kind kind_of(const std::wstring &wide, DWORD *attributes, DWORD *error)
{
    *attributes = 0;
    *error = 0;
    if (Plat_WinIsDevice(wide)) return DEVICE;
    DWORD a = GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        *error = GetLastError();
        return is_absence(*error) ? ABSENT : UNKNOWN;
    }
    *attributes = a;
    return a & FILE_ATTRIBUTE_DIRECTORY ? FOLDER : FILE_AT;
}

// The path the system itself gives the file or folder, links resolved; false when it cannot
// be opened.
static bool system_path(const std::wstring &wide, std::wstring *final)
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

// The file a link at the name ends at, as a path; the name itself when it is no link or
// the link leads nowhere.
static std::string final_path(const char *path, const std::wstring &wide)
{
    DWORD a = GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    std::wstring final;
    return system_path(wide, &final) ? Plat_WinUtf8(final.c_str()) : std::string(path);
}

static size_t base_start(const std::string &path)
{
    size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? 0 : slash + 1;
}

// Removed only when no one holds it open: a live writer holds its own from its creation to
// its rename, whether or not it shares the file's deletion meanwhile.
static void remove_if_abandoned(const std::wstring &wide)
{
    HANDLE h = CreateFileW(wide.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    FILE_DISPOSITION_INFO remove = {TRUE};
    if (GetFileInformationByHandle(h, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        SetFileInformationByHandle(h, FileDispositionInfo, &remove, sizeof remove);
    CloseHandle(h);
}

// What writers killed before their rename left in the folder, whichever file each was for.
static void sweep(const std::string &folder)
{
    std::wstring pattern;
    if (!Plat_WinPath((folder + "*").c_str(), &pattern)) return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = Plat_WinUtf8(found.cFileName);
        std::wstring wide;
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            Plat_IsTempName(name.c_str(), true) && Plat_WinPath((folder + name).c_str(), &wide))
            remove_if_abandoned(wide);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Once a run for each folder, so that a write's cost does not grow with the folder. A folder
// is known by the path the system gives it, in upper case, so that two spellings of one count
// once; a spelling met before needs no look.
static void sweep_once(const std::string &folder)
{
    if (!Plat_FolderFirstSeen("as named: " + folder)) return;
    std::wstring wide, final;
    if (!Plat_WinPath(folder.empty() ? "." : folder.c_str(), &wide)) return;
    if (!system_path(wide, &final)) final = wide;
    CharUpperBuffW(final.data(), static_cast<DWORD>(final.size()));
    if (Plat_FolderFirstSeen(Plat_WinUtf8(final.c_str()))) sweep(folder);
}

// A new file beside the target, ".skvtmp-" with the hash of the target's name and a random
// part, held without sharing its deletion from its creation on. INVALID_HANDLE_VALUE with the
// last error set.
static HANDLE create_temporary(const std::string &target, std::string *name)
{
    size_t at = base_start(target);
    std::string folder = target.substr(0, at), base = target.substr(at);
    std::string prefix = Plat_TempPrefix(base);
    sweep_once(folder);
    std::random_device random;
    for (int attempt = 0; attempt < 100; attempt++) {
        *name = folder + Plat_TempName(prefix, random());
        std::wstring wide;
        if (!Plat_WinPath(name->c_str(), &wide)) return INVALID_HANDLE_VALUE;
        HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// 0, or the error of the failed write.
static DWORD write_all(HANDLE h, const void *data, uint64_t size)
{
    uint64_t done = 0;
    while (done < size) {
        DWORD chunk = size - done < (1u << 30) ? static_cast<DWORD>(size - done) : (1u << 30), put = 0;
        if (!WriteFile(h, static_cast<const char *>(data) + done, chunk, &put, nullptr)) return GetLastError();
        if (put == 0) return ERROR_WRITE_FAULT;
        done += put;
    }
    return 0;
}

// The attributes a user gives a file and expects it to keep.
constexpr DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The data, the old file's attributes, and on the disk before the rename when `sync`, so
// that a power cut cannot leave the new name on an empty file. 0 or the error.
static DWORD fill(HANDLE h, const void *data, uint64_t size, DWORD attributes, bool sync)
{
    DWORD error = write_all(h, data, size);
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = attributes & KEPT_ATTRIBUTES ? attributes & KEPT_ATTRIBUTES : FILE_ATTRIBUTE_NORMAL;
    if (!error && attributes && !SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic))
        error = GetLastError();
    if (!error && sync && !FlushFileBuffers(h)) error = GetLastError();
    return error;
}

static bool busy(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// FileRenameInfoEx and its flags (Windows 10 1607 on), which mingw's headers give only for
// later versions: with POSIX semantics the rename takes the place of a file another program
// holds open while sharing its deletion, as a rename does on Linux.
constexpr FILE_INFO_BY_HANDLE_CLASS RENAME_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD RENAME_REPLACE_IF_EXISTS = 0x1, RENAME_POSIX_SEMANTICS = 0x2;

// FILE_RENAME_INFO as both classes read it: the flags (or, for the older class, the
// replace-if-exists byte) in one word.
struct RenameRecord {
    DWORD flags;
    HANDLE root;
    DWORD name_length;
    WCHAR name[1];
};

static DWORD rename_as(HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, DWORD flags, const std::wstring &to)
{
    // The record ends in the name, its terminator in the room the zeroed buffer leaves.
    std::vector<char> buffer(sizeof(RenameRecord) + to.size() * sizeof(wchar_t));
    RenameRecord *record = reinterpret_cast<RenameRecord *>(buffer.data());
    record->flags = flags;
    record->name_length = static_cast<DWORD>(to.size() * sizeof(wchar_t));
    memcpy(record->name, to.c_str(), record->name_length);
    if (SetFileInformationByHandle(h, kind, record, static_cast<DWORD>(buffer.size()))) return 0;
    return GetLastError();
}

// Renamed through its own handle, so that it stays held until it has the file's name: with
// POSIX semantics where the system and file system have them, else the older way.
static DWORD rename_held(HANDLE h, const std::wstring &to)
{
    DWORD error = rename_as(h, RENAME_INFO_EX, RENAME_REPLACE_IF_EXISTS | RENAME_POSIX_SEMANTICS, to);
    if (!error || busy(error)) return error;
    return rename_as(h, FileRenameInfo, TRUE, to);
}

// The temporary file's handles: its own, and, once a move by its name is needed, a second
// that shares the move and holds the file meanwhile, so that no sweep takes it.
struct Held {
    HANDLE own;
    HANDLE keep;
};

static void let_go(Held *held)
{
    if (held->own != INVALID_HANDLE_VALUE) CloseHandle(held->own);
    if (held->keep != INVALID_HANDLE_VALUE) CloseHandle(held->keep);
    held->own = held->keep = INVALID_HANDLE_VALUE;
}

// Its own handle, which shares no move, given up for the second, which is had first so that
// the file is never unheld. 0 or the error.
static DWORD hold_for_move(Held *held, const std::wstring &from)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (held->keep == INVALID_HANDLE_VALUE)
        held->keep =
            CreateFileW(from.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held->keep == INVALID_HANDLE_VALUE) return GetLastError();
    if (held->own != INVALID_HANDLE_VALUE) CloseHandle(held->own);
    held->own = INVALID_HANDLE_VALUE;
    return 0;
}

static bool name_taken(DWORD error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

// One try at the move: through the handle, or, once the file system has said it cannot
// rename that way, by its name. `replace` takes the place of a file at the new name; else
// the move fails at anything there, a link included. 0 or the error.
static DWORD try_move(Held *held, const std::wstring &from, const std::wstring &to, bool replace)
{
    if (held->own != INVALID_HANDLE_VALUE) {
        DWORD error = replace ? rename_held(held->own, to) : rename_as(held->own, FileRenameInfo, FALSE, to);
        // What is at the new name stopped it, which no other way gets past.
        if (!error || (replace ? busy(error) : name_taken(error))) return error;
        if ((error = hold_for_move(held, from))) return error;
    }
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(from.c_str(), to.c_str(), flags) ? 0 : GetLastError();
}

// Another program, a virus scanner or a second copy may hold the file for a moment: tried
// for about 200 ms, at uneven steps so that two writers that meet do not meet at every try.
static DWORD move_into_place(Held *held, const std::wstring &from, const std::wstring &to)
{
    constexpr int tries = 10, shortest_ms = 10, spread_ms = 21;
    static_assert((tries - 1) * (shortest_ms + spread_ms - 1) <= QUON_REPLACE_HELD_WAIT_MS);
    DWORD error = try_move(held, from, to, true);
    for (int attempt = 1; attempt < tries && busy(error); attempt++) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        Sleep(shortest_ms + now.LowPart % spread_ms);
        error = try_move(held, from, to, true);
    }
    return error;
}

// Data written but not put in place, moved out of its temporary file's name, which a later
// run's sweep would take, to the first free name of NAME.new, NAME.new.1 ...; it stays in
// the temporary file where none can be had.
static void keep_aside(Held *held, const std::wstring &from, const std::string &temporary, const std::string &target,
                       QuonKept *kept)
{
    kept->path = temporary;
    kept->temporary = 1;
    for (int n = 0; n < QUON_KEPT_NAMES; n++) {
        std::string candidate = Quon_KeptName(target + ".new", n);
        std::wstring wide;
        if (!Plat_WinPath(candidate.c_str(), &wide)) return;
        DWORD error = try_move(held, from, wide, false);
        if (name_taken(error)) continue;
        if (!error) {
            kept->path = candidate;
            kept->temporary = 0;
        }
        return;
    }
}

static DWORD move_to(HANDLE h, uint64_t at)
{
    LARGE_INTEGER offset;
    offset.QuadPart = static_cast<LONGLONG>(at);
    return SetFilePointerEx(h, offset, nullptr, FILE_BEGIN) ? 0 : GetLastError();
}

// Zeros from one offset to another. 0 or the error.
static DWORD write_zeros(HANDLE h, uint64_t from, uint64_t to)
{
    static const char zeros[65536] = {};
    DWORD error = move_to(h, from);
    for (uint64_t at = from; !error && at < to;) {
        uint64_t chunk = to - at < sizeof zeros ? to - at : sizeof zeros;
        error = write_all(h, zeros, chunk);
        at += chunk;
    }
    return error;
}

// The holes below `end` of a file Windows marks sparse filled with zeros, which they read as
// already, so that writing over them later needs no room the disk may not have: every gap
// between the ranges the file system has allocated. 0 or the error.
static DWORD fill_holes(HANDLE h, uint64_t end)
{
    for (uint64_t at = 0; at < end;) {
        FILE_ALLOCATED_RANGE_BUFFER ask = {}, ranges[64];
        ask.FileOffset.QuadPart = static_cast<LONGLONG>(at);
        ask.Length.QuadPart = static_cast<LONGLONG>(end - at);
        DWORD got = 0, error = 0;
        if (!DeviceIoControl(h, FSCTL_QUERY_ALLOCATED_RANGES, &ask, sizeof ask, ranges, sizeof ranges, &got, nullptr))
            error = GetLastError();
        DWORD n = got / sizeof ranges[0];
        if (error && (error != ERROR_MORE_DATA || n == 0)) return error;
        for (DWORD i = 0; i < n && at < end; i++) {
            uint64_t data = static_cast<uint64_t>(ranges[i].FileOffset.QuadPart);
            if (data > at && (error = write_zeros(h, at, data < end ? data : end))) return error;
            at = data + static_cast<uint64_t>(ranges[i].Length.QuadPart);
        }
        // All the ranges told: the rest is a hole.
        if (!error && at < end && (error = write_zeros(h, at, end))) return error;
        if (!error) at = end;
    }
    return 0;
}

// Room for `size` bytes, had before the old contents are touched: zeros in the holes of a
// sparse file and from the old end to the new, which every file system must give blocks for
// (a length set alone may be a sparse one's). On failure the file reads as it was. 0 or the
// error.
static DWORD secure_room(HANDLE h, bool sparse, uint64_t old_size, uint64_t size)
{
    DWORD error = sparse ? fill_holes(h, size < old_size ? size : old_size) : 0;
    if (!error && size > old_size) {
        error = write_zeros(h, old_size, size);
        if (error && !move_to(h, old_size)) SetEndOfFile(h);
    }
    if (!error) error = move_to(h, 0);
    return error;
}

// Written over where it lies, for a folder in which no file may be made or a file another
// program holds open sharing its writes where no rename can take its place, once the room
// for the new contents is had; a kill in the write can still leave it part new, part old.
// The others' reads and writes are shared, as theirs must be for this to open at all: a
// holder that shares no writes makes it fail as held. A sparse file is read too, for the
// ranges it has.
static DWORD write_in_place(const std::wstring &target, DWORD attributes, const void *data, uint64_t size, bool sync)
{
    bool sparse = attributes & FILE_ATTRIBUTE_SPARSE_FILE;
    HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE | (sparse ? GENERIC_READ : 0),
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    LARGE_INTEGER length;
    DWORD error = GetFileSizeEx(h, &length) ? 0 : GetLastError();
    uint64_t old_size = error ? 0 : static_cast<uint64_t>(length.QuadPart);
    if (!error) error = secure_room(h, sparse, old_size, size);
    if (!error) error = write_all(h, data, size);
    // Cut only once the new contents are all there, and only a longer file: under Wine a cut
    // to the length a file has asks for room a full disk does not have.
    if (!error && size < old_size && !SetEndOfFile(h)) error = GetLastError();
    if (!error && sync && !FlushFileBuffers(h)) error = GetLastError();
    if (!CloseHandle(h) && !error) error = GetLastError();
    return error;
}

static thread_local int g_failure;

// The reason a replace gives, its kind kept for Quon_UserFileReplaceFailure.
static const char *failed(DWORD error)
{
    g_failure = error == ERROR_ACCESS_DENIED       ? QUON_REPLACE_DENIED
                : error == ERROR_WRITE_PROTECT     ? QUON_REPLACE_READ_ONLY_MEDIUM
                : error == ERROR_SHARING_VIOLATION ? QUON_REPLACE_HELD
                                                   : QUON_REPLACE_OTHER;
    return Plat_WinReason(error);
}

// ERROR_DIRECTORY_NOT_SUPPORTED, which mingw's headers lack: "An operation is not supported on
// a directory".
constexpr DWORD ERROR_ON_FOLDER = 336;

// A folder or device at the name, or a file the user made read-only, is never replaced.
static const char *refusal_of(Kind kind, DWORD attributes, DWORD error)
{
    switch (kind) {
    case ABSENT: return nullptr;
    case FILE_AT: return attributes & FILE_ATTRIBUTE_READONLY ? failed(ERROR_ACCESS_DENIED) : nullptr;
    case FOLDER: return failed(ERROR_ON_FOLDER);
    case DEVICE: return "not a regular file";
    case UNKNOWN: return failed(error);
    }
    return nullptr;
}

// The temporary file, written, put in place. A file another program holds is taken by what
// it shares: a rename takes its place where it shares its deletion and the system renames
// with POSIX semantics; else it is written where it lies where it shares its writes, and is
// held (tried again later) where it does not. 0 or the error.
static DWORD put_in_place(Held *held, const std::wstring &from, const std::wstring &to, Kind kind, DWORD attributes,
                          const void *data, uint64_t size, bool sync)
{
    DWORD error = move_into_place(held, from, to);
    if (!busy(error) || kind != FILE_AT) return error;
    error = write_in_place(to, attributes, data, size, sync);
    if (!error) {
        let_go(held);
        DeleteFileW(from.c_str());
    }
    return error;
}

static const char *replace_at(const std::string &target, const void *data, uint64_t size, QuonKept *kept, bool sync)
{
    std::wstring wide;
    if (!Plat_WinPath(target.c_str(), &wide)) return failed(GetLastError());
    DWORD attributes, error;
    Kind kind = kind_of(wide, &attributes, &error);
    const char *why = refusal_of(kind, attributes, error);
    if (why && !kept) return why;
    std::string temporary;
    Held held = {create_temporary(target, &temporary), INVALID_HANDLE_VALUE};
    if (held.own == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        if (why) return why;
        if (error == ERROR_ACCESS_DENIED && kind == FILE_AT) error = write_in_place(wide, attributes, data, size, sync);
        return error ? failed(error) : nullptr;
    }
    std::wstring wide_temporary;
    Plat_WinPath(temporary.c_str(), &wide_temporary);
    error = fill(held.own, data, size, kind == FILE_AT ? attributes : 0, sync);
    if (error) {
        let_go(&held);
        DeleteFileW(wide_temporary.c_str());
        return failed(error);
    }
    if (!why) {
        error = put_in_place(&held, wide_temporary, wide, kind, attributes, data, size, sync);
        if (!error) {
            let_go(&held);
            return nullptr;
        }
        why = failed(error);
    }
    if (kept) keep_aside(&held, wide_temporary, temporary, target, kept);
    let_go(&held);
    if (!kept) DeleteFileW(wide_temporary.c_str());
    return why;
}

const char *Quon_UserFileReplace(const char *path, const void *data, uint64_t size, QuonKept *kept)
{
    g_failure = QUON_REPLACE_OTHER;
    if (kept) *kept = {};
    std::wstring wide;
    if (!Plat_WinPath(path, &wide)) return failed(GetLastError());
    return replace_at(final_path(path, wide), data, size, kept, true);
}

// A picture is renamed into place whole, so a reader never sees half of one: it needs no
// flush of its own.
const char *Quon_UserFileReplaceName(const char *path, const void *data, uint64_t size)
{
    g_failure = QUON_REPLACE_OTHER;
    return replace_at(path, data, size, nullptr, false);
}

int Quon_UserFileReplaceFailure(void)
{
    return g_failure;
}

// CREATE_NEW fails at a link, dangling or not, as at anything else there (at a folder, in
// words that do not say so); a copy whose write failed is deleted through its own handle, so
// no other file that took its name meanwhile is.
const char *Quon_UserFileCreateNew(const char *path, const void *data, uint64_t size, int *taken)
{
    g_failure = QUON_REPLACE_OTHER;
    *taken = 0;
    std::wstring wide;
    if (!Plat_WinPath(path, &wide)) return failed(GetLastError());
    if (Plat_WinIsDevice(wide)) {
        *taken = 1;
        return "not a regular file";
    }
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        *taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                 (error == ERROR_ACCESS_DENIED && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES);
        return failed(error);
    }
    DWORD error = write_all(h, data, size);
    if (!error && !FlushFileBuffers(h)) error = GetLastError();
    FILE_DISPOSITION_INFO gone = {TRUE};
    if (error) SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(h);
    return error ? failed(error) : nullptr;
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
