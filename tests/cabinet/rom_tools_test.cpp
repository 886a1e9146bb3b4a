// The ROM image dump into a temporary host folder, and the disc loader on a small
// disc image each test writes.
#include "game/cabinet/rom_dump.h"
#include "game/cabinet/rom_loaders.h"
#include "game/main/ram_layout.h"
#include "port/board_memory.h"
#include "tests/files/host_fixture.h"
#include "tests/spu/cd_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

// Checks a ROM dump to host files and a loader that reads files from a disc image. The dump tests
// pass a made-up image to dump_rom_image and read both results back through host_file, which
// answers "<missing>" for a file it cannot open. The disc tests write an image and a cue sheet,
// open them, step cd_file_step until its record is done, and compare RAM with deep_byte. The last
// test checks that rom_loader_idle leaves the shared RomRead and RomStream records alone.
static std::string host_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RomDump : public HostFiles {
  protected:
    // 300 bytes of 0xFF carry both sums past 16 bits; then 0x1234 as a word.
    std::vector<uint8_t> image = [] {
        std::vector<uint8_t> v(ROM_DUMP_BYTES, 0);
        std::memset(v.data(), 0xFF, 300);
        // The low byte comes first, so these two make the word 0x1234. Swapping them would change
        // the word sum but not the byte sum.
        v[300] = 0x34;
        v[301] = 0x12;
        return v;
    }();
    fs::path folder() const
    {
        return Root() / "sim:ROMFILE";
    }
};

TEST_F(RomDump, TheImageAndItsSumsGoIntoTheHostFolder)
{
    // The dump does not create this folder and fails without it, as the next test shows.
    fs::create_directory(folder());
    ASSERT_EQ(dump_rom_image(image.data(), 0x1A), 0);
    // Words: 150 x 0xFFFF + 0x1234 = 0x119E; bytes: 300 x 0xFF + 0x34 + 0x12 = 0x2B1A (16 bits each).
    EXPECT_EQ(RomDumpWordSum, 0x119E);
    EXPECT_EQ(RomDumpByteSum, 0x2B1A);
    // The number becomes four hex digits in the name: 0x1A gives 001A, and 2 gives 0002.
    EXPECT_EQ(host_file(folder() / "QOX001A.SUM"), "WORD= 119EH\nBYTE= 2B1AH\n");
    std::string rom = host_file(folder() / "QOX001A.ROM");
    ASSERT_EQ(rom.size(), ROM_DUMP_BYTES);
    EXPECT_EQ(std::memcmp(rom.data(), image.data(), ROM_DUMP_BYTES), 0);
    EXPECT_FALSE(fs::exists("sim:ROMFILE")) << "nothing is written outside the host folder";
}

TEST_F(RomDump, AFileThatCannotBeCreatedFailsTheDump)
{
    struct Case {
        const char *name;
        bool folder, sum_is_a_folder;
        const char *rom, *sum;
    } cases[] = {
        {"no folder for the dumps", false, false, "<missing>", "<missing>"},
        {"a folder where the sums go", true, true, "image", "<missing>"},
    };
    for (const Case &c : cases) {
        fs::remove_all(folder());
        if (c.folder) fs::create_directory(folder());
        // A folder with the file's name keeps that file from being created. The image is written
        // before the sums, so it stays behind complete although the dump returns 1.
        if (c.sum_is_a_folder) fs::create_directory(folder() / "QOX0002.SUM");
        EXPECT_EQ(dump_rom_image(image.data(), 2), 1) << c.name;
        std::string rom = host_file(folder() / "QOX0002.ROM");
        // A full image is reduced to one word, so a mismatch does not print the whole dump.
        EXPECT_EQ(rom.size() == ROM_DUMP_BYTES ? "image" : rom, c.rom) << c.name;
        if (!c.sum_is_a_folder) {
            EXPECT_EQ(host_file(folder() / "QOX0002.SUM"), c.sum) << c.name;
        }
    }
}

