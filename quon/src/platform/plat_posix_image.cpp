/*
 * Finds where the running program lies in memory and where a named section of it starts. The
 * loader's program headers give the load bias and the page-rounded span, worked out at first use
 * and kept; section headers are read from the program's file, and the bias turns their addresses
 * into live ones. Section answers, misses included, stay in a few slots keyed by name.
 */
#include "platform/plat_image.h"

#include <elf.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct ImageLayout {
    bool known;
    uint64_t bias, base, size;
};

struct CachedSection {
    char name[16];
    int found;
    PlatImageSection place;
};

constexpr uint64_t k_page = 4096;
constexpr int k_cache_slots = 8;
// Far above what a compiler emits; a larger count means the file is not what it seems.
constexpr uint32_t k_section_limit = 0x10000;
constexpr uint64_t k_names_limit = 1u << 20;

} // namespace

static ImageLayout g_layout;
static CachedSection g_cache[k_cache_slots];

// The first object reported is the program itself.
static int take_program(struct dl_phdr_info *info, size_t, void *out)
{
    // With no loadable segment high stays 0, the test below fails, and base and size keep their
    // zeros.
    uint64_t low = UINT64_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &p = info->dlpi_phdr[i];
        if (p.p_type != PT_LOAD) continue;
        if (p.p_vaddr < low) low = p.p_vaddr;
        if (p.p_vaddr + p.p_memsz > high) high = p.p_vaddr + p.p_memsz;
    }
    ImageLayout *layout = static_cast<ImageLayout *>(out);
    if (high > low) {
        // Rounded outward to whole pages: low 0x1234 and high 0x5010 give 0x1000 and 0x6000, a
        // size of 0x5000.
        low &= ~(k_page - 1);
        layout->bias = info->dlpi_addr;
        layout->base = info->dlpi_addr + low;
        layout->size = ((high + k_page - 1) & ~(k_page - 1)) - low;
    }
    layout->known = true;
    // A value other than 0 stops dl_iterate_phdr, so no shared library overwrites the layout.
    return 1;
}

static const ImageLayout &layout(void)
{
    if (!g_layout.known) dl_iterate_phdr(take_program, &g_layout);
    return g_layout;
}

uint64_t Plat_ImageBase(void)
{
    return layout().base;
}

uint64_t Plat_ImageSize(void)
{
    return layout().size;
}

static bool read_at(FILE *f, uint64_t offset, void *out, uint64_t n)
{
    return fseek(f, static_cast<long>(offset), SEEK_SET) == 0 && fread(out, 1, n, f) == n;
}

// The section headers are not mapped, so they come from the program's own file.
static bool find_in_file(FILE *f, const char *name, PlatImageSection *out)
{
    Elf64_Ehdr eh;
    if (!read_at(f, 0, &eh, sizeof eh) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr))
        return false;
    Elf64_Shdr first;
    if (!read_at(f, eh.e_shoff, &first, sizeof first)) return false;
    // ELF keeps numbers too large for its header in section 0: the count in sh_size, the name
    // table's index in sh_link. Hence that header is read alone first.
    uint64_t count = eh.e_shnum ? eh.e_shnum : first.sh_size;
    uint32_t names_index = eh.e_shstrndx == SHN_XINDEX ? first.sh_link : eh.e_shstrndx;
    if (count == 0 || count > k_section_limit || names_index >= count) return false;

    Elf64_Shdr *headers = static_cast<Elf64_Shdr *>(calloc(count, sizeof(Elf64_Shdr)));
    char *names = nullptr;
    bool found = false;
    if (headers && read_at(f, eh.e_shoff, headers, count * sizeof(Elf64_Shdr))) {
        const Elf64_Shdr &table = headers[names_index];
        // The extra zeroed byte ends the last name, so strcmp stays inside the buffer even if the
        // table lacks its final zero.
        if (table.sh_size > 0 && table.sh_size <= k_names_limit)
            names = static_cast<char *>(calloc(1, table.sh_size + 1));
        if (names && read_at(f, table.sh_offset, names, table.sh_size)) {
            for (uint64_t i = 1; i < count && !found; ++i) {
                const Elf64_Shdr &s = headers[i];
                // Sections without SHF_ALLOC take no memory in the running program, so they have
                // no address to give.
                if (!(s.sh_flags & SHF_ALLOC) || s.sh_name >= table.sh_size || strcmp(names + s.sh_name, name) != 0)
                    continue;
                out->address = reinterpret_cast<uint8_t *>(layout().bias + s.sh_addr);
                out->size = s.sh_size;
                found = true;
            }
        }
    }
    free(names);
    free(headers);
    return found;
}

static CachedSection *cached(const char *name)
{
    for (CachedSection &c : g_cache)
        if (c.name[0] && strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

// Slots are reused in turn: the ninth name remembered overwrites the first, and a pointer returned
// earlier then shows the new entry.
static CachedSection *remember(const char *name)
{
    static int next;
    CachedSection *c = &g_cache[next++ % k_cache_slots];
    snprintf(c->name, sizeof c->name, "%s", name);
    c->place = {};
    FILE *f = fopen("/proc/self/exe", "rb");
    c->found = f && find_in_file(f, name, &c->place);
    if (f) fclose(f);
    return c;
}

int Plat_ImageSection(const char *name, PlatImageSection *out)
{
    // At most 15 characters, so the name fits its slot uncut; a shortened one would not match at
    // the next lookup.
    if (!name || !out || strlen(name) >= sizeof g_cache[0].name) return 0;
    CachedSection *c = cached(name);
    if (!c) c = remember(name);
    *out = c->place;
    return c->found;
}

// The build makes no text relocations: the loader writes nothing into an ELF program's code.
void Plat_ImageCopyUnmoved(uint8_t *out, const uint8_t *from, uint64_t n)
{
    memcpy(out, from, n);
}
