#pragma once
// The running program's image as the system loaded it: where it lies and where its
// named sections are. Main thread; the answers are found once and kept.
#include <cstdint>

struct PlatImageSection {
    uint8_t *address;
    uint64_t size;
};

// The address the image was loaded at (0 when it cannot be learned).
uint64_t Plat_ImageBase(void);
// The bytes from that address to the end of the image's last loaded part.
uint64_t Plat_ImageSize(void);
// 1 with the place of the first section of that name, or 0 when the image has none.
int Plat_ImageSection(const char *name, PlatImageSection *out);
// Copies n bytes of the image's code from the address given as they would lie at base 0:
// each word the loader moved to fit the image's place holds its offset from the image base,
// so the copy reads the same wherever the image was loaded. Bytes outside the image are
// copied as they lie.
void Plat_ImageCopyUnmoved(uint8_t *out, const uint8_t *from, uint64_t n);
