// The EEPROM's file: read once at start, written whole at a frame's end, a failed write tried
// again a second on and at exit, and the user's own files never written over.
#include "port/board_io.h"
#include "tests/port/rom_test_util.h"
#include "tests/support/case_folder.h"
#include "tests/support/reasons.h"
#include "tests/support/run_program.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/small_fs.h"
#include "tests/support/special_file.h"
#include "tests/support/unprivileged.h"

#include <sys/stat.h>
#ifdef _WIN32
#include "platform/plat_win_text.h"

#include <windows.h>
#else
#include <pwd.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

static std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class Eeprom : public testing::Test {
  protected:
    // Named after the case, so that a death test's child started anew writes where this one reads.
    CaseFolder dir;
    std::string file = dir / "eeprom.bin";
    // The clock that spaces a failing write's tries, moved on by the case alone.
    static inline int64_t now_ms = 0;
    static int64_t clock_ms()
    {
        return now_ms;
    }
    PortEepromClockFn steady = PortEepromSetClock(clock_ms);
    void use(const std::string &value)
    {
        setenv("SKV_EEPROM", value.c_str(), 1);
        std::vector<uint8_t> fresh(ZN_STATE_SIZE, 0); // loaded = 0: the next access reads the file
        PortZnStateLoad(fresh.data());
    }
    void TearDown() override
    {
        PortEepromSetClock(steady);
        unsetenv("SKV_EEPROM");
    }
    // A frame's end as the program makes it, and the wait for the writer that the program
    // makes only when it leaves the file.
    static void end_frame()
    {
        PortEepromFlush();
        PortEepromWait();
    }
    // The exit's line for contents that never reached the file.
    static std::string lost_at_exit(const std::string &path, const std::string &why)
    {
        return "[eeprom] the settings and records of this run were not saved in " + path + ": " + why + "\n";
    }
    // Frames that each write a byte, flushed at their ends as the program does; what they said.
    // A second apart unless told, so that a write that failed is tried again at each.
    static std::string frames_writing(int frames, int ms_apart = 1000)
    {
        return CaptureStderrOf([frames, ms_apart] {
            for (int i = 0; i < frames; i++) {
                now_ms += ms_apart;
                PortEepromWrite("w", 1, static_cast<uint32_t>(i));
                end_frame();
            }
        });
    }
};

TEST_F(Eeprom, ShortFileReadsAsNewEepromAndFirstWriteCompletesIt)
{
    std::ofstream(file, std::ios::binary) << std::string(100, 'a');
    use(file);
    uint8_t buf[16];
    EXPECT_EQ(PortEepromRead(buf, 16, 2040), 8);
    EXPECT_EQ(buf[0], 0xFF);
    EXPECT_EQ(PortEepromRead(buf, 4, 98), 4);
    EXPECT_EQ(memcmp(buf, "aa\xFF\xFF", 4), 0);
    EXPECT_EQ(PortEepromRead(buf, 4, 2049), 0);
    EXPECT_EQ(fs::file_size(file), 100u) << "reads write nothing";
    EXPECT_EQ(PortEepromWrite("xy", 2, 2047), 1);
    CaptureStderrOf(end_frame);
    EXPECT_EQ(fs::file_size(file), 2048u);
}

TEST_F(Eeprom, EmptyWriteLoadsButSavesNothing)
{
    use(file);
    EXPECT_EQ(PortEepromWrite("x", 0, 0), 0);
    end_frame();
    EXPECT_FALSE(fs::exists(file));
    uint8_t b = 0;
    PortEepromRead(&b, 1, 0);
    EXPECT_EQ(b, 0xFF);
}

TEST_F(Eeprom, WritesReplaceTheWholeFileAndKeepItsPermissions)
{
    use(file);
    ASSERT_EQ(PortEepromWrite("abc", 3, 10), 3);
    end_frame();
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(PortEepromWrite("d", 1, 13), 1);
    end_frame();
#ifndef _WIN32 // Windows files have no owner, group and other permissions
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << "no temporary file";
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 2048u);
    EXPECT_EQ(bytes.substr(9, 6), "\xFF"
                                  "abcd\xFF");
}

TEST_F(Eeprom, UnwritablePathIsReportedOnce)
{
    use(dir / "missing/folder/eeprom.bin");
    std::string err = frames_writing(5);
    EXPECT_EQ(err,
              "[eeprom] cannot write " + (dir / "missing/folder/eeprom.bin") + ": " + reason_no_such_folder() + "\n");
    uint8_t b = 0;
    PortEepromRead(&b, 1, 4);
    EXPECT_EQ(b, 'w') << "the image keeps the data";
}

