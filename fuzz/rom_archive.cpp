// The ROM set archive reader: a .zip or .7z of any content gives each member it finds whole,
// within the member limit, or nothing, and never reads past what the archive holds.
#include "fuzz/fuzz_support.h"
#include "port/rom_set.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <cstring>
#include <string>

static const char *const k_members[] = {"qox-05m.3h", "m534002c-59.ic353", "dl-1425.bin"};
static std::string g_path;

// libarchive sizes a 7z header's tables from the counts it declares before it finds the header
// short, and asks for gigabytes it never touches. Here, as on a machine that will not promise
// that memory, it gets none and refuses the archive.
extern "C" const char *__asan_default_options(void)
{
    return "allocator_may_return_null=1:max_allocation_size_mb=2048";
}

void FuzzSetUp(void)
{
    g_path = FuzzTempPath("set.zip");
}

// An archive in the given format holding small made-up members, one in a sub-folder.
static FuzzBytes make_archive(int format, int filter)
{
    FuzzBytes out(1 << 16);
    size_t used = 0;
    archive *a = archive_write_new();
    archive_write_set_format(a, format);
    if (filter) archive_write_add_filter(a, filter);
    if (format == ARCHIVE_FORMAT_7ZIP) archive_write_set_format_option(a, "7zip", "compression", "deflate");
    archive_write_open_memory(a, out.data(), out.size(), &used);
    const char *names[] = {"QOX-05M.3H", "bios/m534002c-59.ic353", "dl-1425.bin", "readme.txt"};
    for (int i = 0; i < 4; i++) {
        std::string body(40 + 17 * i, static_cast<char>('a' + i));
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, names[i]);
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(body.size()));
        archive_write_header(a, e);
        archive_write_data(a, body.data(), body.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    seeds.push_back(make_archive(ARCHIVE_FORMAT_ZIP, 0));
    seeds.push_back(make_archive(ARCHIVE_FORMAT_7ZIP, 0));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reader tells zip from 7z by content, whatever the name says.
    if (!FuzzWriteFile(g_path.c_str(), data, size)) return 0;
    for (const char *member : k_members) {
        uint64_t got = 0;
        uint8_t *bytes = PortArchiveRead(g_path.c_str(), member, &got);
        FUZZ_CHECK(got <= ROM_MEMBER_LIMIT);
        FUZZ_CHECK(bytes || got == 0);
        free(bytes);
    }
    // All of them in one pass, as a set is loaded.
    RomMember all[3] = {{k_members[0], nullptr, 0, {}}, {k_members[1], nullptr, 0, {}}, {k_members[2], nullptr, 0, {}}};
    PortArchiveReadMembers(g_path.c_str(), all, 3);
    for (RomMember &m : all) {
        FUZZ_CHECK(m.size <= ROM_MEMBER_LIMIT);
        FUZZ_CHECK(m.data || m.size == 0);
        FUZZ_CHECK(memchr(m.why, 0, sizeof m.why) != nullptr);
        free(m.data);
    }
    return 0;
}
