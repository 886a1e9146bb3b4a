// A user file rewritten where it lies on Windows, the room for its new contents had first:
// zeros in a sparse file's holes and past its old end.
#include "platform/plat_win_file_user_internal.h"

#include <winioctl.h>

#include <string>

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
        error = Plat_UserWriteAll(h, zeros, chunk);
        at += chunk;
    }
    return error;
}

// The ranges the file system has allocated from `at` to `end`, as many as one answer holds,
// in *n: 0 when they were all, ERROR_MORE_DATA when the rest are still to be asked for, else
// the query's error.
static DWORD ask_ranges(HANDLE h, uint64_t at, uint64_t end, FILE_ALLOCATED_RANGE_BUFFER (&ranges)[64], DWORD *n)
{
    FILE_ALLOCATED_RANGE_BUFFER ask = {};
    ask.FileOffset.QuadPart = static_cast<LONGLONG>(at);
    ask.Length.QuadPart = static_cast<LONGLONG>(end - at);
    DWORD got = 0;
    bool all = g_win_file_calls->control(h, FSCTL_QUERY_ALLOCATED_RANGES, &ask, sizeof ask, ranges, sizeof ranges, &got,
                                         nullptr);
    *n = got / sizeof ranges[0];
    return all ? 0 : GetLastError();
}

// The holes below `end` of a file Windows marks sparse filled with zeros, which they read as
// already, so that writing over them later needs no room the disk may not have: every gap
// between the ranges the file system has allocated. 0 or the error.
static DWORD fill_holes(HANDLE h, uint64_t end)
{
    for (uint64_t at = 0; at < end;) {
        FILE_ALLOCATED_RANGE_BUFFER ranges[64];
        DWORD n = 0, answer = ask_ranges(h, at, end, ranges, &n);
        // A part of the answer goes on from its last range; an answer with none cannot.
        if (answer && (answer != ERROR_MORE_DATA || n == 0)) return answer;
        for (DWORD i = 0; i < n && at < end; i++) {
            uint64_t data = static_cast<uint64_t>(ranges[i].FileOffset.QuadPart);
            DWORD error = data > at ? write_zeros(h, at, data < end ? data : end) : 0;
            if (error) return error;
            at = data + static_cast<uint64_t>(ranges[i].Length.QuadPart);
        }
        // Only a whole answer says that no data lies past its last range.
        if (!answer) return at < end ? write_zeros(h, at, end) : 0;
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
// The others' reads, writes and deletion are shared, as it only writes and theirs must be
// shared for this to open at all: a holder that shares no writes makes it fail as held. A
// sparse file is read too, for the ranges it has.
DWORD Plat_UserWriteInPlace(const std::wstring &target, DWORD attributes, const void *data, uint64_t size, bool sync)
{
    bool sparse = attributes & FILE_ATTRIBUTE_SPARSE_FILE;
    HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE | (sparse ? GENERIC_READ : 0),
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    LARGE_INTEGER length;
    DWORD error = GetFileSizeEx(h, &length) ? 0 : GetLastError();
    uint64_t old_size = error ? 0 : static_cast<uint64_t>(length.QuadPart);
    if (!error) error = secure_room(h, sparse, old_size, size);
    if (!error) error = Plat_UserWriteAll(h, data, size);
    // Cut only once the new contents are all there, and only a longer file: under Wine a cut
    // to the length a file has asks for room a full disk does not have.
    if (!error && size < old_size && !SetEndOfFile(h)) error = GetLastError();
    if (!error && sync && !FlushFileBuffers(h)) error = GetLastError();
    if (!CloseHandle(h) && !error) error = GetLastError();
    return error;
}
