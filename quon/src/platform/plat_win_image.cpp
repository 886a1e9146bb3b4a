#include "platform/plat_image.h"

#include <windows.h>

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
