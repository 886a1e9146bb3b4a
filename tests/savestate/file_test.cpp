// State files over stand-in owners: the written layout, the reader's verdict on damaged
// files, loads that change nothing when refused, and the temporary file.
#include "platform/plat_image.h"
#include "tests/savestate/fake_owners.h"
#include "tests/savestate/fake_sections.h"
#include "tests/support/file_bytes.h"
#include "tests/support/reasons.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/small_fs.h"
#include "tests/support/special_file.h"
#include "tests/support/temp_folders.h"
#include "tests/support/temporary_names.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Truncation matters here: a shorter damaged copy written over a longer file must not keep the old
// tail.
void write_bytes(const fs::path &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the word out because offsets in a file need not be aligned for a uint64_t. The caller
// must leave 8 bytes from the offset on.
uint64_t get64(const Bytes &b, size_t at)
{
    uint64_t v;
    memcpy(&v, b.data() + at, 8);
    return v;
}

void put64(Bytes &b, size_t at, uint64_t v)
{
    memcpy(b.data() + at, &v, 8);
}

void put32(Bytes &b, size_t at, uint32_t v)
{
    memcpy(b.data() + at, &v, 4);
}

// Makes the header's payload length and CRC agree with the bytes after it again.
void reseal(Bytes &b)
{
    // The header takes 40 bytes, so the buffer must hold at least that many or the subtraction
    // wraps. With exactly 40 the length becomes 0 and the CRC is that of no bytes.
    uint32_t length = static_cast<uint32_t>(b.size() - 40);
    put32(b, 32, length);
    // The CRC covers the payload alone. Header fields such as the version or the image base can
    // therefore be changed without resealing.
    put32(b, 36, static_cast<uint32_t>(crc32_z(crc32(0, Z_NULL, 0), b.data() + 40, length)));
}

// Offsets in a file: each block's length word, then the snapshot header.
struct Layout {
    size_t length_at[STATE_BLOCK_COUNT];
    size_t snapshot_at;
};

// Steps from one length word to the next by trusting each length, so it is meant for an undamaged
// file. If the first block held 96 bytes, its length word would be at 40 and the next one at 40 +
// 8 + 96 = 144.
Layout layout_of(const Bytes &b)
{
    Layout l;
    size_t at = 40;
    for (size_t &length_at : l.length_at) {
        length_at = at;
        at += 8 + get64(b, at);
    }
    l.snapshot_at = at;
    return l;
}

class StateFile : public testing::Test {
  protected:
    void SetUp() override
    {
        // Leaves the two game sections and FakeCurrentThread alone, so these are set by hand just
        // below.
        FakeReset();
        memset(FakeGameData, 0x3C, sizeof FakeGameData);
        memset(FakeGameBss, 0xC3, sizeof FakeGameBss);
        // Points into this program's own image, which makes it an address that a load has to bring
        // back.
        FakeCurrentThread = FakeGameData + 16;
        char name[] = "/tmp/skv-statefile-XXXXXX";
        ASSERT_NE(TempFolderMake(name), nullptr);
        dir = name;
        path = dir / "state1.skvstate";
        // GoogleTest allows one stderr capture at a time, so it is closed before the assertion,
        // which could leave the function early.
        testing::internal::CaptureStderr();
        state = PortStateCreate(STATE_VRAM_CPU, STATE_AUDIO_ALL, 1);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(state, nullptr);
    }
    void TearDown() override
    {
        PortStateFree(state);
        // The pool outlives a test. Emptying it lets the next good_file get record 0 again, which
        // the tests rely on when they switch to that record.
        for (int i = 0; i < CORO_COUNT; ++i) PortCoroFree(PortCoroPoolRecord(i));
        fs::remove_all(dir);
    }
    // A good file of the running system, with one coroutine in use.
    Bytes good_file(void)
    {
        // Runs the new coroutine up to its first switch back, so its stack holds a count of 1 when
        // the capture is taken.
        PortCoroSwitch(PortCoroCreate(FakeCountingBody, nullptr));
        EXPECT_EQ(PortStateCapture(state, nullptr), 0);
        EXPECT_EQ(PortStateWriteFile(state, path.string().c_str()), 0) << SDL_GetError();
        return ReadFileBytes(path);
    }
    // Loads the file into the running system with a second state (the hotkey path).
    int load(void)
    {
        testing::internal::CaptureStderr();
        // Reads into a state of its own, so the fixture's state is not what gets restored.
        int rc = PortStateLoadFile(path.string().c_str());
        testing::internal::GetCapturedStderr();
        return rc;
    }
    // Nothing in the folder but the state file and the names given: no temporary file is left.
    bool no_temporary(std::vector<std::string> others = {})
    {
        // The state file itself is allowed but not required, so this also holds when nothing was
        // written.
        others.push_back(path.filename().string());
        for (const fs::directory_entry &e : fs::directory_iterator(dir))
            if (std::find(others.begin(), others.end(), e.path().filename()) == others.end()) return false;
        return true;
    }
    fs::path dir, path;
    SaveState *state = nullptr;
};

TEST_F(StateFile, WrittenFileHasTheHeaderAndTheBlocksInOrder)
{
    Bytes b = good_file();
    ASSERT_GE(b.size(), 40u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "SKVSTATE");
    // The header runs: magic at 0, version at 8, a reserved word at 12, build hash at 16, image
    // base at 24, payload length at 32, CRC at 36. The payload starts at 40.
    uint32_t version, reserved, length, crc;
    memcpy(&version, &b[8], 4);
    memcpy(&reserved, &b[12], 4);
    memcpy(&length, &b[32], 4);
    memcpy(&crc, &b[36], 4);
    EXPECT_EQ(version, 2u);
    EXPECT_EQ(reserved, 0u);
    EXPECT_EQ(get64(b, 16), PortBuildHash());
    EXPECT_EQ(get64(b, 24), Plat_ImageBase());
    EXPECT_EQ(b.size(), 40u + length);
    EXPECT_EQ(crc, crc32_z(crc32(0, Z_NULL, 0), b.data() + 40, length));

    Layout l = layout_of(b);
    for (int i = 0; i < STATE_BLOCK_COUNT; ++i) EXPECT_EQ(get64(b, l.length_at[i]), state->size[i]) << i;
    const uint8_t *first = &b[l.length_at[STATE_BLOCK_GAME_DATA] + 8];
    EXPECT_EQ(memcmp(first, FakeGameData, sizeof FakeGameData), 0);
    // The snapshot follows: 68 entries, the data length, the live stacks.
    uint64_t data_length = get64(b, l.snapshot_at + CORO_SNAPSHOT_HEADER_SIZE);
    // The sum must land exactly on the end of the file, which shows that the walk over the block
    // lengths was right and that nothing trails the stacks.
    EXPECT_EQ(l.snapshot_at + CORO_SNAPSHOT_HEADER_SIZE + 8 + data_length, b.size());
    EXPECT_GT(data_length, 0u);
    EXPECT_TRUE(no_temporary());
}

TEST_F(StateFile, ReadFileRestoresWhatWasWritten)
{
    good_file();
    std::vector<uint8_t> live = FakeLiveBytes();
    uint64_t count = FakeStackCount;
    // Moves the coroutine past the saved point. The file holds a count of 1 and the live stack now
    // holds 2, so the last switch of this test shows 2 if the stack was restored and 3 if it was
    // not.
    PortCoroSwitch(PortCoroPoolRecord(0));
    FakeGameData[3] = 0;
    memset(FakeLive, 0, sizeof FakeLive);
    FakeCurrentThread = nullptr;

    ASSERT_EQ(load(), 0) << SDL_GetError();
    EXPECT_EQ(FakeGameData[3], 0x3C);
    EXPECT_EQ(FakeCurrentThread, FakeGameData + 16);
    // FakeLiveBytes lays the rows end to end, so byte 5 of a block is at block * FAKE_MAX_BYTES +
    // 5.
    EXPECT_EQ(FakeLive[STATE_BLOCK_KERNEL][5], live[STATE_BLOCK_KERNEL * FAKE_MAX_BYTES + 5]);
    // The coroutine carries on from its captured stack.
    PortCoroSwitch(PortCoroPoolRecord(0));
    EXPECT_EQ(FakeStackCount, count + 1);
}

// One way to spoil a good file. The change is made to a fresh copy, and the verdict must equal the
// whole SDL error text.
struct Damage {
    const char *what;
    std::function<void(Bytes &)> change;
    const char *verdict;
};

TEST_F(StateFile, DamagedFilesAreRefusedWithTheirCauseAndChangeNothing)
{
    const Bytes good = good_file();
    const Layout l = layout_of(good);
    // Entries of the snapshot header have a fixed size and are found by coroutine number, whether
    // or not the coroutine is in use.
    auto entry = [&](int coroutine) { return l.snapshot_at + coroutine * CORO_SNAPSHOT_ENTRY_SIZE; };
    const Damage cases[] = {
        {"39 bytes", [](Bytes &b) { b.resize(39); }, "not a state file"},
        {"empty", [](Bytes &b) { b.clear(); }, "not a state file"},
        {"bad magic", [](Bytes &b) { b[7] = 'X'; }, "not a state file"},
        {"version 1", [](Bytes &b) { put32(b, 8, 1); }, "the state was saved by a different build"},
        {"another build", [](Bytes &b) { b[16] ^= 1; }, "the state was saved by a different build"},
        {"a payload byte", [](Bytes &b) { b[b.size() / 2] ^= 0x10; }, "the state file is damaged"},
        {"the CRC", [](Bytes &b) { b[36] ^= 0x01; }, "the state file is damaged"},
        {"cut short", [](Bytes &b) { b.pop_back(); }, "the state file is damaged"},
        {"cut to its header", [](Bytes &b) { b.resize(40); }, "the state file is damaged"},
        {"an empty payload",
         [](Bytes &b) {
             // Resealed, so length and CRC agree and the layout check is the one to refuse it. The
             // same cut without resealing, one case up, is reported as damage.
             b.resize(40);
             reseal(b);
         },
         "the state file does not match this build's layout"},
        {"a block's length",
         [&](Bytes &b) {
             // The block claims 8 bytes more than it has, while the total file size stays the
             // same.
             put64(b, l.length_at[STATE_BLOCK_ZN], get64(b, l.length_at[STATE_BLOCK_ZN]) + 8);
             reseal(b);
         },
         "the state file does not match this build's layout"},
        {"bytes after the snapshot",
         [](Bytes &b) {
             b.insert(b.end(), 8, 0);
             reseal(b);
         },
         "the state file does not match this build's layout"},
        {"an in-use flag of 2",
         [&](Bytes &b) {
             // Offset 24 of an entry is the in-use flag. Record 0 is the coroutine good_file
             // started, so its true value is 1.
             put32(b, entry(0) + 24, 2);
             reseal(b);
         },
         "the state file does not match this build's layout"},
        {"an unused record with stack bytes",
         [&](Bytes &b) {
             // Offset 32 of an entry is its count of stack bytes. Record 5 was not created, so any
             // count but 0 contradicts its flag.
             put64(b, entry(5) + 32, 8);
             reseal(b);
         },
         "the state file does not match this build's layout"},
        {"a stack pointer outside its stack",
         [&](Bytes &b) {
             // The entry's first word is the saved stack pointer. A stack in use has its pointer
             // below the top, so taking off a whole stack size puts it under the lowest address
             // wherever it was.
             put64(b, entry(0), get64(b, entry(0)) - CORO_STACK_SIZE);
             reseal(b);
         },
         "the state file does not match this build's layout"},
        {"a model length past the model block",
         [&](Bytes &b) {
             // One more than the block can hold, the smallest length that is out of range.
             put64(b, l.length_at[STATE_BLOCK_MODEL_LENGTH] + 8, state->size[STATE_BLOCK_MODEL] + 1);
             reseal(b);
         },
         "the state file does not match this build's layout"},
    };
    // The running system as it is before each attempt.
    PortCoroSwitch(PortCoroPoolRecord(0));
    FakeGameBss[9] = 0x99;
    FakeLive[STATE_BLOCK_SCHED][0] = 0x99;
    const std::vector<uint8_t> live = FakeLiveBytes();
    const uint64_t hashes = [] {
        DeterminismHashes h;
        return PortStateHashes(&h);
    }();

    for (const Damage &d : cases) {
        SCOPED_TRACE(d.what);
        // Each case starts from the good file, so damage does not build up.
        Bytes b = good;
        d.change(b);
        write_bytes(path, b);
        FakeCalls.clear();
        EXPECT_EQ(load(), -1);
        EXPECT_STREQ(SDL_GetError(), d.verdict);
        EXPECT_EQ(FakeLiveBytes(), live);
        DeterminismHashes h;
        EXPECT_EQ(PortStateHashes(&h), hashes);
        // Makes the state valid again, so that the zero expected below must come from the failed
        // read. The capture notes its own saves, hence the second clearing of FakeCalls.
        ASSERT_EQ(PortStateCapture(state, nullptr), 0);
        FakeCalls.clear();
        EXPECT_EQ(PortStateReadFile(state, path.string().c_str()), -1);
        EXPECT_EQ(state->valid, 0);
        // A state spoiled by a failed read must be refused before any owner is called.
        EXPECT_EQ(PortStateRestore(state, nullptr), -1);
        EXPECT_TRUE(FakeCalls.empty());
    }
}

// The counterpart of the damaged files: when the file cannot be opened, the earlier capture stays
// valid, whereas damaged contents leave the state invalid.
TEST_F(StateFile, AMissingFileKeepsTheStateAsItWas)
{
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);
    EXPECT_EQ(PortStateReadFile(state, (dir / "absent").string().c_str()), -1);
    EXPECT_STRNE(SDL_GetError(), "");
    EXPECT_EQ(state->valid, 1);
}

