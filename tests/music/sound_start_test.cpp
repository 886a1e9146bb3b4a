// The sample bank found in the fixed ROM's directory, the synthetic set's bank played
// through the sound library, and the WAV recorder's counts.
#include "port/music/sound_start.h"
#include "quon/spu/spu.h"
#include "sdklib/sound/sound.h"
#include "tests/fixtures/romset_parts.h"
#include "tests/support/pipe_reader.h"
#include "tests/support/reasons.h"
#include "tests/support/small_fs.h"
#include "tests/support/temp_folders.h"
#include "tests/support/wav_read.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

constexpr uint32_t DIRECTORY = 0x3F8000, FIXED_BASE = 0x1F000000, MAIN_SIZE = 855600;

struct Entry {
    const char *name;
    uint32_t address, size;
};

// A fixed ROM holding a bank at 0x100000 + 0x6A820 and the given directory.
std::vector<uint8_t> FixedRom(const std::vector<Entry> &entries)
{
    std::vector<uint8_t> rom(0x400000, 0);
    uint8_t *bank = &rom[0x100000 + 0x6A820];
    std::memcpy(bank, "pBAV", 4);
    const uint32_t total = 419344;
    std::memcpy(bank + 12, &total, 4);
    bank[4132 + 5] = 0xB0; // a byte of the body, to see the copy
    for (size_t i = 0; i < entries.size(); i++) {
        uint8_t *e = &rom[DIRECTORY + 32 * i];
        std::strncpy(reinterpret_cast<char *>(e), entries[i].name, 24);
        std::memcpy(e + 24, &entries[i].address, 4);
        std::memcpy(e + 28, &entries[i].size, 4);
    }
    return rom;
}

TEST(SoundFindBank, DirectoryCases)
{
    const uint32_t at = FIXED_BASE + 0x100000;
    const struct {
        const char *name;
        std::vector<Entry> entries;
        int result;
    } cases[] = {
        {"found", {{"MAIN.BIN", at, MAIN_SIZE}}, 0},
        {"after empty names", {{"", 0, 0}, {"", 0, 0}, {"A.TIM", at, 10}, {"MAIN.BIN", at, MAIN_SIZE}}, 0},
        {"a longer name", {{"MAIN.BINX", at, MAIN_SIZE}}, -1},
        {"lower case", {{"main.bin", at, MAIN_SIZE}}, -1},
        {"one byte short", {{"MAIN.BIN", at, MAIN_SIZE - 1}}, -1},
        {"larger", {{"MAIN.BIN", at, MAIN_SIZE + 1000}}, 0},
        {"a second entry is never looked at", {{"MAIN.BIN", at, 10}, {"MAIN.BIN", at, MAIN_SIZE}}, -1},
        {"below the fixed ROM", {{"MAIN.BIN", FIXED_BASE - 0x100, MAIN_SIZE}}, -1},
        {"past the image's end", {{"MAIN.BIN", FIXED_BASE + 0x400000 - MAIN_SIZE + 1, MAIN_SIZE}}, -1},
        {"a size that wraps 32 bits", {{"MAIN.BIN", at, 0xFFF00000}}, -1},
        {"no entry", {}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rom = FixedRom(c.entries);
        std::memset(PortSampleBankHeader, 0, sizeof PortSampleBankHeader);
        testing::internal::CaptureStderr();
        EXPECT_EQ(PortSoundFindBank(rom.data()), c.result);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.result == 0) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(std::memcmp(PortSampleBankHeader, "pBAV", 4), 0);
            EXPECT_EQ(PortSampleBankBody[5], 0xB0);
        } else {
            EXPECT_EQ(err, "[sound] no sample bank in the ROM's MAIN.BIN\n");
        }
    }
}

TEST(SoundFindBank, TheBankMustBeAtItsPlaceAndFitItsBuffers)
{
    const uint32_t at = FIXED_BASE + 0x100000;
    std::vector<uint8_t> rom = FixedRom({{"MAIN.BIN", at, MAIN_SIZE}});
    uint8_t *bank = &rom[0x100000 + 0x6A820];
    const struct {
        const char *name;
        size_t offset;
        uint8_t value;
    } spoils[] = {{"magic", 0, 'q'}, {"total size", 12, 0x11}};
    for (const auto &s : spoils) {
        std::vector<uint8_t> bad = rom;
        bad[0x100000 + 0x6A820 + s.offset] = s.value;
        testing::internal::CaptureStderr();
        EXPECT_EQ(PortSoundFindBank(bad.data()), -1) << s.name;
        testing::internal::GetCapturedStderr();
    }
    // A header whose samples add up to more than the body buffer holds.
    bank[4] = 7;
    bank[18] = 1;
    bank[22] = 1;
    uint8_t *sizes = bank + 32 + 16 * 128 + 512;
    sizes[2] = 0xFF;
    sizes[3] = 0xFF; // 65535 x 8 bytes
    testing::internal::CaptureStderr();
    EXPECT_EQ(PortSoundFindBank(rom.data()), -1);
    testing::internal::GetCapturedStderr();
}

