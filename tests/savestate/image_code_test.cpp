// The image's code as it would lie at base 0, which the build hash covers.
#include "platform/plat_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// A word the loader moved, cut by the end of a read, is taken back in each of its parts.
TEST(ImageCode, ReadsTheSameInPiecesAsWhole)
{
    PlatImageSection text = {};
    ASSERT_TRUE(Plat_ImageSection(".text", &text));
    std::vector<uint8_t> whole(text.size);
    Plat_ImageCopyUnmoved(whole.data(), text.address, text.size);
    // The first byte that differs from the code as it lies is inside a moved word (on ELF
    // there is none, and the copy is the code as it lies).
    uint64_t moved = 0;
    while (moved < text.size && whole[moved] == text.address[moved]) ++moved;
    constexpr uint64_t k_window = 16;
    uint64_t from = moved == text.size ? 0 : moved < 8 ? 0 : moved - 8;
    ASSERT_LE(from + k_window, text.size);
    for (uint64_t cut = 1; cut < k_window; ++cut) {
        uint8_t pieces[k_window];
        Plat_ImageCopyUnmoved(pieces, text.address + from, cut);
        Plat_ImageCopyUnmoved(pieces + cut, text.address + from + cut, k_window - cut);
        EXPECT_EQ(memcmp(pieces, &whole[from], k_window), 0) << "cut after " << cut << " bytes";
    }
}
