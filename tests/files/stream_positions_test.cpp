// Positions in C streams past 2 GiB, which a 32-bit long (Windows') cannot hold.
#include "platform/plat_seek.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

// Seeking and telling are checked beyond the range of a signed 32-bit number by marking one byte
// of a large file and reading it back, with positions also taken from the end.
TEST(StreamPositions, ReachPastTwoGibibytes)
{
    const char *tmp = getenv("TEST_TMPDIR");
    fs::path file = (tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path()) /
                    ("skv-positions-" + std::to_string(std::random_device()()) + ".bin");
    // 2^31 + 5 is 2147483653, past the signed 32-bit maximum of 2147483647. The 4096 more keep the
    // end apart from the mark.
    const int64_t mark = (int64_t{1} << 31) + 5, size = mark + 4096;
    // Sparse: only the marked byte is written.
    std::ofstream(file, std::ios::binary).close();
    fs::resize_file(file, static_cast<uintmax_t>(size));
    {
        // Opened for reading as well, because out alone would truncate the file and lose its size.
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(mark);
        out.put('Q');
        ASSERT_TRUE(out.good());
    }
    FILE *f = fopen(file.string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Plat_FileSeek(f, 0, SEEK_END), 0);
    EXPECT_EQ(Plat_FileTell(f), size);
    EXPECT_EQ(Plat_FileSeek(f, mark, SEEK_SET), 0);
    EXPECT_EQ(fgetc(f), 'Q');
    EXPECT_EQ(Plat_FileTell(f), mark + 1);
    EXPECT_EQ(Plat_FileSeek(f, -1, SEEK_END), 0);
    EXPECT_EQ(Plat_FileTell(f), size - 1);
    fclose(f);
    fs::remove(file);
}