// The synthetic set's MAIN.BIN bank, opened and played the way the game plays its effects.
TEST(SyntheticBank, EveryToneOfItsThreeProgramsSoundsFromTheNextTick)
{
    std::vector<uint8_t> fixed = romset_fixed_rom();
    ASSERT_EQ(PortSoundFindBank(fixed.data()), 0);
    Quon_SpuInit();
    SoundSystemInit();
    SetMasterVolume(127, 127);
    int slot = OpenSoundBankHeader(PortSampleBankHeader, -1);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(TransferSoundBankBody(PortSampleBankBody, slot), slot);
    std::vector<int> crossings;
    for (int program = 0; program < 3; program++) {
        for (int tone = 0; tone < 16; tone++) {
            SCOPED_TRACE(program * 16 + tone);
            static int16_t out[2 * 4096];
            Quon_SpuMix(out, 4096); // the note before ends
            const int note = program == 0 ? (tone <= 6 ? 60 : 64) : program == 1 ? (tone <= 6 ? 64 : 60) : 60;
            ASSERT_EQ(PlayNote(8, slot, program, tone, note, 0, 127, 127), 8);
            SoundTick();
            Quon_SpuMix(out, 4096);
            int peak = 0, crossing = 0;
            for (int i = 0; i < 4096; i++) {
                peak = std::max(peak, std::abs((int)out[2 * i]));
                if (i > 0 && (out[2 * i - 2] < 0) != (out[2 * i] < 0)) crossing++;
            }
            EXPECT_GT(peak, 2000);
            crossings.push_back(crossing);
        }
    }
    // Each sample has a pitch of its own, rising through the bank.
    for (size_t i = 1; i < crossings.size(); i++) EXPECT_GT(crossings[i], crossings[i - 1]) << i;
}

TEST(SoundWav, HeaderFields)
{
    uint8_t header[44];
    PortWavHeader(header, 100);
    const uint8_t expected[44] = {'R', 'I', 'F', 'F', 0xB4, 1, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                  ' ', 16,  0,   0,   0,    1, 0,   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1,
                                  2,   0,   4,   0,   16,   0, 'd', 'a', 't', 'a',  0x90, 1,   0,   0};
    EXPECT_EQ(std::memcmp(header, expected, 44), 0); // 436 and 400
}

TEST(SoundWav, SixtyBlanksWrite44228Frames)
{
    std::string path = testing::TempDir() + "skv_sound_wav_test.wav";
    ASSERT_EQ(PortWavOpen(path.c_str()), 0);
    for (int frame = 0; frame < 60; frame++) PortWavFrame();
    PortWavFinish();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(path.c_str());
    ASSERT_EQ(wav.size(), 44u + 4 * 44228);
    uint8_t header[44];
    PortWavHeader(header, 44228);
    EXPECT_EQ(std::memcmp(wav.data(), header, 44), 0);
    EXPECT_EQ(PortWavOpen("/nonexistent-folder/x.wav"), -1);
}

// What a kill leaves at any moment: a header that counts samples the file holds, all of
// them but the last second's at most.
TEST(SoundWav, TheHeaderCountsTheSamplesAsTheFileGrows)
{
    char name[] = "/tmp/skv-wav-XXXXXX";
    ASSERT_NE(TempFolderMake(name), nullptr);
    std::string path = std::string(name) + "/grow.wav";
    ASSERT_EQ(PortWavOpen(path.c_str()), 0);
    for (int vblank = 1; vblank <= 120; vblank++) {
        PortWavFrame();
        Wav wav = ReadWav(path);
        ASSERT_GE(wav.bytes.size(), 44u) << vblank;
        uint32_t counted = wav.Get32(40);
        EXPECT_EQ(wav.Get32(4), 36 + counted) << vblank;
        EXPECT_EQ(counted % 4, 0u) << vblank;
        EXPECT_LE(counted, wav.bytes.size() - 44) << vblank;
        EXPECT_LT(vblank * 737.1364936048326 * 4 - counted, 4 * 44100) << vblank;
    }
    PortWavFinish();
    Wav done = ReadWav(path);
    EXPECT_EQ(done.Frames(), 88456u);
    EXPECT_EQ(done.Get32(40), 4 * done.Frames());
    std::filesystem::remove_all(name);
}

// A pipe's header is never rewritten: its sizes say the length is unknown, so that a reader
// takes the samples up to the end of the stream instead of none.
TEST(SoundWav, ARecordingIntoAPipeHoldsOneHeaderOfUnknownLengthAndTheSamples)
{
    PipeReader reader;
    ASSERT_TRUE(PipeReaderStart(&reader, SIZE_MAX));
    ASSERT_EQ(PortWavOpen(reader.path.c_str()), 0);
    for (int vblank = 0; vblank < 60; vblank++) PortWavFrame();
    PortWavFinish();
    PipeReaderJoin(&reader);
    ASSERT_EQ(reader.got.size(), 44u + 4 * 44228);
    Wav wav{reader.got};
    EXPECT_EQ(wav.Get32(4), 0xFFFFFFFFu) << "RIFF size";
    EXPECT_EQ(wav.Get32(40), 0xFFFFFFFFu) << "data size";
    uint8_t header[44];
    PortWavHeader(header, 0);
    EXPECT_EQ(std::memcmp(reader.got.data() + 8, header + 8, 32), 0) << "the format as a file's";
}

