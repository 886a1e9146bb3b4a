#include "platform/plat_image.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

static const IMAGE_NT_HEADERS *nt_headers(uint8_t **base)
{
    uint8_t *b = reinterpret_cast<uint8_t *>(GetModuleHandleW(nullptr));
    if (!b) return nullptr;
    const IMAGE_DOS_HEADER *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(b);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    const IMAGE_NT_HEADERS *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(b + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return nullptr;
    *base = b;
    return nt;
}

uint64_t Plat_ImageBase(void)
{
    uint8_t *base = nullptr;
    return nt_headers(&base) ? reinterpret_cast<uint64_t>(base) : 0;
}

uint64_t Plat_ImageSize(void)
{
    uint8_t *base = nullptr;
    const IMAGE_NT_HEADERS *nt = nt_headers(&base);
    return nt ? nt->OptionalHeader.SizeOfImage : 0;
}

// Section names are 8 bytes, without a terminator when they fill them; a longer name is
// none of the image's loaded sections.
int Plat_ImageSection(const char *name, PlatImageSection *out)
{
    uint8_t *base = nullptr;
    const IMAGE_NT_HEADERS *nt = nt_headers(&base);
    if (!nt || !name || !out || strlen(name) > IMAGE_SIZEOF_SHORT_NAME) return 0;
    const IMAGE_SECTION_HEADER *s = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s) {
        if (strncmp(reinterpret_cast<const char *>(s->Name), name, IMAGE_SIZEOF_SHORT_NAME) != 0) continue;
        out->address = base + s->VirtualAddress;
        out->size = s->Misc.VirtualSize;
        return 1;
    }
    return 0;
}

// The part of the moved word at rva that falls in the copy of [start, start + n) gets the
// word less the base the image lies at.
static void take_back(uint8_t *out, uint64_t start, uint64_t n, uint64_t rva, const uint8_t *base)
{
    if (rva + 8 <= start || rva >= start + n) return;
    uint64_t word;
    memcpy(&word, base + rva, sizeof word);
    word -= reinterpret_cast<uint64_t>(base);
    uint64_t first = std::max(rva, start), last = std::min(rva + 8, start + n);
    memcpy(out + (first - start), reinterpret_cast<const uint8_t *>(&word) + (first - rva), last - first);
}

// mingw keeps the constructor list, absolute addresses that the loader moves, inside .text.
// The image's own base-relocation table names every such word.
void Plat_ImageCopyUnmoved(uint8_t *out, const uint8_t *from, uint64_t n)
{
    memcpy(out, from, n);
    uint8_t *base = nullptr;
    const IMAGE_NT_HEADERS *nt = nt_headers(&base);
    if (!nt || nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_BASERELOC) return;
    const uint64_t image_size = nt->OptionalHeader.SizeOfImage;
    const IMAGE_DATA_DIRECTORY &d = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    if (from < base || n > image_size || static_cast<uint64_t>(from - base) > image_size - n) return;
    if (d.VirtualAddress > image_size || d.Size > image_size - d.VirtualAddress) return;
    const uint64_t start = from - base;
    const uint8_t *table = base + d.VirtualAddress;
    IMAGE_BASE_RELOCATION block;
    for (uint64_t at = 0; at + sizeof block <= d.Size; at += block.SizeOfBlock) {
        memcpy(&block, table + at, sizeof block);
        if (block.SizeOfBlock < sizeof block || block.SizeOfBlock > d.Size - at) return;
        for (uint64_t e = sizeof block; e + 2 <= block.SizeOfBlock; e += 2) {
            WORD entry;
            memcpy(&entry, table + at + e, sizeof entry);
            uint64_t rva = block.VirtualAddress + (entry & 0xfff);
            if (entry >> 12 == IMAGE_REL_BASED_DIR64 && rva + 8 <= image_size) take_back(out, start, n, rva, base);
        }
    }
}
