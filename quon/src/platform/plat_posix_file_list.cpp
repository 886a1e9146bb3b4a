// The folder listing's names and sizes from POSIX calls.
#include "platform/plat_file_list.h"

#include <dirent.h>
#include <new>
#include <sys/stat.h>

bool Plat_FileListNames(const std::string &host, std::vector<std::string> *names)
{
    DIR *dir = opendir(host.c_str());
    if (!dir) return false;
    bool ok = true;
    try {
        // Inside the try because reserving can throw as well.
        names->reserve(16);
        while (dirent *d = readdir(dir)) {
            struct stat st;
            // Flag 0 follows links, so a link to a folder is skipped like a folder, and a dangling
            // link because its stat fails.
            if (d->d_name[0] == '.' || fstatat(dirfd(dir), d->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
            names->emplace_back(d->d_name);
        }
    } catch (const std::bad_alloc &) {
        // Falls through to closedir; names gathered so far stay in the vector.
        ok = false;
    }
    closedir(dir);
    return ok;
}

// A file of 4294967301 bytes reports 5.
bool Plat_FileListSize(const std::string &host, uint32_t *size)
{
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return false;
    *size = static_cast<uint32_t>(st.st_size);
    return true;
}
