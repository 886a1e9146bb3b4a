#include "port/rom_set.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Entry names longer than this (terminator included) are passed over.
static const size_t k_name_limit = 1024;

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

// Reads the current entry's data; -1 for a damaged entry, -2 when the archive is unusable.
static int read_entry(archive *a, std::vector<uint8_t> &data)
{
    data.clear();
    uint8_t chunk[65536];
    for (;;) {
        la_ssize_t n = archive_read_data(a, chunk, sizeof chunk);
        if (n == 0) return 0;
        if (n < 0) return n == ARCHIVE_FATAL ? -2 : -1;
        if (data.size() + static_cast<size_t>(n) > ROM_MEMBER_LIMIT) return -1;
        data.insert(data.end(), chunk, chunk + n);
    }
}

// libarchive's skip over an entry of a solid 7z block can lose its place in the stream;
// decoding the entry and dropping its bytes keeps the next entry readable.
static int drain_entry(archive *a)
{
    static uint8_t chunk[65536];
    for (;;) {
        la_ssize_t n = archive_read_data(a, chunk, sizeof chunk);
        if (n == 0) return 0;
        if (n < 0) return n == ARCHIVE_FATAL ? -2 : -1;
    }
}

static bool matching_entry(archive_entry *entry, const char *member)
{
    if (archive_entry_filetype(entry) == AE_IFDIR) return false;
    std::string name;
    if (!entry_name(entry, name) || !PortAsciiEqualNoCase(base_name(name), member)) return false;
    return !(archive_entry_size_is_set(entry) && archive_entry_size(entry) > static_cast<la_int64_t>(ROM_MEMBER_LIMIT));
}

uint8_t *PortArchiveRead(const char *path, const char *member, uint64_t *size)
{
    *size = 0;
    archive *a = archive_read_new();
    if (!a) return nullptr;
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    uint8_t *result = nullptr;
    if (archive_read_open_filename(a, path, 1 << 16) == ARCHIVE_OK) {
        archive_entry *entry;
        std::vector<uint8_t> data;
        int r;
        while ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
            if (!matching_entry(entry, member)) {
                if (archive_format(a) == ARCHIVE_FORMAT_7ZIP && drain_entry(a) == -2) break;
                continue;
            }
            int got = read_entry(a, data);
            if (got == -2) break;
            if (got < 0) continue;
            result = PortRomBufferCopy(data.data(), data.size());
            if (result) *size = data.size();
            break;
        }
    }
    archive_read_free(a);
    return result;
}
