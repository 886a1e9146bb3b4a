// Listing a folder's files for the SDK's first-file and next-file calls, on Windows.
#include "platform/plat_file.h"
#include "platform/plat_file_path.h"
#include "platform/plat_win_text.h"
#include "quon/log/log.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

struct Listing {
    std::string folder; // mapped, as the SDK path named it
    std::vector<std::string> names;
    size_t next;
};

static Listing g_listing;

static void drop_listing(void)
{
    g_listing.folder.clear();
    g_listing.names = {};
    g_listing.next = 0;
}

static void populate_entry(HostDirEntry *entry, const std::string &name)
{
    const std::string &folder = g_listing.folder;
    if (folder.size() >= 511) {
        QUON_LOGE("failed to join '%s' and '%s': strings are too large", folder.c_str(), name.c_str());
        return;
    }
    std::string joined = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
    std::string host = HostPathOf(joined.c_str(), joined.c_str());
    std::wstring wide;
    WIN32_FILE_ATTRIBUTE_DATA st;
    if (host.empty() || !Plat_WinPath(host.c_str(), &wide) ||
        !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &st)) {
        QUON_LOGE("failed to stat '%s'", joined.c_str());
        return;
    }
    if (name.size() >= sizeof entry->name) QUON_LOGW("'%s' will be truncated", name.c_str());
    memset(entry->name, 0, sizeof entry->name);
    memcpy(entry->name, name.data(), std::min(name.size(), sizeof entry->name - 1));
    entry->attribute = 0x50;
    entry->size = st.nFileSizeLow;
    entry->next = nullptr;
    entry->system[0] = 0;
}

// The folder's files, sorted; false when it cannot be read or memory runs out.
static bool collect_names(const std::string &host)
{
    std::string every = host.empty() || host.back() == '/' ? host + "*" : host + "/*";
    std::wstring pattern;
    if (!Plat_WinPath(every.c_str(), &pattern)) return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    try {
        g_listing.names.reserve(16);
        do {
            if (found.cFileName[0] == L'.' || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            g_listing.names.push_back(Plat_WinUtf8(found.cFileName));
        } while (FindNextFileW(search, &found));
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    FindClose(search);
    std::sort(g_listing.names.begin(), g_listing.names.end()); // byte order, as strcmp
    return ok;
}

HostDirEntry *quon_findfirst(const char *folder, HostDirEntry *entry)
{
    char mapped[HOST_PATH_SIZE];
    MapHostPath(mapped, folder, sizeof mapped);
    drop_listing();
    std::string host = HostPathOf(mapped, folder);
    if (host.empty() || !entry) return nullptr;
    g_listing.folder = mapped;
    if (!collect_names(host) || g_listing.names.empty()) {
        drop_listing();
        return nullptr;
    }
    populate_entry(entry, g_listing.names[0]);
    g_listing.next = 1;
    return entry;
}

HostDirEntry *quon_findnext(HostDirEntry *entry)
{
    if (!entry || g_listing.names.empty()) return nullptr;
    if (g_listing.next >= g_listing.names.size()) {
        drop_listing();
        return nullptr;
    }
    populate_entry(entry, g_listing.names[g_listing.next++]);
    return entry;
}