TEST_F(Eeprom, NoneNeverTouchesAFile)
{
    std::ofstream(file, std::ios::binary) << std::string(2048, 'q');
    use("none");
    uint8_t b = 0;
    PortEepromRead(&b, 1, 0);
    EXPECT_EQ(b, 0xFF);
    PortEepromWrite("w", 1, 0);
    end_frame();
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(in.get(), 'q');
}

// A FIFO named as the EEPROM file would block the first read for ever if it were opened; on
// Windows a folder at its name must not be taken for it either. Neither it, nor a socket, nor
// a path through a file is a file that could be kept: the replace says why it writes none.
TEST_F(Eeprom, WhatIsNoFileIsNeitherWaitedOnNorReplaced)
{
#ifdef _WIN32
    const std::string special_said = reason_is_a_folder();
#else
    const std::string special_said = "not a regular file";
#endif
    const std::string below = dir / "file.txt";
    struct Case {
        const char *name;
        std::string path, said;
        bool (*make)(const std::string &path);
        bool (*left)(const std::string &path);
    } cases[] = {
        {"fifo", file, special_said, MakeSpecialFile, IsSpecialFile},
#ifndef _WIN32 // Wine makes no AF_UNIX socket, the one kind with a name in a folder on Windows
        {"socket", dir / "socket.bin", "not a regular file", MakeSocketName,
         [](const std::string &p) { return fs::is_socket(p); }},
#endif
        {"below a file", below + "/eeprom.bin", reason_not_a_folder(),
         [](const std::string &p) { return !!(std::ofstream(fs::path(p).parent_path(), std::ios::binary) << "mine"); },
         [](const std::string &p) { return file_text(fs::path(p).parent_path().string()) == "mine"; }},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(c.make(c.path)) << c.name;
        use(c.path);
        uint8_t b = 0;
        EXPECT_EQ(PortEepromRead(&b, 1, 0), 1) << c.name;
        EXPECT_EQ(b, 0xFF) << c.name << ": reads as a new EEPROM";
        EXPECT_EQ(frames_writing(1), "[eeprom] cannot write " + c.path + ": " + c.said + "\n") << c.name;
        EXPECT_TRUE(c.left(c.path)) << c.name << ": left alone, never replaced by a regular file";
    }
}

static uint32_t u32_in(const std::string &bytes, size_t at)
{
    uint32_t v = 0;
    memcpy(&v, bytes.data() + at, 4);
    return v;
}

// An image, or a file that is none whose copy the disk has no room for: the failure is said
// once, the file stays as it was, and nothing is left beside it.
TEST_F(Eeprom, AFullDiskIsNamedOnceAndTheOldFileStays)
{
    SmallFs disk(dir / "disk", false);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    struct Case {
        std::string on_disk, contents, why;
    } cases[] = {
        {disk.path + "/eeprom.bin", std::string(2048, 'o'), reason_disk_full()},
        {disk.path + "/doc", std::string(8893, 't'),
         "it is not an EEPROM image, and its old contents cannot be kept in " + disk.path +
             "/doc.old: " + reason_disk_full()},
    };
    for (const Case &c : cases) {
        for (const char *name : {"filler", "eeprom.bin", "doc"}) fs::remove(disk.path + "/" + name);
        std::ofstream(c.on_disk, std::ios::binary) << c.contents;
        ASSERT_TRUE(disk.fill());
        use(c.on_disk);
        EXPECT_EQ(frames_writing(3), "[eeprom] cannot write " + c.on_disk + ": " + c.why + "\n");
        EXPECT_TRUE(file_text(c.on_disk) == c.contents) << c.on_disk;
        EXPECT_EQ(std::distance(fs::directory_iterator(disk.path), fs::directory_iterator()), 2)
            << c.on_disk << ": no temporary file, no copy";
    }
}

// The game-start write a full disk stopped stays pending: it reaches the file at the first
// flush a second on, or at the exit, once there is room. A loss at the exit is said there,
// though it was said before.
TEST_F(Eeprom, AWriteAFullDiskStoppedIsMadeOnceThereIsRoom)
{
    SmallFs disk(dir / "disk", false);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    const std::string path = disk.path + "/eeprom.bin";
    const std::string failed = "[eeprom] cannot write " + path + ": " + reason_disk_full() + "\n";
    const std::string lost = lost_at_exit(path, reason_disk_full());
    struct Case {
        const char *name;
        bool room;    // made after the failure
        bool at_exit; // else a flush a second on, with nothing new written
    } cases[] = {
        {"room, then the exit", true, true},
        {"room, then a flush a second on", true, false},
        {"no room at the exit", false, true},
    };
    for (const Case &c : cases) {
        for (const char *name : {"filler", "eeprom.bin"}) fs::remove(disk.path + "/" + name);
        std::ofstream(path, std::ios::binary) << std::string(2048, 'o');
        ASSERT_TRUE(disk.fill()) << c.name;
        use(path);
        EXPECT_EQ(frames_writing(1), failed) << c.name;
        if (c.room) fs::remove(disk.path + "/filler");
        std::string then = CaptureStderrOf([&] {
            if (c.at_exit) return PortEepromFlushAtExit();
            now_ms += 1000;
            end_frame();
        });
        EXPECT_EQ(then, c.room ? "" : c.at_exit ? lost : failed) << c.name;
        EXPECT_EQ(file_text(path), c.room ? "w" + std::string(2047, 'o') : std::string(2048, 'o')) << c.name;
    }
}

