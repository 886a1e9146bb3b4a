// The sweep of a folder on Windows: the temporary files of writers that are gone, removed at
// the first replace in the folder in a run.
#include "platform/plat_file_temp_name.h"
#include "platform/plat_win_file_user_internal.h"

#include <string>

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
void Plat_UserSweepOnce(const std::string &folder)
{
    if (!Plat_FolderFirstSeen("as named: " + folder)) return;
    std::wstring wide, final;
    if (!Plat_WinPath(folder.empty() ? "." : folder.c_str(), &wide)) return;
    if (!Plat_UserSystemPath(wide, &final)) final = wide;
    CharUpperBuffW(final.data(), static_cast<DWORD>(final.size()));
    if (Plat_FolderFirstSeen(Plat_WinUtf8(final.c_str()))) sweep(folder);
}