class CdLoader : public testing::Test {
  protected:
    void SetUp() override
    {
        folder = CdTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        CdWriteFile(folder + "data.bin", CdRawSectors(CdIsoImage(), 0));
        // MODE1/2352 means raw sectors: 2352 bytes each in the file, of which 2048 are data. The
        // tests below count in those 2048 bytes.
        CdWriteText(folder + "disc.cue", "FILE data.bin BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
        CdSetShellOpen(0);
        CdInit();
        ASSERT_EQ(parse_cue_file((folder + "disc.cue").c_str()), 0);
    }
    void TearDown() override
    {
        // The drive stops before the folder with its disc image is deleted.
        CD_command(CdlStop, nullptr, nullptr);
        fs::remove_all(folder);
    }
    // Runs the loader until it is done; the steps it took.
    static int load(CdFileLoader *c, uint8_t *destination, const char *name)
    {
        *c = {};
        c->state = ROM_STREAM_OPEN;
        c->destination = destination;
        c->name = name;
        testing::internal::CaptureStdout(); // the lookup's own lines
        int steps = 0;
        // A loader that never finishes stops after 10 steps, which the callers that compare the
        // count then see.
        while (c->state != ROM_STREAM_DONE && steps < 10) {
            cd_file_step(c);
            steps++;
        }
        testing::internal::GetCapturedStdout();
        return steps;
    }
    std::string folder;
};

static uint8_t deep_byte(uint32_t i)
{
    return static_cast<uint8_t>(i * 13);
}

TEST_F(CdLoader, AFileIsReadInWholeSectors)
{
    uint8_t *load_buffer = ConsoleRamImage + RAM_LOAD_BUFFER;
    std::memset(load_buffer, 0xAA, 3 * 2048);
    CdFileLoader c;
    ASSERT_EQ(load(&c, load_buffer, "\\DIR1\\DIR2\\DEEP.BIN;1"), 2);
    EXPECT_EQ(CdMode(), 0x80);
    EXPECT_EQ(c.file.size, CD_ISO_DEEP_SIZE);
    for (uint32_t i = 0; i < CD_ISO_DEEP_SIZE; i++) ASSERT_EQ(load_buffer[i], deep_byte(i)) << i;
    // Two sectors for 3000 bytes: the rest of the second is the disc's, the third is not read.
    for (uint32_t i = CD_ISO_DEEP_SIZE; i < 4096; i++) ASSERT_EQ(load_buffer[i], 0) << i;
    EXPECT_EQ(load_buffer[4096], 0xAA);
    uint8_t at[4];
    CdPosition(at);
    // The drive stands just behind the last sector read, so first sector + 2 confirms that two
    // were taken.
    EXPECT_EQ(CdPosToInt(at), CD_ISO_DEEP_FILE + 2);
}

TEST_F(CdLoader, AMissingFileEndsTheLoaderWithoutARead)
{
    uint8_t *load_buffer = ConsoleRamImage + RAM_LOAD_BUFFER;
    std::memset(load_buffer, 0xAA, 2048);
    CdFileLoader c;
    EXPECT_EQ(load(&c, load_buffer, "\\DIR1\\NOPE.BIN;1"), 1);
    EXPECT_EQ(CdMode(), 0) << "the mode is left alone";
    EXPECT_EQ(load_buffer[0], 0xAA);
}

TEST_F(CdLoader, ADestinationWithLessRoomTakesTheSectorsThatFit)
{
    uint32_t room = ram_room(ConsoleRamImage + RAM_LOAD_BUFFER);
    // With 3000 bytes left, one sector of 2048 fits and a second would end at 4096, so the last
    // 952 bytes must keep their 0xAA. Byte 2047 of the file is 0xF3, which the fill cannot be
    // mistaken for.
    uint8_t *near_end = ConsoleRamImage + RAM_LOAD_BUFFER + room - 3000;
    ASSERT_EQ(ram_room(near_end), 3000u);
    std::memset(near_end, 0xAA, 3000);
    CdFileLoader c;
    load(&c, near_end, "\\DIR1\\DIR2\\DEEP.BIN;1");
    EXPECT_EQ(near_end[2047], deep_byte(2047));
    for (uint32_t i = 2048; i < 3000; i++) ASSERT_EQ(near_end[i], 0xAA) << i;
    EXPECT_EQ(load(&c, nullptr, "\\DIR1\\DIR2\\DEEP.BIN;1"), 2) << "no destination reads nothing";
}

TEST(RomLoaderIdle, TheSelectedFileAndTheStreamStayAsTheyWere)
{
    RomRead = {3, 100, ConsoleRamImage + 8, {1, 2, 3}};
    RomStream = {ROM_STREAM_COPYING, nullptr, "TIM/A.TIM", {1, 40, ConsoleRamImage + 16, {4, 5, 6}}, 9};
    // Comparing raw copies covers every field, including one added to the records later.
    uint8_t read[sizeof RomRead], stream[sizeof RomStream];
    memcpy(read, &RomRead, sizeof read);
    memcpy(stream, &RomStream, sizeof stream);
    rom_loader_idle();
    EXPECT_EQ(memcmp(&RomRead, read, sizeof read), 0);
    EXPECT_EQ(memcmp(&RomStream, stream, sizeof stream), 0);
}
