#include "port/rom_set.h"

#include "platform/plat_file_user.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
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

// Reads the current entry's data, at most the member limit of it. With may_stall, a first read
// that fails before giving a byte is made once more (see read_entries).
static int read_entry(archive *a, std::vector<uint8_t> &data, bool may_stall)
{
    data.clear();
    uint8_t chunk[65536];
    for (;;) {
        la_ssize_t n = archive_read_data(a, chunk, sizeof chunk);
        if (n < 0 && may_stall) n = archive_read_data(a, chunk, sizeof chunk);
        may_stall = false;
        if (n == 0) return ENTRY_READ;
        if (n < 0) return ENTRY_DAMAGED;
        if (data.size() + static_cast<uint64_t>(n) > ROM_MEMBER_LIMIT) return ENTRY_TOO_LARGE;
        data.insert(data.end(), chunk, chunk + n);
    }
}

// The index of the still-missing member this entry can be, or -1; one too large to read is
// noted there, in case no later entry of that name can be read.
static int wanted_member(archive_entry *entry, RomMember *members, int count)
{
    if (archive_entry_filetype(entry) == AE_IFDIR) return -1;
    std::string name;
    if (!entry_name(entry, name)) return -1;
    for (int i = 0; i < count; i++) {
        if (members[i].data || !PortAsciiEqualNoCase(base_name(name), members[i].name)) continue;
        if (!archive_entry_size_is_set(entry) || static_cast<uint64_t>(archive_entry_size(entry)) <= ROM_MEMBER_LIMIT)
            return i;
        PortRomMemberTooLarge(&members[i], static_cast<uint64_t>(archive_entry_size(entry)));
        return -1;
    }
    return -1;
}

static void note_damage(RomMember *member, archive *a)
{
    // libarchive 3.6 gives no reason for a 7z cut short before its header, and ends some of
    // its reasons with a line end, which would leave an empty line after the member's.
    const char *why = archive_error_string(a);
    int n = why ? static_cast<int>(strlen(why)) : 0;
    while (n > 0 && (why[n - 1] == '\n' || why[n - 1] == '\r')) n--;
    snprintf(member->why, sizeof member->why, "in a damaged archive%s%.*s", n ? ": " : "", n, n ? why : "");
}

static bool all_found(const RomMember *members, int count)
{
    for (int i = 0; i < count; i++)
        if (!members[i].data) return false;
    return true;
}

// Takes the members as they come and passes over the rest; stops once every member is found.
// Until it has decoded anything, libarchive's 7z reader passes over entries by counting their
// bytes, so a large one alone in its block costs nothing. The first entry read from a block
// whose leading entries were passed over decodes those bytes first; when they end on a
// boundary of the reader's 64 KiB output buffer (libarchive 3.6), that read gives no byte and
// an error, with the decoder at the entry's start: a second read goes on from there.
static void read_entries(archive *a, RomMember *members, int count)
{
    bool skipped = false, decoded = false;
    std::vector<uint8_t> data;
    archive_entry *entry;
    int r = ARCHIVE_OK;
    while (!all_found(members, count) &&
           ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN)) {
        int i = wanted_member(entry, members, count);
        if (i < 0) {
            skipped = true;
            continue;
        }
        bool may_stall = skipped && !decoded && archive_format(a) == ARCHIVE_FORMAT_7ZIP;
        int got = read_entry(a, data, may_stall);
        if (!data.empty()) decoded = true;
        if (got == ENTRY_DAMAGED) note_damage(&members[i], a);
        if (got == ENTRY_TOO_LARGE) PortRomMemberTooLarge(&members[i], 0);
        if (got != ENTRY_READ) continue;
        members[i].data = PortRomBufferCopy(data.data(), data.size());
        if (members[i].data) {
            members[i].size = data.size();
            members[i].why[0] = 0;
        }
    }
    // Members the damage kept from being reached are not known to be missing.
    if (r == ARCHIVE_OK || r == ARCHIVE_WARN || r == ARCHIVE_EOF) return;
    for (int i = 0; i < count; i++)
        if (!members[i].data && !members[i].why[0]) note_damage(&members[i], a);
}

const char *PortArchiveReadMembers(const char *path, RomMember *members, int count)
{
    for (int i = 0; i < count; i++) {
        members[i].data = nullptr;
        members[i].size = 0;
        members[i].why[0] = 0;
    }
    static char refused[160];
    uint64_t file_size;
    int fd = Quon_UserFileOpen(path, &file_size);
    if (fd < 0) {
        snprintf(refused, sizeof refused, "%s", Quon_UserFileRefusal(nullptr));
        return refused;
    }
    archive *a = archive_read_new();
    if (a) {
        archive_read_support_format_zip(a);
        archive_read_support_format_7zip(a);
        if (archive_read_open_fd(a, fd, 1 << 16) == ARCHIVE_OK)
            read_entries(a, members, count);
        else
            for (int i = 0; i < count; i++) note_damage(&members[i], a);
        archive_read_free(a);
    }
    Quon_UserFileClose(fd);
    return a ? nullptr : "out of memory";
}

uint8_t *PortArchiveRead(const char *path, const char *member, uint64_t *size)
{
    RomMember m = {member, nullptr, 0, {}};
    PortArchiveReadMembers(path, &m, 1);
    *size = m.size;
    return m.data;
}
