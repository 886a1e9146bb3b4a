// The folder listing's names and sizes from Windows calls.
#include "platform/plat_file_list.h"
#include "platform/plat_win_text.h"

#include <new>

// Finds names by a wildcard search of the folder and a size from the file's attributes, without
// opening any file. Names are appended to what the vector already holds.
bool Plat_FileListNames(const std::string &host, std::vector<std::string> *names)
{
    std::string every = host.empty() || host.back() == '/' ? host + "*" : host + "/*";
    std::wstring pattern;
    if (!Plat_WinPath(every.c_str(), &pattern)) return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    // A search that matches nothing, as in an empty drive root, is an empty listing and succeeds.
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    try {
        names->reserve(16);
        do {
            // The dot test drops "." and ".." and also files such as ".name".
            if (found.cFileName[0] == L'.' || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            names->push_back(Plat_WinUtf8(found.cFileName));
        } while (FindNextFileW(search, &found));
    } catch (const std::bad_alloc &) {
        // Caught here so that the search handle is still closed; names already added stay.
        ok = false;
    }
    FindClose(search);
    return ok;
}

bool Plat_FileListSize(const std::string &host, uint32_t *size)
{
    std::wstring wide;
    WIN32_FILE_ATTRIBUTE_DATA st;
    if (!Plat_WinPath(host.c_str(), &wide) || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &st))
        return false;
    *size = st.nFileSizeLow;
    return true;
}