// Only a regular file is read, so that nothing can hold the frame that loads it.
TEST_F(StateFile, SomethingOtherThanAFileIsRefusedAndTheStateKept)
{
    fs::create_directory(dir / "folder");
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);
    for (std::string special : {(dir / "folder").string(), std::string(k_special_device)}) {
        EXPECT_EQ(PortStateReadFile(state, special.c_str()), -1);
        EXPECT_EQ(std::string(SDL_GetError()), special + ": not a regular file");
        EXPECT_EQ(state->valid, 1);
    }
}

TEST_F(StateFile, OnlyTheFileKindIsWrittenOrRead)
{
    good_file();
    // Each row gives the three arguments of PortStateCreate in order: VRAM variant, audio variant,
    // and the flag that is 1 for the file kind. Each row is a kind that files must refuse.
    const int kinds[][3] = {{1, 1, 1}, {1, 2, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 2, 1}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(testing::Message() << k[0] << k[1] << k[2]);
        testing::internal::CaptureStderr();
        SaveState *other = PortStateCreate(k[0], k[1], k[2]);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(PortStateCapture(other, nullptr), 0);
        fs::path elsewhere = dir / "other.skvstate";
        EXPECT_EQ(PortStateWriteFile(other, elsewhere.string().c_str()), -1);
        EXPECT_STREQ(SDL_GetError(), "this state cannot be written to a file");
        EXPECT_FALSE(fs::exists(elsewhere));
        // The file at this path is a good one, so the refusal comes from the kind of state. It
        // also comes before the state is touched, which is why the capture is still valid
        // afterwards.
        EXPECT_EQ(PortStateReadFile(other, path.string().c_str()), -1);
        EXPECT_STREQ(SDL_GetError(), "this state cannot be read from a file");
        EXPECT_EQ(other->valid, 1);
        PortStateFree(other);
    }
    testing::internal::CaptureStderr();
    // The right kind, but nothing has been captured into it, so there is nothing to write.
    SaveState *fresh = PortStateCreate(STATE_VRAM_CPU, STATE_AUDIO_ALL, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(PortStateWriteFile(fresh, path.string().c_str()), -1);
    EXPECT_STREQ(SDL_GetError(), "this state cannot be written to a file");
    PortStateFree(fresh);
}

// A write that fails half-way (the file size limit stops it, or on Windows a small drive with
// room for half the state) leaves the old file whole.
TEST_F(StateFile, FailedSaveOverAnOldFileLeavesItWhole)
{
    const Bytes old = good_file();
    // Makes the new capture differ from the old file; with equal contents, a replaced file would
    // pass for an untouched one.
    FakeGameBss[0] ^= 0xFF;
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);
#ifdef _WIN32
    SmallFs disk((dir / "disk").string(), false, 2 * old.size() + 64 * 1024);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    fs::path on_disk = dir / "disk" / path.filename();
    write_bytes(on_disk, old);
    ASSERT_TRUE(disk.fill(old.size() / 2));
    EXPECT_EQ(PortStateWriteFile(state, on_disk.string().c_str()), -1);
    EXPECT_EQ(std::string(SDL_GetError()), "cannot write " + on_disk.string() + ": " + reason_disk_full());
    EXPECT_EQ(ReadFileBytes(on_disk), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.path), fs::directory_iterator()), 2) << "no temporary file";