// While writes fail the file is tried again a second after the last failure, never at every
// frame: a folder made meanwhile gets the file only then.
TEST_F(Eeprom, AFailingWriteIsTriedAgainASecondOnNotAtEveryFrame)
{
    const std::string later = dir / "later/eeprom.bin";
    use(later);
    EXPECT_EQ(frames_writing(1, 16), "[eeprom] cannot write " + later + ": " + reason_no_such_folder() + "\n");
    fs::create_directory(dir / "later");
    EXPECT_EQ(frames_writing(62, 16), "");
    EXPECT_FALSE(fs::exists(later)) << "no try in the 992 ms after the failure";
    EXPECT_EQ(frames_writing(1, 16), "");
    EXPECT_EQ(file_text(later), std::string(62, 'w') + std::string(2048 - 62, '\xFF')) << "tried 1,008 ms on";
}

// In a folder closed to new files the EEPROM is written where it lies; a write the file size
// limit would stop part-way is not begun, so the next start finds the old image whole.
TEST_F(Eeprom, AWriteInPlaceBeyondTheSizeLimitLeavesTheOldImageWhole)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit, and no fork to run a body as another user";
#else
    if (*UnprivilegedMissing()) GTEST_SKIP() << UnprivilegedMissing();
    fs::permissions(dir.path, fs::perms::all);
    fs::create_directory(dir / "closed");
    std::string closed = dir / "closed/eeprom.bin";
    std::ofstream(closed, std::ios::binary) << std::string(2048, 'o');
    ASSERT_TRUE(GiveToUnprivileged(closed));
    fs::permissions(dir / "closed", fs::perms(0555));
    std::string err = AsUnprivileged([&] {
        rlimit limit = {1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        use(closed);
        return CaptureStderrOf([] {
            for (int i = 0; i < 3; i++) {
                now_ms += 1000;
                PortEepromWrite("z", 1, static_cast<uint32_t>(500 * i));
                end_frame();
            }
        });
    });
    fs::permissions(dir / "closed", fs::perms::all);
    EXPECT_EQ(err, "[eeprom] cannot write " + closed + ": " + strerror(EFBIG) + "\n");
    EXPECT_EQ(file_text(closed), std::string(2048, 'o'));
#endif
}

