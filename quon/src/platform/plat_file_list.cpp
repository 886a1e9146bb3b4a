// Listing a folder's files for the SDK's first-file and next-file calls.
#include "platform/plat_file_list.h"
#include "platform/plat_file.h"
#include "platform/plat_file_path.h"
#include "quon/log/log.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// The walk in progress: quon_findfirst reads all the names at once, so files added later don't
// appear in it, while each size is looked up only as its entry is handed out.
struct Listing {
    std::string folder; // mapped, as the SDK path named it
    std::vector<std::string> names;
    // Index of the name quon_findnext hands out; 1 after quon_findfirst, which gives names[0]
    // itself.
    size_t next;
};

// One walk for the whole program, unlocked: a new quon_findfirst ends the previous one.
static Listing g_listing;

static void drop_listing(void)
{
    g_listing.folder.clear();
    g_listing.names = {};
    g_listing.next = 0;
}

// An early return leaves the entry as it was passed in.
static void populate_entry(HostDirEntry *entry, const std::string &name)
{
    const std::string &folder = g_listing.folder;
    if (folder.size() >= 511) {
        QUON_LOGE("failed to join '%s' and '%s': strings are too large", folder.c_str(), name.c_str());
        return;
    }
    // "bu00/" and "A" give "bu00/A", "data" and "A" give "data/A", and an empty folder gives just
    // "A".
    std::string joined = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
    std::string host = HostPathOf(joined.c_str(), joined.c_str());
    uint32_t size;
    if (host.empty() || !Plat_FileListSize(host, &size)) {
        QUON_LOGE("failed to stat '%s'", joined.c_str());
        return;
    }
    if (name.size() >= sizeof entry->name) QUON_LOGW("'%s' will be truncated", name.c_str());
    memset(entry->name, 0, sizeof entry->name);
    // Copies at most one byte less than the field, so the zero fill above always leaves a
    // terminator.
    memcpy(entry->name, name.data(), std::min(name.size(), sizeof entry->name - 1));
    entry->attribute = 0x50;
    entry->size = size;
    entry->next = nullptr;
    entry->system[0] = 0;
}

// The folder's files, sorted; false when it cannot be read or memory runs out.
static bool collect_names(const std::string &host)
{
    bool ok = Plat_FileListNames(host, &g_listing.names);
    std::sort(g_listing.names.begin(), g_listing.names.end()); // byte order, as strcmp
    return ok;
}

HostDirEntry *quon_findfirst(const char *folder, HostDirEntry *entry)
{
    char mapped[HOST_PATH_SIZE];
    MapHostPath(mapped, folder, sizeof mapped);
    // Dropped before anything can fail, so after a failed start quon_findnext returns null instead
    // of resuming the old walk.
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
    // With two names, next goes from 1 to 2 and the following call ends here; later calls stop at
    // the empty list above.
    if (g_listing.next >= g_listing.names.size()) {
        drop_listing();
        return nullptr;
    }
    populate_entry(entry, g_listing.names[g_listing.next++]);
    return entry;
}