#else
    // A lowered hard limit cannot be raised again by an ordinary process, so the limit is set in a
    // child and the test process keeps its own.
    pid_t child = fork();
    if (child == 0) {
        // The bss section alone is 4096 bytes, so header and payload together are sure to pass
        // this limit.
        rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        int rc = PortStateWriteFile(state, path.c_str());
        // Failures recorded in the child would be lost to the parent, so the result travels in the
        // exit status. Using _exit keeps the child from running the parent's exit handlers.
        _exit(rc == -1 && no_temporary() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Passing the limit raises SIGXFSZ, which kills a process by default. WIFEXITED is false in
    // that case, so a writer that dies of the signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail cleanly";
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_TRUE(no_temporary());
#endif
}

TEST_F(StateFile, SaveNeverWritesThroughALinkAtTheTemporaryName)
{
#ifdef _WIN32
    GTEST_SKIP() << k_no_symbolic_links;
#endif
    fs::path victim = dir / "victim";
    write_bytes(victim, {1, 2, 3});
    // The link is planted before the save, under a name with the prefix of the temporary files.
    // Following it would overwrite the victim, and clearing it away would break the folder check
    // below.
    const std::string planted = TemporaryPrefix(path.filename().string()) + "00000000";
    fs::create_symlink(victim, dir / planted);
    good_file();
    EXPECT_EQ(ReadFileBytes(victim), (Bytes{1, 2, 3}));
    EXPECT_TRUE(no_temporary({"victim", planted}));
    EXPECT_EQ(PortStateReadFile(state, path.string().c_str()), 0) << SDL_GetError();
}

TEST_F(StateFile, SaveOnAFullDiskSaysWhyAndLeavesTheOldFile)
{
    SmallFs disk((dir / "disk").string(), false);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    fs::path on_disk = dir / "disk" / "state.skvstate";
    // Two bytes that are no state file are enough, as the test only asks whether they survive.
    write_bytes(on_disk, {9, 9});
    ASSERT_TRUE(disk.fill());
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);
    EXPECT_EQ(PortStateWriteFile(state, on_disk.string().c_str()), -1);
    EXPECT_EQ(std::string(SDL_GetError()), "cannot write " + on_disk.string() + ": " + reason_disk_full());
    EXPECT_EQ(ReadFileBytes(on_disk), (Bytes{9, 9}));
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.path), fs::directory_iterator()), 2) << "no temporary file";
}

