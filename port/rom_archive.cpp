#include "port/rom_set.h"

#include "platform/plat_file_user.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Entry names longer than this (terminator included) are passed over.
static const size_t k_name_limit = 1024;

enum { ENTRY_READ = 0, ENTRY_DAMAGED = -1, ENTRY_TOO_LARGE = -2 };

// The entry's name in 8-bit characters: anything outside ASCII reads as '?'.
static bool entry_name(archive_entry *entry, std::string &name)
{
    name.clear();
    if (const wchar_t *w = archive_entry_pathname_w(entry)) {
        for (; *w; w++) name.push_back(*w < 128 ? static_cast<char>(*w) : '?');
    } else if (const char *p = archive_entry_pathname(entry)) {
        for (; *p; p++) name.push_back(static_cast<unsigned char>(*p) < 128 ? *p : '?');
    } else {
        return false;
    }
    return name.size() < k_name_limit;
}

static const char *base_name(const std::string &name)
{
    size_t cut = name.find_last_of("/\\");
    return name.c_str() + (cut == std::string::npos ? 0 : cut + 1);
}

// Reads the current entry's data, at most the member limit of it.
static int read_entry(archive *a, std::vector<uint8_t> &data)
{
    data.clear();
    uint8_t chunk[65536];
    for (;;) {
        la_ssize_t n = archive_read_data(a, chunk, sizeof chunk);
        if (n == 0) return ENTRY_READ;
        if (n < 0) return ENTRY_DAMAGED;
        if (data.size() + static_cast<uint64_t>(n) > ROM_MEMBER_LIMIT) return ENTRY_TOO_LARGE;
        data.insert(data.end(), chunk, chunk + n);
    }
}

// Decodes the current entry and drops its bytes.
static void drain_entry(archive *a)
{
    static uint8_t chunk[65536];
    while (archive_read_data(a, chunk, sizeof chunk) > 0) {}
}

// The index of the still-missing member this entry can be, or -1.
static int wanted_member(archive_entry *entry, const RomMember *members, int count)
{
    if (archive_entry_filetype(entry) == AE_IFDIR) return -1;
    if (archive_entry_size_is_set(entry) && static_cast<uint64_t>(archive_entry_size(entry)) > ROM_MEMBER_LIMIT)
        return -1;
    std::string name;
    if (!entry_name(entry, name)) return -1;
    for (int i = 0; i < count; i++)
        if (!members[i].data && PortAsciiEqualNoCase(base_name(name), members[i].name)) return i;
    return -1;
}

static bool all_found(const RomMember *members, int count)
{
    for (int i = 0; i < count; i++)
        if (!members[i].data) return false;
    return true;
}

// Takes the members as they come, skipping (or, with decode_others, decoding) the rest; stops
// once every member is found. True when a member was lost after entries were skipped in a
// 7z archive: libarchive's skip of a solid block's first entries can leave the next one
// unreadable, and a pass that decodes everything reads it.
static bool read_entries(archive *a, RomMember *members, int count, bool decode_others)
{
    bool skipped = false, lost = false;
    std::vector<uint8_t> data;
    archive_entry *entry;
    int r;
    while (!all_found(members, count) &&
           ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN)) {
        int i = wanted_member(entry, members, count);
        if (i < 0) {
            // The next header skips what was not read, without decoding it where the format allows.
            if (decode_others) drain_entry(a);
            skipped = true;
            continue;
        }
        int got = read_entry(a, data);
        if (got == ENTRY_DAMAGED) lost = true;
        if (got != ENTRY_READ) continue;
        members[i].data = PortRomBufferCopy(data.data(), data.size());
        if (members[i].data) members[i].size = data.size();
    }
    return lost && skipped && !decode_others && archive_format(a) == ARCHIVE_FORMAT_7ZIP;
}

// One pass over the archive; true when it should be repeated decoding every entry.
static bool read_pass(const char *path, RomMember *members, int count, bool decode_others)
{
    uint64_t file_size;
    int fd = Quon_UserFileOpen(path, &file_size);
    if (fd < 0) return false;
    bool again = false;
    if (archive *a = archive_read_new()) {
        archive_read_support_format_zip(a);
        archive_read_support_format_7zip(a);
        if (archive_read_open_fd(a, fd, 1 << 16) == ARCHIVE_OK) again = read_entries(a, members, count, decode_others);
        archive_read_free(a);
    }
    Quon_UserFileClose(fd);
    return again;
}

void PortArchiveReadMembers(const char *path, RomMember *members, int count)
{
    for (int i = 0; i < count; i++) {
        members[i].data = nullptr;
        members[i].size = 0;
    }
    if (read_pass(path, members, count, false)) read_pass(path, members, count, true);
}

uint8_t *PortArchiveRead(const char *path, const char *member, uint64_t *size)
{
    RomMember m = {member, nullptr, 0};
    PortArchiveReadMembers(path, &m, 1);
    *size = m.size;
    return m.data;
}
