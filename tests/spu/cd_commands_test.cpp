// The CD drive's commands, CUE sheets, sector reads and file lookups on discs the
// tests make: a small ISO9660 image in raw sectors and a short audio track.
#include "quon/spu/libcd.h"
#include "tests/spu/cd_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

int g_posted, g_raised;

void CountPost(void (*callback)())
{
    g_posted++;
    callback();
}

void CountRaise(uint32_t event_class, uint32_t spec)
{
    if (event_class == 0xF0000003u && spec == 0x1000u) g_raised++;
}

const CdKernelHooks k_hooks = {CountPost, CountRaise, nullptr, nullptr};

class CdTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // No audio device opens, so nothing mixes CD audio behind the tests' backs.
        setenv("SDL_AUDIO_DRIVER", "no-such-driver", 1);
        Quon_CdSetKernelHooks(&k_hooks);
        CdSetShellOpen(0);
        CdInit();
        g_posted = g_raised = 0;
        folder = CdTempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        CD_command(CdlStop, nullptr, nullptr);
        std::filesystem::remove_all(folder);
    }
    // A disc of the ISO image (track 1) and a 100-frame audio track (track 2).
    void WriteDisc(const std::vector<uint8_t> &iso)
    {
        CdWriteFile(folder + "data track.bin", CdRawSectors(iso, 0));
        std::vector<uint8_t> audio(400);
        for (size_t i = 0; i < audio.size(); i++) audio[i] = (uint8_t)(i + 1);
        CdWriteFile(folder + "audio.bin", audio);
        CdWriteText(folder + "disc.cue", "FILE \"data track.bin\" BINARY\n"
                                         "  TRACK 01 MODE1/2352\n"
                                         "    INDEX 01 00:00:00\n"
                                         "FILE audio.bin BINARY\n"
                                         "  TRACK 02 AUDIO\n"
                                         "    INDEX 00 00:00:00\n"
                                         "    INDEX 01 00:00:00\n");
        ASSERT_EQ(parse_cue_file((folder + "disc.cue").c_str()), 0);
    }
    std::string folder;
};

std::string Captured(int (*run)(const char *), const char *arg, int *result)
{
    testing::internal::CaptureStderr();
    *result = run(arg);
    return testing::internal::GetCapturedStderr();
}

struct CueCase {
    const char *name;
    const char *sheet;
    int result;
    const char *message; // in the log, or "" for none
    int tracks;
    int start_of_last;
};

TEST_F(CdTest, CueSheets)
{
    CdWriteFile(folder + "ten sectors.bin", std::vector<uint8_t>(10 * 2352));
    CdWriteFile(folder + "b.bin", std::vector<uint8_t>(3 * 2352 + 1));
    std::filesystem::create_directory(folder + "sub");
    // Just past 2 GiB, sparse.
    CdWriteFile(folder + "large.bin", {});
    std::filesystem::resize_file(folder + "large.bin", (uintmax_t{1} << 31) + 1);
    const CueCase cases[] = {
        {"quoted name", "FILE \"ten sectors.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", 0, "", 1, 0},
        {"bare name, two seconds in", "FILE b.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:02:00\n", 0, "", 1, 150},
        {"absolute sectors across files",
         "FILE \"ten sectors.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
         "FILE b.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:02\nTRACK 03 AUDIO\nINDEX 01 01:00:00\n",
         0, "", 3, 10 + 4500},
        {"a file past the first rounds up",
         "FILE b.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "FILE b.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         0, "", 2, 4},
        {"track 0", "FILE b.bin BINARY\nTRACK 00 AUDIO\nINDEX 01 00:00:00\n", -1, "Invalid track number: 0", 0, 0},
        {"track 100", "FILE b.bin BINARY\nTRACK 100 AUDIO\nINDEX 01 00:00:00\n", -1, "Invalid track number: 100", 0, 0},
        {"index first", "FILE b.bin BINARY\nINDEX 01 00:00:00\nTRACK 01 AUDIO\n", -1, "INDEX found before TRACK", 0, 0},
        {"unknown line", "CATALOG 0000000000000\nFILE b.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 0,
         "CUE line not recognized: CATALOG 0000000000000", 1, 0},
        {"no index 01", "FILE b.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n", -1,
         "No valid tracks found in CUE file", 0, 0},
        {"empty", "", -1, "No valid tracks found in CUE file", 0, 0},
        {"missing file", "FILE gone.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 0,
         "Failed to open file for size calculation: ", 1, 0},
        {"a name past the path buffer", nullptr, -1, "CUE FILE name too long", 0, 0},
        {"a file past 2 GiB",
         "FILE large.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nFILE b.bin BINARY\nTRACK 02 AUDIO\n"
         "INDEX 01 00:00:00\n",
         0, "", 2, 450000},
        // A folder opens on Linux; Windows refuses to open it, which is said, and the folder
        // then counts no sectors before the next file.
        {"a folder as a file",
         "FILE sub BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE b.bin BINARY\nTRACK 02 AUDIO\n"
         "INDEX 01 00:00:00\n",
#ifdef _WIN32
         0, "Failed to open file for size calculation: ", 2, 0},
#else
         0, "", 2, 450000},
#endif
    };
    for (const CueCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string sheet = c.sheet ? c.sheet : "FILE " + std::string(600, 'x') + " BINARY\nTRACK 01 AUDIO\n";
        CdWriteText(folder + "t.cue", sheet);
        g_cd.track_count = -1;
        int result;
        std::string log = Captured(parse_cue_file, (folder + "t.cue").c_str(), &result);
        EXPECT_EQ(result, c.result);
        if (*c.message)
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
        if (c.result != 0) continue;
        EXPECT_EQ(g_cd.track_count, c.tracks);
        EXPECT_EQ(g_cd.tracks[c.tracks - 1].start_sector, c.start_of_last);
        EXPECT_EQ(g_cd.tracks[0].path[0], '/');
    }
    int result;
    std::string log = Captured(parse_cue_file, (folder + "none.cue").c_str(), &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("error opening CUE file " + folder + "none.cue"), std::string::npos);
}