// A file another program takes without sharing once it was read is tried again at exit for a
// while, as the holder may let go when this program ends, and never past 2 s; the last
// contents are said lost then, though a frame's write said so before.
TEST_F(Eeprom, AFileAnotherProgramHoldsIsTriedAgainAtExit)
{
#ifndef _WIN32
    GTEST_SKIP() << "only Windows keeps a program from a file another program has open";
#else
    const std::string held_by_another = Plat_WinReason(ERROR_SHARING_VIOLATION);
    struct Case {
        const char *name;
        bool flushed_in_the_run; // a frame's write met the holder before the exit
        int let_go_ms;           // when the holder closes the file, or -1 for never
        bool saved;
    } cases[] = {
        {"let go during the exit", true, 500, true},
        {"held to the end", true, -1, false},
        {"held from the last frame on", false, -1, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string path = dir / ("eeprom" + std::to_string(n++) + ".bin");
        std::ofstream(path, std::ios::binary) << std::string(2048, 'o');
        use(path);
        uint8_t b = 0;
        PortEepromRead(&b, 1, 0);
        HANDLE h = CreateFileW(fs::path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.name;
        std::string during = CaptureStderrOf([&] {
            PortEepromWrite("x", 1, 0);
            if (c.flushed_in_the_run) end_frame();
        });
        std::thread holder([&] {
            if (c.let_go_ms < 0) return;
            Sleep(static_cast<DWORD>(c.let_go_ms));
            CloseHandle(h);
        });
        auto started = std::chrono::steady_clock::now();
        std::string at_exit = CaptureStderrOf(PortEepromFlushAtExit);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        holder.join();
        if (c.let_go_ms < 0) CloseHandle(h);
        EXPECT_EQ(during, c.flushed_in_the_run ? "[eeprom] cannot write " + path + ": " + held_by_another + "\n" : "")
            << c.name;
        EXPECT_EQ(at_exit, c.saved ? "" : lost_at_exit(path, held_by_another)) << c.name;
        EXPECT_EQ(file_text(path)[0], c.saved ? 'x' : 'o') << c.name;
        EXPECT_LE(seconds, 2.0) << c.name;
    }
#endif
}

// A holder that takes the file once it was read and lets go, and another that takes it later:
// the game's last records, lost at exit, are said though a failure was said before, and the
// exit's tries end within 2 s.
TEST_F(Eeprom, ALossAtExitAfterAWriteThatReachedTheFileIsSaid)
{
#ifndef _WIN32
    GTEST_SKIP() << "only Windows keeps a program from a file another program has open";
#else
    std::ofstream(file, std::ios::binary) << std::string(2048, 'o');
    use(file);
    uint8_t b = 0;
    PortEepromRead(&b, 1, 0);
    auto take = [&] {
        HANDLE h = CreateFileW(fs::path(file).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        return h;
    };
    HANDLE first = take();
    std::string at_boot = frames_writing(1);
    CloseHandle(first);
    std::string let_go = frames_writing(2);
    HANDLE second = take();
    std::string game_over = CaptureStderrOf([] { PortEepromWrite("g", 1, 100); });
    auto started = std::chrono::steady_clock::now();
    std::string at_exit = CaptureStderrOf(PortEepromFlushAtExit);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    CloseHandle(second);
    const std::string held_by_another = Plat_WinReason(ERROR_SHARING_VIOLATION);
    EXPECT_EQ(at_boot, "[eeprom] cannot write " + file + ": " + held_by_another + "\n");
    EXPECT_EQ(let_go + game_over, "");
    EXPECT_EQ(at_exit, lost_at_exit(file, held_by_another))
        << "the last records were lost after a write had reached the file";
    EXPECT_EQ(file_text(file).substr(0, 2), "ww");
    EXPECT_NE(file_text(file)[100], 'g') << "the game over's write did not reach it";
    EXPECT_GT(seconds, 1.0) << "tried again for a while";
    EXPECT_LE(seconds, 2.0) << "and no longer than 2 s";
#endif
}

// A user who keeps the EEPROM elsewhere through a link keeps one copy of it.
TEST_F(Eeprom, ALinkedFileIsUpdatedWhereItLies)
{
#ifdef _WIN32
    GTEST_SKIP() << k_no_symbolic_links;
#endif
    fs::create_directory(dir / "elsewhere");
    std::string real = dir / "elsewhere/eeprom.bin";
    std::ofstream(real, std::ios::binary) << std::string(2048, 'r');
    fs::create_symlink(real, file);
    use(file);
    PortEepromWrite("new", 3, 0);
    end_frame();
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(file_text(real).substr(0, 4), "newr");
    EXPECT_EQ(fs::file_size(real), 2048u);
}

TEST_F(Eeprom, ValueAndCopyReachTheFileAsOneUpdate)
{
    // A play count held as a pair, as the game keeps it.
    std::string old(2048, '\0');
    uint32_t count = 637;
    memcpy(&old[64], &count, 4);
    memcpy(&old[68], &count, 4);
    std::ofstream(file, std::ios::binary) << old;
    use(file);
    fs::create_hard_link(file, dir / "before.bin");

    count = 638;
    ASSERT_EQ(PortEepromWrite(&count, 4, 64), 4);
    // A kill here must find the old pair whole.
    EXPECT_EQ(u32_in(file_text(file), 64), 637u);
    EXPECT_EQ(u32_in(file_text(file), 68), 637u);
    ASSERT_EQ(PortEepromWrite(&count, 4, 68), 4);
    end_frame();
    std::string now = file_text(file);
    EXPECT_EQ(u32_in(now, 64), 638u);
    EXPECT_EQ(u32_in(now, 68), 638u);
    EXPECT_EQ(file_text(dir / "before.bin"), old) << "the file is replaced whole, never written into";
}

TEST_F(Eeprom, ANewEepromIsWrittenOnceForAllTheWritesOfAFrame)
{
    use(file);
    // Formatting: every word cleared, then the header and settings pairs.
    static const uint8_t zero[4] = {};
    for (uint32_t at = 0; at < 2048; at += 4) ASSERT_EQ(PortEepromWrite(zero, 4, at), 4);
    ASSERT_EQ(PortEepromWrite("SKVTSKVT", 8, 0), 8);
    EXPECT_FALSE(fs::exists(file)) << "nothing is written before the frame ends";
    end_frame();
    std::string bytes = file_text(file);
    ASSERT_EQ(bytes.size(), 2048u);
    EXPECT_EQ(bytes.substr(0, 9), std::string("SKVTSKVT\0", 9));
    EXPECT_EQ(bytes.find_first_not_of('\0', 8), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << "no temporary file";
}

// The last frame's write reaches the file at the exit, whether its frame ended (the writer
// then under way, which the exit waits for) or not.
TEST_F(Eeprom, TheLastFrameBeforeExitReachesTheFile)
{
    // Each death test's own file, checked after both: on Windows the child that makes one runs
    // the case again from its start.
    const std::string paths[2] = {dir / "unended.bin", dir / "ended.bin"};
    for (bool frame_ended : {false, true}) {
        use(paths[frame_ended]);
        EXPECT_EXIT(
            {
                PortEepromWrite("last", 4, 100);
                if (frame_ended) PortEepromFlush();
                exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
    for (const std::string &path : paths) {
        std::string bytes = file_text(path);
        EXPECT_TRUE(bytes.size() == 2048 && bytes.compare(100, 4, "last") == 0) << path;
    }
}

// Frames that end while a write is under way leave theirs pending: the file holds the last
// frame's image once the writer has caught up, never an older one.
TEST_F(Eeprom, TheFileGetsTheLastImageWhateverTheWriterWasDoing)
{
    use(file);
    std::string image(2048, '\xFF');
    for (int i = 0; i < 200; i++) {
        now_ms += 16;
        char c = static_cast<char>('a' + i % 26);
        image[static_cast<size_t>(i)] = c;
        PortEepromWrite(&c, 1, static_cast<uint32_t>(i));
        PortEepromFlush();
    }
    PortEepromWait();
    end_frame();
    EXPECT_TRUE(file_text(file) == image);
}

// A frame ends though the file's disk takes no write at all (frozen, as for a snapshot): the
// write waits on the writer's thread, and reaches the file once the disk takes writes again.
TEST_F(Eeprom, AFrameEndsWhileTheDiskTakesNoWrite)
{
#ifdef _WIN32
    GTEST_SKIP() << "no Windows disk here can be frozen";
#else
    SmallFs disk(dir / "disk", false, 8 << 20, "ext4");
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    const std::string path = disk.path + "/eeprom.bin";
    std::ofstream(path, std::ios::binary) << std::string(2048, 'o');
    use(path);
    uint8_t b = 0;
    PortEepromRead(&b, 1, 0);
    if (CommandOutput("fsfreeze --freeze '" + disk.path + "' 2>&1 && echo frozen") != "frozen")
        GTEST_SKIP() << "no fsfreeze here";
    // Thawed when told, or after a while whatever happens, so that a flush that waits for the
    // disk ends too, and fails the case.
    std::atomic<bool> told{false}, thawed{false};
    std::thread thaw([&] {
        for (int waited = 0; waited < 10000 && !told; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        thawed = true;
        CommandOutput("fsfreeze --unfreeze '" + disk.path + "'");
    });
    std::string err = CaptureStderrOf([&] {
        for (int i = 0; i < 3; i++) {
            now_ms += 16;
            PortEepromWrite("f", 1, static_cast<uint32_t>(i));
            PortEepromFlush();
        }
    });
    bool ended_frozen = !thawed;
    told = true;
    thaw.join();
    err += CaptureStderrOf([] {
        PortEepromWait();
        end_frame();
    });
    EXPECT_TRUE(ended_frozen) << "three frames ended while the disk was frozen";
    EXPECT_EQ(err, "");
    EXPECT_EQ(file_text(path).substr(0, 4), "fffo");
#endif
}

// A file of another kind is read once for its copy, however often the copy fails for want of
// room: its bytes are not read again at every try.
TEST_F(Eeprom, AFileOfAnotherKindIsReadOnceForItsCopy)
{
#ifdef _WIN32
    GTEST_SKIP() << "the bytes a process has read are counted only by Linux's /proc here";
#else
    SmallFs disk(dir / "disk", false, 4 << 20);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    const std::string path = disk.path + "/doc";
    const std::string doc(2 << 20, 'd');
    std::ofstream(path, std::ios::binary) << doc;
    ASSERT_TRUE(disk.fill());
    use(path);
    auto bytes_read = [] {
        std::ifstream io("/proc/self/io");
        std::string key;
        uint64_t n = 0;
        while (io >> key >> n)
            if (key == "rchar:") return n;
        return uint64_t(0);
    };
    uint64_t before = bytes_read();
    std::string err = frames_writing(5);
    uint64_t read = bytes_read() - before;
    EXPECT_EQ(err, "[eeprom] cannot write " + path +
                       ": it is not an EEPROM image, and its old contents cannot be kept in " + path +
                       ".old: " + reason_disk_full() + "\n");
    EXPECT_GE(read, doc.size()) << "read for its copy";
    EXPECT_LT(read, 2 * doc.size()) << "five tries, one read";
    EXPECT_TRUE(file_text(path) == doc);
#endif
}

TEST_F(Eeprom, AFlushWithNothingWrittenLeavesTheFileAlone)
{
    std::ofstream(file, std::ios::binary) << std::string(2048, 'k');
    use(file);
    uint8_t b = 0;
    PortEepromRead(&b, 1, 0);
    end_frame();
    PortEepromWrite("m", 1, 0);
    end_frame();
    auto written = fs::last_write_time(file);
    fs::last_write_time(file, written - std::chrono::hours(1));
    end_frame();
    EXPECT_EQ(fs::last_write_time(file), written - std::chrono::hours(1));
    EXPECT_EQ(file_text(file).substr(0, 2), "mk");
}

// A file named as the EEPROM by mistake: the game formats it, and what it held is kept beside
// it before the first write over it, under the first name where nothing of the user's is yet.
TEST_F(Eeprom, WhatAFileThatIsNoImageHeldIsKeptBesideIt)
{
    struct Case {
        std::string contents;
        std::vector<std::string> theirs; // the user's own backups beside it
        bool folder;                     // the first of them a folder instead
        const char *kept_in;             // null when nothing is said
    } cases[] = {
        {std::string(8893, 't'), {}, false, ".old"},
        {std::string(100, 's'), {}, false, ".old"},
        {std::string(2049, 'l'), {}, false, ".old"},
        {"", {}, false, nullptr},
        {std::string(2048, 'i'), {}, false, nullptr},
        {std::string(8893, 't'), {".old"}, false, ".old.1"},
        {std::string(8893, 't'), {".old"}, true, ".old.1"},
        {std::string(8893, 't'), {".old", ".old.1"}, false, ".old.2"},
        {std::string(8893, 't'), {".old.1"}, false, ".old"},
    };
    for (const Case &c : cases) {
        fs::remove_all(dir.path);
        fs::create_directory(dir.path);
        for (const std::string &name : c.theirs) {
            if (c.folder && name == c.theirs[0]) {
                fs::create_directory(file + name);
                continue;
            }
            std::ofstream(file + name, std::ios::binary) << "my precious backup";
        }
        std::ofstream(file, std::ios::binary) << c.contents;
        use(file);
        std::string err = frames_writing(3);
        std::string what = std::to_string(c.contents.size()) + " bytes beside " + std::to_string(c.theirs.size());
        std::string said, copy = c.kept_in ? file + c.kept_in : "";
        if (c.kept_in)
            said = "[eeprom] " + file + " is not an EEPROM image; its old contents are kept in " + copy + "\n";
        EXPECT_EQ(err, said) << what;
        EXPECT_EQ(fs::file_size(file), 2048u) << what;
        if (c.kept_in) {
            EXPECT_EQ(file_text(copy), c.contents) << what;
        }
        std::vector<std::string> expected = {"eeprom.bin"}, found;
        for (const std::string &name : c.theirs) {
            expected.push_back("eeprom.bin" + name);
            if (fs::is_regular_file(file + name)) {
                EXPECT_EQ(file_text(file + name), "my precious backup") << what;
            }
        }
        if (c.kept_in) expected.push_back(std::string("eeprom.bin") + c.kept_in);
        for (const fs::directory_entry &e : fs::directory_iterator(dir.path))
            found.push_back(e.path().filename().string());
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << what;
    }
}

// A link at a copy's name is the user's: neither it nor the file it names is written.
TEST_F(Eeprom, ACopyIsNeverKeptThroughALink)
{
#ifdef _WIN32
    GTEST_SKIP() << k_no_symbolic_links;
#endif
    const std::string precious = dir / "precious";
    struct Case {
        const char *to;
        bool precious_there;
    } cases[] = {{"precious", true}, {"nowhere", false}};
    for (const Case &c : cases) {
        fs::remove_all(file + ".old");
        fs::remove_all(file + ".old.1");
        fs::remove_all(precious);
        if (c.precious_there) std::ofstream(precious, std::ios::binary) << "my precious";
        fs::create_symlink(dir / c.to, file + ".old");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "a letter, not an EEPROM";
        use(file);
        EXPECT_EQ(frames_writing(1),
                  "[eeprom] " + file + " is not an EEPROM image; its old contents are kept in " + file + ".old.1\n")
            << c.to;
        EXPECT_EQ(file_text(file + ".old.1"), "a letter, not an EEPROM") << c.to;
        EXPECT_TRUE(fs::is_symlink(file + ".old")) << c.to;
        EXPECT_EQ(fs::read_symlink(file + ".old"), dir / c.to);
        if (c.precious_there) {
            EXPECT_EQ(file_text(precious), "my precious");
        }
        EXPECT_FALSE(fs::exists(dir / "nowhere")) << "a dangling link's file is not made";
    }
}

// With every name taken the file is not written over, and that is said once.
TEST_F(Eeprom, AFileWhoseCopyHasNoNameIsLeftAsItIs)
{
    std::ofstream(file + ".old", std::ios::binary) << "mine";
    for (int n = 1; n < 100; n++) std::ofstream(file + ".old." + std::to_string(n), std::ios::binary) << "mine";
    std::ofstream(file, std::ios::binary) << "a letter, not an EEPROM";
    use(file);
    EXPECT_EQ(frames_writing(3),
              "[eeprom] cannot write " + file +
                  ": it is not an EEPROM image, and its old contents cannot be kept: every name from " + file +
                  ".old to " + file + ".old.99 is taken\n");
    EXPECT_EQ(file_text(file), "a letter, not an EEPROM");
    EXPECT_FALSE(fs::exists(file + ".old.100"));
    EXPECT_EQ(file_text(file + ".old.99"), "mine");
}

// What the start says of a file it cannot read, and the exit of the file that holds the run's
// image instead.
static std::string unread_at_start(const std::string &path, const std::string &why, const std::string &kept)
{
    return "[eeprom] cannot read " + path + ": " + why +
           "; it is left as it is, and the settings and records of this run are kept in " + kept + "\n";
}

static std::string kept_at_exit(const std::string &path, const std::string &kept)
{
    return "[eeprom] the settings and records of this run are in " + kept + ", as " + path + " could not be read\n";
}

// The image of three frames' writes after one, on a new EEPROM.
static const std::string k_three_frames = "www" + std::string(2045, '\xFF');

// A file that is there but cannot be read (closed to the user, a link that leads round to
// itself) is never written over in the run, not even once the user may read it: the start
// says so, the run's image goes to a file of its own beside it, the first free name of
// FILE.new, FILE.new.1 ..., and the exit names that file.
TEST_F(Eeprom, AFileThatCannotBeReadIsNeverWrittenOverInTheRun)
{
#ifdef _WIN32
    GTEST_SKIP() << "Wine enforces no access list, with which Windows could deny reading a file its owner may write";
#else
    if (*UnprivilegedMissing()) GTEST_SKIP() << UnprivilegedMissing();
    fs::permissions(dir.path, fs::perms::all);
    const std::string records(2048, 'm'), loop = dir / "loop.bin";
    struct Case {
        const char *name;
        std::string path;
        bool users_new; // a FILE.new of the user's own is there
        std::string why, kept;
    } cases[] = {
        {"closed to the user, who opens it mid-run", file, false, strerror(EACCES), file + ".new"},
        {"beside the user's own .new", file, true, strerror(EACCES), file + ".new.1"},
        {"a link to itself", loop, false, strerror(ELOOP), loop + ".new"},
    };
    for (const Case &c : cases) {
        for (const fs::directory_entry &e : fs::directory_iterator(dir.path)) fs::remove(e.path());
        if (c.path == file) {
            std::ofstream(file, std::ios::binary) << records;
            ASSERT_TRUE(GiveToUnprivileged(file));
            ASSERT_EQ(chmod(file.c_str(), 0200), 0);
        } else {
            fs::create_symlink(loop, loop);
        }
        if (c.users_new) std::ofstream(file + ".new", std::ios::binary) << "my own";
        std::string err = AsUnprivileged([&] {
            use(c.path);
            std::string said = frames_writing(1);
            if (c.path == file) chmod(file.c_str(), 0600);
            said += frames_writing(3);
            return said + CaptureStderrOf(PortEepromFlushAtExit);
        });
        EXPECT_EQ(err, unread_at_start(c.path, c.why, c.kept) + kept_at_exit(c.path, c.kept)) << c.name;
        if (c.path == file) {
            chmod(file.c_str(), 0600);
            EXPECT_TRUE(file_text(file) == records) << c.name << ": byte for byte as it was";
        } else {
            EXPECT_EQ(fs::read_symlink(loop), loop) << c.name;
        }
        EXPECT_TRUE(file_text(c.kept) == k_three_frames) << c.name;
        if (c.users_new) {
            EXPECT_EQ(file_text(file + ".new"), "my own") << c.name;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), c.users_new ? 3 : 2)
            << c.name << ": no temporary file";
    }
#endif
}

// Where the run's own file cannot be made either, the image stays pending: made a second on
// once there is room, or said lost at the exit.
TEST_F(Eeprom, TheFileOfARunThatCouldNotReadItsOwnWaitsForRoom)
{
#ifdef _WIN32
    GTEST_SKIP() << "Wine enforces no access list, with which Windows could deny reading a file its owner may write";
#else
    if (*UnprivilegedMissing()) GTEST_SKIP() << UnprivilegedMissing();
    SmallFs disk(dir / "disk", false);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    const std::string path = disk.path + "/eeprom.bin", kept = path + ".new", full = reason_disk_full();
    const std::string at_start = "[eeprom] cannot read " + path + ": " + strerror(EACCES) +
                                 "; it is left as it is, and the settings and records of this run cannot be kept in " +
                                 kept + ": " + full + "\n";
    for (bool room : {true, false}) {
        for (const char *name : {"filler", "eeprom.bin", "eeprom.bin.new"}) fs::remove(disk.path + "/" + name);
        std::ofstream(path, std::ios::binary) << std::string(2048, 'm');
        ASSERT_TRUE(GiveToUnprivileged(path));
        ASSERT_EQ(chmod(path.c_str(), 0200), 0);
        ASSERT_TRUE(disk.fill());
        std::string err = AsUnprivileged([&] {
            use(path);
            std::string said = frames_writing(1, 16);
            if (room) fs::remove(disk.path + "/filler");
            said += frames_writing(1, 16) + frames_writing(2);
            return said + CaptureStderrOf(PortEepromFlushAtExit);
        });
        std::string then =
            room ? "[eeprom] the settings and records of this run are kept in " + kept + "\n" + kept_at_exit(path, kept)
                 : lost_at_exit(kept, full);
        EXPECT_EQ(err, at_start + then) << room;
        chmod(path.c_str(), 0600);
        EXPECT_TRUE(file_text(path) == std::string(2048, 'm')) << room;
        EXPECT_EQ(fs::exists(kept), room);
        if (room) {
            EXPECT_TRUE(file_text(kept) == "ww" + std::string(2046, '\xFF'));
        }
    }
#endif
}

// On Windows a file another program holds from before the start sharing no reads cannot be
// read: it is not written over once the holder lets go either.
TEST_F(Eeprom, AFileHeldFromBeforeTheStartIsNeverWrittenOverInTheRun)
{
#ifndef _WIN32
    GTEST_SKIP() << "only Windows keeps a program from a file another program has open";
#else
    const std::string records(2048, 'm'), kept = file + ".new";
    std::ofstream(file, std::ios::binary) << records;
    HANDLE h = CreateFileW(fs::path(file).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    use(file);
    std::string err = frames_writing(1);
    CloseHandle(h);
    err += frames_writing(3) + CaptureStderrOf(PortEepromFlushAtExit);
    EXPECT_EQ(err, unread_at_start(file, Plat_WinReason(ERROR_SHARING_VIOLATION), kept) + kept_at_exit(file, kept));
    EXPECT_TRUE(file_text(file) == records) << "byte for byte as it was";
    EXPECT_TRUE(file_text(kept) == k_three_frames);
#endif
}

// Each failure that follows a write that reached the file is said, once until the next one
// reaches it: the records a finished game lost are never lost without a word.
TEST_F(Eeprom, AFailureAfterAWriteThatReachedTheFileIsSaidAgain)
{
    std::ofstream(file, std::ios::binary) << std::string(2048, 'o');
    use(file);
    // A read-only file is refused to every user, on both systems.
    auto writable = [&](bool yes) { fs::permissions(file, yes ? fs::perms(0644) : fs::perms(0444)); };
    const std::string said = "[eeprom] cannot write " + file + ": " + reason_denied() + "\n";
    struct Step {
        bool writable;
        const char *said;
    } steps[] = {{true, ""}, {false, "said"}, {false, ""}, {true, ""}, {false, "said"}, {false, ""}};
    int n = 0;
    for (const Step &s : steps) {
        writable(s.writable);
        EXPECT_EQ(frames_writing(1), *s.said ? said : "") << "step " << n++;
    }
    writable(true);
    EXPECT_EQ(file_text(file).substr(0, 2), "wo") << "the writes that could be made";
}

TEST_F(Eeprom, StateBlockRoundTrip)
{
    use("none");
    PortEepromWrite("\x12\x34", 2, 0);
    PortBoardRegisterWrite(3, 0xA1B2C3D4);
    PortLockoutOutputSet(0x05);
    std::vector<uint8_t> block(PortZnStateSize(), 0xEE);
    PortZnStateSave(block.data());
    EXPECT_EQ(block[0], 0x12);
    EXPECT_EQ(block[2048], 1);
    EXPECT_EQ(block[2052 + 12], 0xD4);
    EXPECT_EQ(block[2069], 0x05);
    EXPECT_EQ(block[2070], 0xEE) << "reserved bytes are not written";

    PortEepromWrite("\0\0", 2, 0);
    PortBoardRegisterWrite(3, 0);
    PortLockoutOutputClear(0xFF);
    PortZnStateLoad(block.data());
    uint8_t b[2];
    PortEepromRead(b, 2, 0);
    EXPECT_EQ(b[1], 0x34);
    EXPECT_EQ(PortBoardRegisterRead(3), 0xA1B2C3D4u);
    EXPECT_EQ(PortLockoutOutputs(), 0x05);
    PortBoardRegisterWrite(3, 0);
    PortLockoutOutputClear(0xFF);
}
