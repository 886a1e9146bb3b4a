// User files replaced on Windows through a temporary file of their own, moved into place or,
// for data kept for the user, to a name of its own.
#include "platform/plat_file_temp_name.h"
#include "platform/plat_file_user.h"
#include "platform/plat_win_file_user_internal.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

// The file a link at the name ends at, as a path; the name itself when it is no link or
// the link leads nowhere.
static std::string final_path(const char *path, const std::wstring &wide)
{
    DWORD a = GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    std::wstring final;
    return Plat_UserSystemPath(wide, &final) ? Plat_WinUtf8(final.c_str()) : std::string(path);
}

static size_t base_start(const std::string &path)
{
    size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? 0 : slash + 1;
}

// A new file beside the target, ".skvtmp-" with the hash of the target's name and a random
// part, held without sharing its deletion from its creation on. INVALID_HANDLE_VALUE with the
// last error set.
static HANDLE create_temporary(const std::string &target, std::string *name)
{
    size_t at = base_start(target);
    std::string folder = target.substr(0, at), base = target.substr(at);
    std::string prefix = Plat_TempPrefix(base);
    Plat_UserSweepOnce(folder);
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
DWORD Plat_UserWriteAll(HANDLE h, const void *data, uint64_t size)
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
    DWORD error = Plat_UserWriteAll(h, data, size);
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
    if (g_win_file_calls->rename(h, kind, record, static_cast<DWORD>(buffer.size()))) return 0;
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

// The move by the file's name, for a file system that renames no other way: held meanwhile
// by the handle that shares the move. 0 or the error.
static DWORD move_by_name(Held *held, const std::wstring &from, const std::wstring &to, DWORD flags)
{
    if (DWORD error = hold_for_move(held, from)) return error;
    return g_win_file_calls->move(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH | flags) ? 0 : GetLastError();
}

// One try at taking the target's place, through the handle until the file system has said it
// cannot rename that way. A target another program holds stops a move by name as well, so
// that refusal is the answer. 0 or the error.
static DWORD try_replace(Held *held, const std::wstring &from, const std::wstring &to)
{
    if (held->own != INVALID_HANDLE_VALUE) {
        DWORD error = rename_held(held->own, to);
        if (!error || busy(error)) return error;
    }
    return move_by_name(held, from, to, MOVEFILE_REPLACE_EXISTING);
}

// One try at a move to a name where nothing is: it fails at anything there, a link included,
// and a move by name would fail there too. 0 or the error.
static DWORD try_move_new(Held *held, const std::wstring &from, const std::wstring &to)
{
    if (held->own != INVALID_HANDLE_VALUE) {
        DWORD error = rename_as(held->own, FileRenameInfo, FALSE, to);
        if (!error || name_taken(error)) return error;
    }
    return move_by_name(held, from, to, 0);
}

// Another program, a virus scanner or a second copy may hold the file for a moment: tried
// for about 200 ms, at uneven steps so that two writers that meet do not meet at every try.
static DWORD move_into_place(Held *held, const std::wstring &from, const std::wstring &to)
{
    constexpr int tries = 10, shortest_ms = 10, spread_ms = 21;
    static_assert((tries - 1) * (shortest_ms + spread_ms - 1) <= QUON_REPLACE_HELD_WAIT_MS);
    DWORD error = try_replace(held, from, to);
    for (int attempt = 1; attempt < tries && busy(error); attempt++) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        Sleep(shortest_ms + now.LowPart % spread_ms);
        error = try_replace(held, from, to);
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
        DWORD error = try_move_new(held, from, wide);
        if (name_taken(error)) continue;
        if (!error) {
            kept->path = candidate;
            kept->temporary = 0;
        }
        return;
    }
}

static thread_local int g_failure;

// The reason a replace gives, its kind kept for Quon_UserFileReplaceFailure.
const char *Plat_UserFailed(DWORD error)
{
    g_failure = error == ERROR_ACCESS_DENIED       ? QUON_REPLACE_DENIED
                : error == ERROR_WRITE_PROTECT     ? QUON_REPLACE_READ_ONLY_MEDIUM
                : error == ERROR_SHARING_VIOLATION ? QUON_REPLACE_HELD
                                                   : QUON_REPLACE_OTHER;
    return Plat_WinReason(error);
}

// The temporary file, written, put in place. A file another program holds is taken by what
// it shares: a rename takes its place where it shares its deletion and the system renames
// with POSIX semantics; else it is written where it lies where it shares its writes, and is
// held (tried again later) where it does not. 0 or the error.
static DWORD put_in_place(Held *held, const std::wstring &from, const std::wstring &to, NameKind kind, DWORD attributes,
                          const void *data, uint64_t size, bool sync)
{
    DWORD error = move_into_place(held, from, to);
    if (!busy(error) || kind != FILE_AT) return error;
    error = Plat_UserWriteInPlace(to, attributes, data, size, sync);
    if (!error) {
        let_go(held);
        DeleteFileW(from.c_str());
    }
    return error;
}

static const char *replace_at(const std::string &target, const void *data, uint64_t size, QuonKept *kept, bool sync)
{
    std::wstring wide;
    if (!Plat_WinPath(target.c_str(), &wide)) return Plat_UserFailed(GetLastError());
    DWORD attributes, error;
    NameKind kind = Plat_UserNameKind(wide, &attributes, &error);
    const char *why = Plat_UserRefusalOf(kind, attributes, error);
    if (why && !kept) return why;
    std::string temporary;
    Held held = {create_temporary(target, &temporary), INVALID_HANDLE_VALUE};
    if (held.own == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        if (why) return why;
        if (error == ERROR_ACCESS_DENIED && kind == FILE_AT)
            error = Plat_UserWriteInPlace(wide, attributes, data, size, sync);
        return error ? Plat_UserFailed(error) : nullptr;
    }
    std::wstring wide_temporary;
    Plat_WinPath(temporary.c_str(), &wide_temporary);
    error = fill(held.own, data, size, kind == FILE_AT ? attributes : 0, sync);
    if (error) {
        let_go(&held);
        DeleteFileW(wide_temporary.c_str());
        return Plat_UserFailed(error);
    }
    if (!why) {
        error = put_in_place(&held, wide_temporary, wide, kind, attributes, data, size, sync);
        if (!error) {
            let_go(&held);
            return nullptr;
        }
        why = Plat_UserFailed(error);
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
    if (!Plat_WinPath(path, &wide)) return Plat_UserFailed(GetLastError());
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
    if (!Plat_WinPath(path, &wide)) return Plat_UserFailed(GetLastError());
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
        return Plat_UserFailed(error);
    }
    DWORD error = Plat_UserWriteAll(h, data, size);
    if (!error && !FlushFileBuffers(h)) error = GetLastError();
    FILE_DISPOSITION_INFO gone = {TRUE};
    if (error) SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(h);
    return error ? Plat_UserFailed(error) : nullptr;
}