// A pipe that cannot be opened yet is a recording to another program: said once, and waited
// for. A FIFO waits for its reader; a named pipe has one from the start, and what waits there
// is a pipe whose every instance another writer holds.
TEST(SoundWav, APipeThatCannotBeOpenedYetIsWaitedForAfterSayingSo)
{
    PipeReader reader;
    ASSERT_TRUE(PipeReaderStartShut(&reader, SIZE_MAX));
    testing::internal::CaptureStderr();
    std::atomic<bool> opened = false;
    int result = -1;
    std::thread writer([&] {
        result = PortWavOpen(reader.path.c_str());
        opened = true;
        for (int vblank = 0; vblank < 60 && result == 0; vblank++) PortWavFrame();
        PortWavFinish();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    bool waited = !opened;
    PipeReaderLetIn(&reader);
    writer.join();
    std::string err = testing::internal::GetCapturedStderr();
    PipeReaderJoin(&reader);
    EXPECT_TRUE(waited) << err;
    ASSERT_EQ(result, 0) << err;
#ifdef _WIN32
    std::string said = "[sound] " + reader.path +
                       " is a named pipe whose every instance is busy: the recording waits for a free one\n";
#else
    std::string said = "[sound] " + reader.path + " is a FIFO: the recording waits for a program to read it\n";
#endif
    size_t at = err.find(said);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find("[sound]", at + 1), std::string::npos) << "said once\n" << err;
    EXPECT_EQ(reader.got.size(), 44u + 4 * 44228);
}

// A device that is always full, or on Windows a full small drive, refuses the header: the
// recording never starts, and says why.
TEST(SoundWav, AFileThatRefusesTheHeaderIsReportedWithItsReason)
{
#ifdef _WIN32
    char name[] = "/tmp/skv-wav-XXXXXX";
    ASSERT_NE(TempFolderMake(name), nullptr);
    {
        SmallFs disk(std::string(name) + "/disk", false);
        if (!disk.mounted) GTEST_SKIP() << disk.why;
        ASSERT_TRUE(disk.fill());
        std::string path = disk.path + "/full.wav";
        testing::internal::CaptureStderr();
        EXPECT_EQ(PortWavOpen(path.c_str()), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[sound] cannot write " + path + ": " + reason_disk_full() + "\n");
    }
    std::filesystem::remove_all(name);
#else
    testing::internal::CaptureStderr();
    EXPECT_EQ(PortWavOpen("/dev/full"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[sound] cannot write /dev/full: No space left on device\n");
#endif
}

// A reader that goes away is a failed write: said once, and the program goes on.
TEST(SoundWav, APipeWhoseReaderLeavesStopsTheRecording)
{
    PipeReader reader;
    ASSERT_TRUE(PipeReaderStart(&reader, 1000));
    testing::internal::CaptureStderr();
    ASSERT_EQ(PortWavOpen(reader.path.c_str()), 0);
    for (int vblank = 0; vblank < 60; vblank++) PortWavFrame();
    PortWavFinish();
    std::string err = testing::internal::GetCapturedStderr();
    PipeReaderJoin(&reader);
    EXPECT_EQ(reader.got.size(), 1000u);
    std::string stopped = "[sound] cannot write " + reader.path + ": " + reason_reader_gone() + "; recording stopped\n";
    size_t said = err.find(stopped);
    EXPECT_NE(said, std::string::npos) << err;
    EXPECT_EQ(err.find("cannot write", said + stopped.size()), std::string::npos) << "said once\n" << err;
}

// The RIFF size is 36 + the data's bytes, both 32 bits, and the data is whole frames: the
// recording stops at the largest count that keeps both exact.
TEST(SoundWav, TheHeaderCountsUpToItsLargestExactSize)
{
    const uint32_t largest = 1073741814; // 4 x it + 36 = 0xFFFFFFFC
    const struct {
        uint32_t written, wanted, write;
    } cases[] = {
        {0, 2048, 2048}, {largest - 2048, 2048, 2048}, {largest - 737, 2048, 737}, {largest - 1, 738, 1},
        {largest, 1, 0},
    };
    for (const auto &c : cases) {
        uint32_t write = PortWavFramesToWrite(c.written, c.wanted);
        EXPECT_EQ(write, c.write) << c.written;
        EXPECT_LE(36 + 4 * (uint64_t)(c.written + write), 0xFFFFFFFFu) << c.written;
    }
    EXPECT_GT(36 + 4 * ((uint64_t)largest + 1), 0xFFFFFFFFu) << "one frame more no longer fits";
    uint8_t header[44];
    PortWavHeader(header, largest);
    uint32_t riff, data;
    std::memcpy(&riff, header + 4, 4);
    std::memcpy(&data, header + 40, 4);
    EXPECT_EQ(riff, 0xFFFFFFFCu);
    EXPECT_EQ(data, 0xFFFFFFD8u);
}

} // namespace