TEST_F(StateFile, SaveThroughALinkReplacesTheFileItNames)
{
#ifdef _WIN32
    GTEST_SKIP() << k_no_symbolic_links;
#endif
    fs::create_directory(dir / "kept");
    fs::path real = dir / "kept" / "real.skvstate";
    write_bytes(real, {1});
    fs::create_symlink(real, path);
    good_file();
    EXPECT_TRUE(fs::is_symlink(path));
    // The target began as one byte, so a size above the 40-byte header shows that the save reached
    // it through the link.
    EXPECT_GT(fs::file_size(real), 40u);
    EXPECT_EQ(PortStateReadFile(state, real.string().c_str()), 0) << SDL_GetError();
}

TEST_F(StateFile, SaveIntoAMissingFolderFailsAndLeavesNothing)
{
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);
    fs::path nowhere = dir / "missing" / "state.skvstate";
    EXPECT_EQ(PortStateWriteFile(state, nowhere.string().c_str()), -1);
    EXPECT_STRNE(SDL_GetError(), "");
    // The missing folder must not be created on the way to failing.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A file written while the image lay elsewhere: words inside that old image move by the
// difference; others, and words off the 8-byte grid, stay.
TEST_F(StateFile, AddressesInTheWritersImageMoveWithTheImage)
{
    const uint64_t base = Plat_ImageBase(), size = Plat_ImageSize();
    ASSERT_NE(base, 0u);
    // The pretended old image starts 0x40000000 above the real one, so an address that moves must
    // drop by that amount: old + 0x40 becomes base + 0x40.
    const uint64_t old = base + 0x40000000;
    // The image covers old up to but not including old + size. The words below and past sit just
    // outside each end and must stay; off_grid is inside the range but is stored where it should
    // not be found.
    const uint64_t inside = old + 0x40, below = old - 8, past = old + size, off_grid = old + 0x80;
    memcpy(FakeGameData + 8, &inside, 8);
    memcpy(FakeGameData + 16, &below, 8);
    memcpy(FakeGameData + 24, &past, 8);
    // Offset 36 is not a multiple of 8, so this value straddles two of the words that are looked
    // at.
    memcpy(FakeGameData + 36, &off_grid, 8);
    memcpy(FakeLive[STATE_BLOCK_HW_RAM] + 8, &inside, 8);
    FakeCurrentThread = reinterpret_cast<void *>(old + 0x100);
    ASSERT_EQ(PortStateCapture(state, nullptr), 0);
    ASSERT_EQ(PortStateWriteFile(state, path.string().c_str()), 0);
    Bytes b = ReadFileBytes(path);
    // No resealing is needed, since the image base is in the header and the CRC starts after it.
    put64(b, 24, old);
    write_bytes(path, b);

    ASSERT_EQ(PortStateReadFile(state, path.string().c_str()), 0) << SDL_GetError();
    ASSERT_EQ(PortStateRestore(state, nullptr), 0);
    auto word = [](const uint8_t *p) {
        uint64_t v;
        memcpy(&v, p, 8);
        return v;
    };
    EXPECT_EQ(word(FakeGameData + 8), base + 0x40);
    EXPECT_EQ(word(FakeGameData + 16), below);
    EXPECT_EQ(word(FakeGameData + 24), past);
    EXPECT_EQ(word(FakeGameData + 36), off_grid);
    EXPECT_EQ(word(FakeLive[STATE_BLOCK_HW_RAM] + 8), base + 0x40);
    // The thread pointer moves by the same rule, although it is kept outside the game sections.
    EXPECT_EQ(reinterpret_cast<uint64_t>(FakeCurrentThread), base + 0x100);
}