// A user's folders and files are often named beyond ASCII; the sheet, its folder and the
// tracks it names all open, and a track's sectors read.
TEST_F(CdTest, ASheetAndItsTracksOpenWhateverTheirNames)
{
    std::string place = folder + "Disques de Zoë 日本/";
    std::filesystem::create_directory(CdHostPath(place));
    std::vector<uint8_t> raw = CdRawSectors(CdIsoImage(), 0);
    CdWriteFile(place + "piste é.bin", raw);
    CdWriteFile(place + "musique ü.bin", std::vector<uint8_t>(2352));
    CdWriteText(place + "disque ü.cue", "FILE \"piste é.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
                                        "FILE \"musique ü.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
    int result;
    std::string log = Captured(parse_cue_file, (place + "disque ü.cue").c_str(), &result);
    ASSERT_EQ(result, 0) << log;
    EXPECT_EQ(log, "");
    ASSERT_EQ(g_cd.track_count, 2);
    EXPECT_EQ(g_cd.tracks[1].start_sector, static_cast<int>(raw.size() / 2352)) << "the first track's size was read";
    uint8_t pos[4], buffer[2048];
    CdIntToPos(23, pos);
    CD_command(CdlSetloc, pos, nullptr);
    ASSERT_EQ(CdReadSectors(1, buffer, 0), 1);
    EXPECT_EQ(std::memcmp(buffer, &raw[23 * 2352 + 16], 2048), 0);
}

TEST_F(CdTest, SectorsAndPositionsConvert)
{
    const struct {
        int sector;
        uint8_t pos[3];
    } cases[] = {
        {0, {0x00, 0x02, 0x00}}, {449849, {0x99, 0x59, 0x74}}, {74, {0x00, 0x02, 0x74}}, {4350, {0x01, 0x00, 0x00}}};
    for (const auto &c : cases) {
        uint8_t pos[4];
        CdIntToPos(c.sector, pos);
        EXPECT_EQ(std::memcmp(pos, c.pos, 3), 0) << c.sector;
        EXPECT_EQ(CdPosToInt(pos), c.sector);
    }
}

TEST_F(CdTest, CommandResultsAndTheirMessages)
{
    WriteDisc(CdIsoImage());
    uint8_t result[8] = {}, param[4] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(CD_command(32, param, result), -1);
    EXPECT_EQ(CD_command(255, param, result), -1);
    EXPECT_EQ(CD_command(CdlNop, nullptr, nullptr), -2);
    EXPECT_EQ(CD_command(CdlSetloc, nullptr, result), -2);
    EXPECT_EQ(CD_command(CdlGetTD, param, nullptr), -2);
    std::string log = testing::internal::GetCapturedStderr();
    for (const char *m : {"com 20 invalid", "com FF invalid", "CdlNop got NULL result", "CdlSetloc got NULL param",
                          "CdlGetTD got NULL param/result"})
        EXPECT_NE(log.find(m), std::string::npos) << m;
    EXPECT_EQ(g_raised, 0);
    // Unnamed commands below 32 succeed, and every command raises the CD event.
    EXPECT_EQ(CD_command(31, nullptr, nullptr), 1);
    EXPECT_EQ(g_raised, 1);
    EXPECT_EQ(CD_command(CdlGetTN, nullptr, result), 1);
    EXPECT_EQ(result[1], 0x01);
    EXPECT_EQ(result[2], 0x02);
    param[0] = 0x02;
    EXPECT_EQ(CD_command(CdlGetTD, param, result), 1);
    EXPECT_EQ(result[1], 0x00); // track 2 starts at sector 26: 00:02:26 on the disc
    EXPECT_EQ(result[2], 0x02);
    param[0] = 0;
    EXPECT_EQ(CD_command(CdlGetTD, param, result), 1); // the end: 26 + 1 sector of audio
    EXPECT_EQ(result[2], 0x02);
    param[0] = 0x05;
    CD_command(CdlGetTD, param, result);
    EXPECT_EQ(g_cd.last_interrupt, 5);
    EXPECT_STREQ(CdCommandName(CdlReadS), "CdlReadS");
    EXPECT_STREQ(CdCommandName(18), "?");
    EXPECT_STREQ(CdCommandName(28), "?");
    EXPECT_STREQ(CdInterruptName(5), "DiskError");
    EXPECT_STREQ(CdInterruptName(6), "none");
}

CdHandler g_line2;
CdHandler KeepLine2(int line, CdHandler handler)
{
    if (line == 2) g_line2 = handler;
    return nullptr;
}

TEST_F(CdTest, TheEntriesWithoutEffectLeaveTheDriveAsItWas)
{
    const CdKernelHooks with_lines = {CountPost, CountRaise, KeepLine2, nullptr};
    Quon_CdSetKernelHooks(&with_lines);
    g_line2 = nullptr;
    CdInit();
    Quon_CdSetKernelHooks(&k_hooks);
    EXPECT_EQ(g_line2, CdLine2Idle) << "initialisation installs the idle handler on line 2";
    WriteDisc(CdIsoImage());
    g_raised = 0;
    static CdState before;
    std::memcpy(&before, &g_cd, sizeof g_cd);
    const struct {
        const char *name;
        void (*entry)(void);
    } idle[] = {{"CdLine2Idle", CdLine2Idle}, {"CdIdleA", CdIdleA}, {"CdIdleB", CdIdleB},
                {"CdIdleC", CdIdleC},         {"CdIdleD", CdIdleD}, {"CdIdleE", CdIdleE},
                {"CdIdleF", CdIdleF},         {"CdIdleG", CdIdleG}, {"CdIdleH", CdIdleH}};
    for (const auto &e : idle) {
        e.entry();
        EXPECT_EQ(std::memcmp(&before, &g_cd, sizeof g_cd), 0) << e.name;
    }
    EXPECT_EQ(CdIdleZero(), 0);
    EXPECT_EQ(std::memcmp(&before, &g_cd, sizeof g_cd), 0) << "CdIdleZero";
    EXPECT_EQ(g_raised, 0);
}

TEST_F(CdTest, TheShellOpenAnswersNopWithAnError)
{
    uint8_t result[8];
    EXPECT_EQ(CD_command(CdlNop, nullptr, result), 1);
    EXPECT_EQ(result[0] & 0x11, 0);
    CdSetShellOpen(1);
    EXPECT_EQ(CD_command(CdlNop, nullptr, result), 255);
    EXPECT_EQ(result[0] & 0x11, 0x11);
    EXPECT_EQ(g_cd.last_interrupt, 5);
    EXPECT_EQ(CdInit(), -1);
    CdSetShellOpen(0);
    EXPECT_EQ(CdInit(), 0);
}

TEST_F(CdTest, PlayNeedsTheAudioModeAndEndsTheTrackThroughTheKernel)
{
    WriteDisc(CdIsoImage());
    uint8_t pos[4], mode = 0, result[8];
    CdIntToPos(26, pos);
    ASSERT_EQ(CD_command(CdlSetloc, pos, nullptr), 1);
    testing::internal::CaptureStderr();
    CD_command(CdlPlay, nullptr, nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[W]["), std::string::npos);
    EXPECT_NE(log.find("[quon_play] CdlModeDA not active, audio will not be played"), std::string::npos);
    EXPECT_EQ(g_cd.playing, 0);
    const uint8_t unity[4] = {128, 0, 128, 0};
    CdSetVolumeMatrix(unity);
    mode = CD_MODE_DA;
    testing::internal::CaptureStderr(); // the audio output fails to open here
    CD_command(CdlSetmode, &mode, nullptr);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(CdIssueCommand(CdlPlay, pos, result), 1);
    int16_t frames[2 * 256];
    EXPECT_EQ(mix_cd_audio(frames, 256), 100);
    EXPECT_EQ(frames[0], 0x0201);
    EXPECT_EQ(g_posted, 1);
    EXPECT_EQ(mix_cd_audio(frames, 256), 0);
}

TEST_F(CdTest, TheVolumeMatrixTakesItsBytesLeftLeftLeftRightRightRightRightLeft)
{
    const uint8_t unity[4] = {128, 0, 127, 0}, crossed[4] = {128, 128, 0, 0};
    CdSetVolumeMatrix(unity);
    EXPECT_TRUE(g_cd.matrix_unity);
    CdSetVolumeMatrix(crossed);
    EXPECT_FALSE(g_cd.matrix_unity);
    EXPECT_EQ(g_cd.matrix[0], 128); // left to left
    EXPECT_EQ(g_cd.matrix[1], 128); // left to right
    EXPECT_EQ(g_cd.matrix[2], 0);   // right to left
    EXPECT_EQ(g_cd.matrix[3], 0);   // right to right
}

TEST_F(CdTest, SectorReadsInTheThreeSizes)
{
    std::vector<uint8_t> iso = CdIsoImage();
    WriteDisc(iso);
    std::vector<uint8_t> raw = CdRawSectors(iso, 0);
    const struct {
        int mode, size, offset;
    } cases[] = {{0x20, 2340, 12}, {0x10, 2328, 24}, {0x00, 2048, 16}};
    for (const auto &c : cases) {
        uint8_t pos[4], buffer[2 * 2340];
        CdIntToPos(CD_ISO_DEEP_FILE, pos);
        CD_command(CdlSetloc, pos, nullptr);
        ASSERT_EQ(CdReadSectors(2, buffer, c.mode), 1) << c.mode;
        for (int s = 0; s < 2; s++)
            EXPECT_EQ(std::memcmp(buffer + s * c.size, &raw[(CD_ISO_DEEP_FILE + s) * 2352 + c.offset], c.size), 0)
                << c.mode << " sector " << s;
        CdPosition(pos);
        EXPECT_EQ(CdPosToInt(pos), CD_ISO_DEEP_FILE + 2);
    }
    // A form-2 sector's data starts after its subheader.
    CdWriteFile(folder + "data track.bin", CdRawSectors(iso, 0, 2));
    CD_command(CdlStop, nullptr, nullptr);
    uint8_t pos[4], buffer[2048];
    CdIntToPos(23, pos);
    CD_command(CdlSetloc, pos, nullptr);
    ASSERT_EQ(CdReadSectors(1, buffer, 0), 1);
    EXPECT_EQ(std::memcmp(buffer, "hello", 5), 0);
    // Past the end of the track's file the read fails.
    CdIntToPos(40, pos);
    CD_command(CdlSetloc, pos, nullptr);
    EXPECT_EQ(CdReadSectors(1, buffer, 0), 0);
}

TEST_F(CdTest, TheArmedSectorAndItsParts)
{
    std::vector<uint8_t> iso = CdIsoImage();
    WriteDisc(iso);
    std::vector<uint8_t> raw = CdRawSectors(iso, 0);
    EXPECT_EQ(read_raw_sector(), 0); // not reading
    uint8_t pos[4];
    CdIntToPos(23, pos);
    uint8_t result[8];
    ASSERT_EQ(CdIssueCommand(CdlReadN, pos, result), 1);
    EXPECT_EQ(read_raw_sector(), 1);
    EXPECT_EQ(std::memcmp(g_cd.sector, &raw[23 * 2352], 2352), 0);
    uint8_t part[64];
    ASSERT_EQ(CdGetSector(part, 2), 1);
    EXPECT_EQ(std::memcmp(part, &raw[23 * 2352 + 12], 8), 0);
    ASSERT_EQ(CdGetSector(part, 16), 1);
    EXPECT_EQ(std::memcmp(part, &raw[23 * 2352 + 24], 64), 0);
    ASSERT_EQ(CdGetSector(part, 2), 1); // the next sector's header
    EXPECT_EQ(std::memcmp(part, &raw[24 * 2352 + 12], 8), 0);
    EXPECT_EQ(CdReadSync(0, result), 0);
    CdIntToPos(400, pos);
    CdIssueCommand(CdlReadN, pos, result);
    EXPECT_EQ(read_raw_sector(), 5);
}

std::string Search(const char *path, CdlFILE *file, bool *found)
{
    testing::internal::CaptureStdout();
    *found = CdSearchFile(file, path) != nullptr;
    return testing::internal::GetCapturedStdout();
}

TEST_F(CdTest, FilesAreFoundTwoLevelsDeep)
{
    WriteDisc(CdIsoImage());
    CdlFILE file{};
    bool found;
    std::string out = Search("\\DIR1\\DIR2\\DEEP.BIN;1", &file, &found);
    ASSERT_TRUE(found) << out;
    EXPECT_EQ(CdPosToInt(file.position), CD_ISO_DEEP_FILE);
    EXPECT_EQ(file.size, CD_ISO_DEEP_SIZE);
    EXPECT_STREQ(file.name, "DEEP.BIN;1");
    EXPECT_NE(out.find("CD_newmedia: 4 dir entries found"), std::string::npos) << out;
    EXPECT_NE(out.find("\\DIR1\\DIR2\\DEEP.BIN;1:  found"), std::string::npos) << out;
    // The second lookup reads nothing new from the disc.
    out = Search("\\ROOT.TXT", &file, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(out.find("CD_newmedia"), std::string::npos) << out;
    const struct {
        const char *path, *line;
    } misses[] = {
        {"\\DIR1\\NOPE.BIN;1", "\\DIR1\\NOPE.BIN;1: not found"},
        {"\\DIR2\\DEEP.BIN;1", "\\DIR2\\DEEP.BIN;1: dir was not found"},
        {"\\OTHER\\DIR2\\DEEP.BIN;1", "dir was not found"},
        {"\\A\\B\\C\\D\\E\\F\\G\\H\\I.BIN", "path level (9) error"},
        {"", "path level (0) error"},
    };
    for (const auto &m : misses) {
        out = Search(m.path, &file, &found);
        EXPECT_FALSE(found) << m.path;
        EXPECT_NE(out.find(m.line), std::string::npos) << out;
    }
}

struct BrokenDisc {
    const char *name;
    void (*spoil)(std::vector<uint8_t> &iso);
    size_t keep_sectors; // the image cut to this many (0: whole)
    const char *line;
};

TEST_F(CdTest, TruncatedAndCorruptedImagesAreRefused)
{
    const BrokenDisc cases[] = {
        {"cut before the volume descriptor", nullptr, 10, "CD_newmedia: Read error in cd_read(PVD)"},
        {"cut before the path table", nullptr, 18, "CD_newmedia: Read error (PT:00000012)"},
        {"no volume descriptor", [](std::vector<uint8_t> &iso) { iso[16 * 2048 + 1] = 'X'; }, 0,
         "CD_newmedia: Disc format error in cd_read(PVD)"},
        {"a path table larger than allowed", [](std::vector<uint8_t> &iso) { iso[16 * 2048 + 134] = 0x7F; }, 0,
         "CD_newmedia: Disc format error in cd_read(PVD)"},
        // DIR2's path table entry follows the root's (10 bytes), DIR1's (12) and OTHER's (14).
        {"a directory past the end", [](std::vector<uint8_t> &iso) { iso[18 * 2048 + 36 + 2] = 0xF0; }, 0,
         "dir was not found"},
        {"a record shorter than its fields",
         [](std::vector<uint8_t> &iso) {
             uint8_t *dir2 = &iso[21 * 2048];
             dir2[34 + 34] = 20;
         },
         0, "not found"},
        {"a name longer than its record",
         [](std::vector<uint8_t> &iso) {
             uint8_t *dir2 = &iso[21 * 2048];
             dir2[34 + 34 + 32] = 200;
         },
         0, "not found"},
        {"a parent that comes later", [](std::vector<uint8_t> &iso) { iso[18 * 2048 + 10 + 6] = 4; }, 0,
         "CD_newmedia: 1 dir entries found"},
    };
    for (const BrokenDisc &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> iso = CdIsoImage();
        if (c.spoil) c.spoil(iso);
        if (c.keep_sectors) iso.resize(c.keep_sectors * 2048);
        CD_command(CdlStop, nullptr, nullptr);
        WriteDisc(iso);
        CdlFILE file{};
        bool found;
        std::string out = Search("\\DIR1\\DIR2\\DEEP.BIN;1", &file, &found);
        EXPECT_FALSE(found);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
}

} // namespace
