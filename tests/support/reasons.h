#pragma once
// The system's own words for the failures the tests provoke, so that one expected message
// holds on both systems: strerror's text here, FormatMessage's there (which under Wine is
// sometimes only "Windows error N").
#include <string>

#ifdef _WIN32
// The codes alone: <windows.h> would clash with the SDK's own RECT in the tests that use it.
#include <winerror.h>
const char *Plat_WinReason(unsigned long error); // plat_win_text.h's, DWORD being unsigned long
#define SKV_REASON(posix, win) (std::string(Plat_WinReason(win)))
#else
#include <cerrno>
#include <cstring>
#define SKV_REASON(posix, win) (std::string(strerror(posix)))
#endif

// A file that is not there.
inline std::string reason_no_such_file()
{
    return SKV_REASON(ENOENT, ERROR_FILE_NOT_FOUND);
}

// A path through a folder that is not there.
inline std::string reason_no_such_folder()
{
    return SKV_REASON(ENOENT, ERROR_PATH_NOT_FOUND);
}

// A path through something that is a file, not a folder.
inline std::string reason_not_a_folder()
{
    return SKV_REASON(ENOTDIR, ERROR_PATH_NOT_FOUND);
}

// A file to be written that is a folder (the system's ERROR_DIRECTORY_NOT_SUPPORTED, which
// the cross compiler's headers do not name).
inline std::string reason_is_a_folder()
{
    return SKV_REASON(EISDIR, 336);
}

// A file or folder the user may not write.
inline std::string reason_denied()
{
    return SKV_REASON(EACCES, ERROR_ACCESS_DENIED);
}

// A port another socket listens on.
inline std::string reason_address_in_use()
{
    return SKV_REASON(EADDRINUSE, WSAEADDRINUSE);
}

// A folder to be made where a file is already.
inline std::string reason_file_in_the_folders_place()
{
    return SKV_REASON(ENOTDIR, ERROR_ALREADY_EXISTS);
}

// A file another program holds open in a way that keeps it from being written.
inline std::string reason_held_by_another_program()
{
    return SKV_REASON(EBUSY, ERROR_SHARING_VIOLATION);
}

// A pipe written to after its reader has gone (a named pipe's server closed its end).
inline std::string reason_reader_gone()
{
    return SKV_REASON(EPIPE, ERROR_NO_DATA);
}

// A write past the file-size limit (under Wine, the words for a host error it has no name for).
inline std::string reason_too_large()
{
    return SKV_REASON(EFBIG, ERROR_GEN_FAILURE);
}

// A disk with no room left.
inline std::string reason_disk_full()
{
    return SKV_REASON(ENOSPC, ERROR_DISK_FULL);
}

// Whether a file system mounted read-only refuses a write as access denied: Wine, the only
// Windows where a test has one, says so for it rather than Windows' ERROR_WRITE_PROTECT.
#ifdef _WIN32
constexpr bool k_read_only_medium_is_denied = true;
#else
constexpr bool k_read_only_medium_is_denied = false;
#endif

// A file system mounted read-only.
inline std::string reason_read_only_medium()
{
    return SKV_REASON(EROFS, ERROR_ACCESS_DENIED);
}