TEST_F(StateFile, LoadThatCannotKeepTheRunningStateAppliesNothing)
{
    good_file();
    FakeGameBss[1] = 0x42;
    FakeLive[STATE_BLOCK_GTE][0] = 0x42;
    // Makes the backup of the running state fail, which has to happen before anything from the
    // file is applied.
    FakeVramSaveFails = true;
    FakeCalls.clear();
    EXPECT_EQ(load(), -1);
    EXPECT_STREQ(SDL_GetError(), "the running state could not be kept");
    EXPECT_EQ(FakeGameBss[1], 0x42);
    EXPECT_EQ(FakeLive[STATE_BLOCK_GTE][0], 0x42);
    // Saves alone may have been tried; a single load would mean the file had begun to replace the
    // running state.
    for (const FakeCall &c : FakeCalls) EXPECT_EQ(c.op, 's');
}

TEST_F(StateFile, LoadThatAnOwnerRefusesPutsTheRunningStateBack)
{
    good_file();
    FakeGameBss[1] = 0x42;
    FakeLive[STATE_BLOCK_HW_RAM][0] = 0x42;
    const std::vector<uint8_t> live = FakeLiveBytes();
    // The file's earlier blocks are already applied when this one refuses, so the old values
    // checked below can only be back if the backup was restored.
    FakeRefusingLoad = STATE_BLOCK_KERNEL;
    // The backup's kernel block is refused too, so everything before it is what counts.
    EXPECT_EQ(load(), -1);
    EXPECT_STREQ(SDL_GetError(), "the state could not be restored");
    EXPECT_EQ(FakeGameBss[1], 0x42);
    EXPECT_EQ(memcmp(FakeLive[STATE_BLOCK_HW_RAM], &live[STATE_BLOCK_HW_RAM * FAKE_MAX_BYTES], 8), 0);
}

TEST_F(StateFile, SaveAndLoadReportWhatStoppedThem)
{
    EXPECT_EQ(PortStateSaveFile(nullptr), -1);
    EXPECT_STREQ(SDL_GetError(), "no state file");
    EXPECT_EQ(PortStateLoadFile(nullptr), -1);
    EXPECT_STREQ(SDL_GetError(), "no state file");
    // Now there is a path, but the capture fails, so no file may appear.
    FakeVramSaveFails = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(PortStateSaveFile(path.string().c_str()), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(SDL_GetError(), "the state could not be captured");
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(StateFile, HotkeyFileLivesInThePreferencesFolder)
{
    setenv("XDG_DATA_HOME", dir.string().c_str(), 1);
    // SDL works from its own copy of the environment, which a later setenv does not reach, so the
    // variable is set in both.
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "XDG_DATA_HOME", dir.string().c_str(), true);
    const char *hotkey = PortStateFilePath();
    ASSERT_NE(hotkey, nullptr);
    EXPECT_EQ(std::string(hotkey), (dir / "skv" / "state1.skvstate").string());
    // A second call gives the same pointer, so the path is kept between calls and is not the
    // caller's to free.
    EXPECT_EQ(PortStateFilePath(), hotkey);
}

} // namespace
