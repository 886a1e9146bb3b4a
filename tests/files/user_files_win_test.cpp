// Files the user names, on Windows: the counterparts of the POSIX cases (devices for FIFOs,
// attributes for permissions, a file held by another program for a busy one) and the
// temporary files of replaced files, removed once their writers are gone.
#ifdef _WIN32
#include "platform/plat_file_user.h"
#include "platform/plat_win_text.h"
#include "tests/files/user_files_win_fixture.h"
#include "tests/support/small_fs.h"
#include "tests/support/temporary_names.h"
#include "tests/support/under_wine.h"

#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

TEST_F(UserFilesWin, DevicesAndFoldersAreNotOpenedAsFiles)
{
    fs::create_directory(at("folder"));
    std::ofstream(at("plain.bin"), std::ios::binary) << "twelve bytes";
    const std::string special = "not a regular file";
    struct Case {
        std::string path, refusal;
        int kind;
    } cases[] = {{"NUL", special, QUON_REFUSED_NOT_REGULAR},
                 {"CON", special, QUON_REFUSED_NOT_REGULAR},
                 {"COM1", special, QUON_REFUSED_NOT_REGULAR},
                 {"\\\\.\\NUL", special, QUON_REFUSED_NOT_REGULAR},
                 {at("folder\\NUL"), special, QUON_REFUSED_NOT_REGULAR},
                 {at("folder"), special, QUON_REFUSED_NOT_REGULAR},
                 {at("missing"), Plat_WinReason(ERROR_FILE_NOT_FOUND), QUON_REFUSED_ABSENT},
                 {at("no-folder\\file"), Plat_WinReason(ERROR_PATH_NOT_FOUND), QUON_REFUSED_ABSENT},
                 {at("plain.bin\\below"), Plat_WinReason(ERROR_PATH_NOT_FOUND), QUON_REFUSED_ABSENT}};
    for (const Case &c : cases) {
        uint64_t size = 99;
        EXPECT_EQ(Quon_UserFileOpen(c.path.c_str(), &size), -1) << c.path;
        int kind = -1;
        EXPECT_EQ(Quon_UserFileRefusal(&kind), c.refusal) << c.path;
        EXPECT_EQ(kind, c.kind) << c.path;
        EXPECT_EQ(size, 0u) << c.path;
        EXPECT_EQ(Quon_UserFileStream(c.path.c_str()), nullptr) << c.path;
    }
    uint64_t size = 0;
    int fd = Quon_UserFileOpen(at("plain.bin").c_str(), &size);
    ASSERT_GE(fd, 0) << Quon_UserFileRefusal(nullptr);
    EXPECT_EQ(size, 12u);
    Quon_UserFileClose(fd);
}

TEST_F(UserFilesWin, AFileHeldWithoutSharingIsStillRead)
{
    std::string file = at("set.zip");
    std::ofstream(file, std::ios::binary) << "zip";
    hold(file, FILE_SHARE_READ);
    uint64_t size = 0;
    int fd = Quon_UserFileOpen(file.c_str(), &size);
    EXPECT_GE(fd, 0) << "a program that lets others read: " << Quon_UserFileRefusal(nullptr);
    Quon_UserFileClose(fd);
}

// A range another program has locked cannot be read though the file opens: the read says why,
// where the end of the file says nothing.
TEST_F(UserFilesWin, AReadOfARangeAnotherProgramLockedSaysWhy)
{
    std::string file = at("eeprom.bin");
    std::ofstream(file, std::ios::binary) << std::string(2048, 'o');
    HANDLE h = hold(file, FILE_SHARE_READ | FILE_SHARE_WRITE);
    OVERLAPPED from_start = {};
    ASSERT_TRUE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 2048, 0, &from_start));
    HANDLE probe = CreateFileW(fs::path(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    char buffer[2048];
    DWORD got = 0;
    bool enforced = probe != INVALID_HANDLE_VALUE && !ReadFile(probe, buffer, sizeof buffer, &got, nullptr);
    if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
    if (!enforced) GTEST_SKIP() << "this system (Wine) does not keep a read out of a range another program locked";
    uint64_t size = 0;
    int fd = Quon_UserFileOpen(file.c_str(), &size);
    ASSERT_GE(fd, 0) << Quon_UserFileRefusal(nullptr);
    EXPECT_EQ(Quon_UserFileRead(fd, buffer, sizeof buffer), 0u);
    const char *failure = Quon_UserFileReadFailure();
    EXPECT_EQ(failure ? std::string(failure) : "none", Plat_WinReason(ERROR_LOCK_VIOLATION));
    UnlockFileEx(h, 0, 2048, 0, &from_start);
    EXPECT_EQ(Quon_UserFileRead(fd, buffer, sizeof buffer), 2048u) << "read once the lock is gone";
    EXPECT_EQ(Quon_UserFileReadFailure(), nullptr);
    Quon_UserFileClose(fd);
}

TEST_F(UserFilesWin, ADeviceFolderOrReadOnlyFileIsNotReplaced)
{
    fs::create_directory(at("folder"));
    std::string read_only = at("read-only.bin");
    std::ofstream(read_only, std::ios::binary) << "old";
    SetFileAttributesW(fs::path(read_only).c_str(), FILE_ATTRIBUTE_READONLY);
    struct Case {
        std::string path, why;
        int kind;
    } cases[] = {{at("folder"), Plat_WinReason(336), QUON_REPLACE_OTHER},
                 {read_only, Plat_WinReason(ERROR_ACCESS_DENIED), QUON_REPLACE_DENIED},
                 {"NUL", "not a regular file", QUON_REPLACE_OTHER},
                 {at("folder\\CON"), "not a regular file", QUON_REPLACE_OTHER},
                 {at("no-folder\\file"), Plat_WinReason(ERROR_PATH_NOT_FOUND), QUON_REPLACE_OTHER}};
    for (const Case &c : cases) {
        const char *why = Quon_UserFileReplace(c.path.c_str(), "new", 3, nullptr);
        ASSERT_NE(why, nullptr) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
        EXPECT_EQ(Quon_UserFileReplaceFailure(), c.kind) << c.path;
    }
    EXPECT_EQ(text_of(read_only), "old");
    EXPECT_TRUE(fs::is_empty(at("folder")));
    EXPECT_EQ(names(), (std::vector<std::string>{"folder", "read-only.bin"})) << "no temporary file beside them";
}

// Sets the folder's access list from its text form; false when it cannot.
static bool set_access(const fs::path &folder, const wchar_t *text)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &sd, nullptr)) return false;
    bool set = SetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, sd);
    LocalFree(sd);
    return set;
}

// A folder where the user may not add files is a refusal of their rights, whatever the words.
TEST_F(UserFilesWin, AFolderThatRefusesNewFilesIsADenial)
{
    fs::path folder = dir / "closed";
    fs::create_directory(folder);
    // Everyone may do all but add a file.
    ASSERT_TRUE(set_access(folder, L"D:P(D;;0x2;;;WD)(A;OICI;FA;;;WD)")) << GetLastError();
    HANDLE probe = CreateFileW((folder / "probe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    bool enforced = probe == INVALID_HANDLE_VALUE;
    if (!enforced) CloseHandle(probe);
    const char *why =
        enforced ? Quon_UserFileReplace((folder / "controls.cfg").string().c_str(), "new", 3, nullptr) : nullptr;
    int kind = Quon_UserFileReplaceFailure();
    ASSERT_TRUE(set_access(folder, L"D:P(A;OICI;FA;;;WD)")) << GetLastError();
    if (!enforced) GTEST_SKIP() << "this system (Wine) does not enforce a folder's access list";
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(std::string(why), Plat_WinReason(ERROR_ACCESS_DENIED));
    EXPECT_EQ(kind, QUON_REPLACE_DENIED);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(UserFilesWin, AFileHeldByAnotherProgramIsReportedAndLeftWhole)
{
    std::string file = at("eeprom.bin");
    ASSERT_EQ(Quon_UserFileReplace(file.c_str(), "old", 3, nullptr), nullptr);
    hold(file);
    const char *why = Quon_UserFileReplace(file.c_str(), "new", 3, nullptr);
    ASSERT_NE(why, nullptr);
    std::string reason = why;
    EXPECT_TRUE(reason == Plat_WinReason(ERROR_SHARING_VIOLATION) || reason == Plat_WinReason(ERROR_ACCESS_DENIED))
        << reason;
    CloseHandle(held.back());
    held.pop_back();
    EXPECT_EQ(text_of(file), "old");
    EXPECT_EQ(names(), (std::vector<std::string>{"eeprom.bin"}));
}

// What another program that holds the file lets others do decides how it is saved: over it by
// the rename where its deletion is shared and the system renames with POSIX semantics, else
// written where it lies where its writes are shared, else not at all, to be tried again.
TEST_F(UserFilesWin, AFileAnotherProgramHoldsIsSavedWhereItsSharingAllows)
{
    const std::string old = "old", data(70000, 'n');
    // HELD: not saved, the holder sharing no writes where no rename can take the file's place,
    // which a file held open never gives without POSIX semantics. Wine 8 has none
    // (FileRenameInfoEx is an invalid parameter there), so it shows the older way.
    enum How { REPLACED, IN_PLACE, HELD };
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, read_write = GENERIC_READ | GENERIC_WRITE;
    struct Case {
        const char *name;
        DWORD share, access;
        How how, under_wine;
    } cases[] = {
        {"no sharing", 0, read_write, HELD, HELD},
        {"reads", FILE_SHARE_READ, read_write, HELD, HELD},
        {"reads and writes", FILE_SHARE_READ | FILE_SHARE_WRITE, read_write, IN_PLACE, IN_PLACE},
        {"reads and deletion", FILE_SHARE_READ | FILE_SHARE_DELETE, read_write, REPLACED, HELD},
        {"everything", all, read_write, REPLACED, IN_PLACE},
        {"everything, held open for reading and deletion", all, GENERIC_READ | DELETE, REPLACED, IN_PLACE},
    };
    for (const Case &c : cases) {
        How how = UnderWine() ? c.under_wine : c.how;
        std::string file = at("eeprom.bin");
        ASSERT_EQ(Quon_UserFileReplace(file.c_str(), old.data(), old.size(), nullptr), nullptr) << c.name;
        HANDLE h = hold(file, c.share, OPEN_EXISTING, c.access);
        const char *why = Quon_UserFileReplace(file.c_str(), data.data(), data.size(), nullptr);
        std::string said = why ? why : "saved";
        int kind = Quon_UserFileReplaceFailure();
        // What the holder's own handle reads: the new contents only when they went into its file.
        char seen[3] = {};
        DWORD got = 0;
        SetFilePointer(h, 0, nullptr, FILE_BEGIN);
        ReadFile(h, seen, sizeof seen, &got, nullptr);
        CloseHandle(h);
        held.pop_back();
        std::string through_holder(seen, got);
        bool saved = how == REPLACED || how == IN_PLACE;
        if (how == HELD) {
            EXPECT_EQ(said, Plat_WinReason(ERROR_SHARING_VIOLATION)) << c.name;
            EXPECT_EQ(kind, QUON_REPLACE_HELD) << c.name;
        } else {
            EXPECT_EQ(said == "saved", saved) << c.name << ": " << said;
        }
        EXPECT_TRUE(text_of(file) == (saved ? data : old)) << c.name;
        EXPECT_EQ(through_holder, how == IN_PLACE ? "nnn" : "old") << c.name;
        EXPECT_EQ(names(), (std::vector<std::string>{"eeprom.bin"})) << c.name;
    }
}

// Written where it lies, as another program holds it sharing only its writes, the file gets
// the room for its new contents before a byte of the old is touched: the temporary file has
// taken what room was left, and a full disk leaves the old file whole.
TEST_F(UserFilesWin, ARewriteInPlaceOnAFullDiskLeavesTheOldFileWhole)
{
    struct Case {
        const char *name;
        size_t old_size, new_size;
        uint64_t room_left; // after the filler, as much as the temporary file takes
        bool saved;
    } cases[] = {
        {"longer", 4096, 12288, 12288, false},
        {"as long", 8192, 8192, 8192, true},
        {"shorter", 8192, 100, 4096, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SmallFs disk(at(("disk" + std::to_string(n++)).c_str()), false);
        if (!disk.mounted) GTEST_SKIP() << disk.why;
        std::string file = disk.path + "\\eeprom.bin";
        const std::string old(c.old_size, 'o'), data(c.new_size, 'n');
        std::ofstream(file, std::ios::binary) << old;
        ASSERT_TRUE(disk.fill(c.room_left)) << c.name;
        hold(file, FILE_SHARE_READ | FILE_SHARE_WRITE);
        const char *why = Quon_UserFileReplace(file.c_str(), data.data(), data.size(), nullptr);
        CloseHandle(held.back());
        held.pop_back();
        EXPECT_EQ(std::string(why ? why : "saved"), c.saved ? "saved" : Plat_WinReason(ERROR_DISK_FULL)) << c.name;
        EXPECT_TRUE(text_of(file) == (c.saved ? data : old)) << c.name << ": " << text_of(file).size();
        EXPECT_EQ(names(disk.path), (std::vector<std::string>{"eeprom.bin", "filler"})) << c.name;
    }
}

// A virus scanner that looks at a file a moment after it changes.
TEST_F(UserFilesWin, AFileHeldForAMomentIsReplacedOnceLetGo)
{
    std::string file = at("controls.cfg");
    ASSERT_EQ(Quon_UserFileReplace(file.c_str(), "old", 3, nullptr), nullptr);
    HANDLE h = hold(file);
    held.pop_back();
    std::thread scanner([h] {
        Sleep(50);
        CloseHandle(h);
    });
    const char *why = Quon_UserFileReplace(file.c_str(), "new", 3, nullptr);
    scanner.join();
    EXPECT_EQ(why, nullptr) << why;
    EXPECT_EQ(text_of(file), "new");
}

// A live writer holds its temporary file without sharing its deletion, or, while it moves
// it by its name, with a handle that shares all: the sweep takes neither.
TEST_F(UserFilesWin, TemporaryFilesOfWritersThatAreGoneAreRemovedAndLiveOnesKept)
{
    const std::string prefix = TemporaryPrefix("eeprom.bin");
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    struct Case {
        std::string name;
        bool held;
        DWORD share;
    } cases[] = {{prefix + "0badf00d", false, 0},
                 {prefix + "12345678", true, FILE_SHARE_READ | FILE_SHARE_WRITE},
                 {prefix + "87654321", true, all}};
    std::vector<std::string> expected = {"eeprom.bin"};
    for (const Case &c : cases) {
        if (c.held) {
            hold(at(c.name.c_str()), c.share, CREATE_NEW);
            expected.push_back(c.name);
        } else {
            std::ofstream(at(c.name.c_str())) << "left";
        }
    }
    ASSERT_EQ(Quon_UserFileReplace(at("eeprom.bin").c_str(), "new", 3, nullptr), nullptr);
    for (HANDLE h : held) CloseHandle(h);
    held.clear();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
}

// Two copies of the program saving one file: each holds its temporary file until it has the
// file's name, so neither removes the other's on the way.
TEST_F(UserFilesWin, TwoWritersOfOneFileBothSucceed)
{
    std::string file = at("shared.bin");
    const std::string data[2] = {std::string(2048, 'a'), std::string(2048, 'b')};
    int failures[2] = {};
    auto writer = [&](int w) {
        for (int i = 0; i < 200; i++)
            if (Quon_UserFileReplace(file.c_str(), data[w].data(), data[w].size(), nullptr)) failures[w]++;
    };
    std::thread a(writer, 0), b(writer, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures[0] + failures[1], 0);
    std::string last = text_of(file);
    EXPECT_TRUE(last == data[0] || last == data[1]);
    EXPECT_EQ(names(), (std::vector<std::string>{"shared.bin"}));
}

// Where every name of its own is taken, kept data stays in its temporary file: the folder was
// swept at the run's first replace there, so what a message named stays until the next run.
TEST_F(UserFilesWin, DataKeptInItsTemporaryFileStaysForTheRun)
{
    fs::create_directory(at("controls.cfg"));
    std::vector<std::string> expected = {"controls.cfg"};
    for (int n = 0; n < QUON_KEPT_NAMES; n++) {
        expected.push_back(Quon_KeptName("controls.cfg.new", n));
        std::ofstream(at(expected.back().c_str())) << "user's";
    }
    QuonKept kept;
    EXPECT_EQ(Quon_UserFileReplace(at("controls.cfg").c_str(), "bindings", 8, &kept), std::string(Plat_WinReason(336)));
    ASSERT_NE(kept.path, "");
    EXPECT_EQ(kept.temporary, 1);
    std::string prefix = TemporaryPrefix("controls.cfg"), name = fs::path(kept.path).filename().string();
    EXPECT_EQ(name.substr(0, prefix.size()), prefix);
    EXPECT_EQ(text_of(kept.path), "bindings");
    fs::remove(at("controls.cfg"));
    ASSERT_EQ(Quon_UserFileReplace(at("controls.cfg").c_str(), "again", 5, nullptr), nullptr);
    expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
}

// A user who keeps the file elsewhere through a link keeps one copy of it.
TEST_F(UserFilesWin, ReplaceThroughALinkUpdatesTheFileItNames)
{
    fs::create_directory(at("real"));
    std::ofstream(at("real\\a.bin")) << "old";
    std::wstring link = fs::path(at("link.bin")).wstring(), to = fs::path(at("real\\a.bin")).wstring();
    if (!CreateSymbolicLinkW(link.c_str(), to.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no symbolic link can be made here (Wine 8 reports one made and makes none)";
    ASSERT_EQ(Quon_UserFileReplace(at("link.bin").c_str(), "new", 3, nullptr), nullptr);
    EXPECT_EQ(text_of(at("real\\a.bin")), "new");
    EXPECT_TRUE(fs::is_symlink(at("link.bin")));
    EXPECT_EQ(names(), (std::vector<std::string>{"link.bin", "real"}));
}

TEST(WinText, ReasonsAreTheSystemsWordsAndNeverEmpty)
{
    for (DWORD error : {static_cast<DWORD>(ERROR_ACCESS_DENIED), static_cast<DWORD>(ERROR_SHARING_VIOLATION),
                        static_cast<DWORD>(ERROR_DISK_FULL), static_cast<DWORD>(0x2badbeef)}) {
        std::string reason = Plat_WinReason(error);
        ASSERT_FALSE(reason.empty()) << error;
        EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
        EXPECT_NE(reason.back(), '.') << reason;
    }
    EXPECT_EQ(std::string(Plat_WinReason(0x2badbeef)), "Windows error 732806895");
}

TEST(WinText, PathsTurnIntoTheApisFormAndBack)
{
    std::wstring wide;
    ASSERT_TRUE(Plat_WinPath("C:\\Préférences\\日本.bin", &wide));
    EXPECT_EQ(wide, L"C:\\Pr\u00e9f\u00e9rences\\\u65e5\u672c.bin");
    EXPECT_EQ(Plat_WinUtf8(wide.c_str()), "C:\\Préférences\\日本.bin");
    EXPECT_FALSE(Plat_WinPath("bad \xff byte", &wide));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    std::string deep = "C:/skv";
    while (deep.size() < 300) deep += "/folder/./x/..";
    ASSERT_TRUE(Plat_WinPath(deep.c_str(), &wide));
    EXPECT_EQ(wide.substr(0, 10), L"\\\\?\\C:\\skv") << "the long form, cleaned up first";
    EXPECT_EQ(wide.find(L'/'), std::wstring::npos);
    EXPECT_EQ(wide.find(L"\\.\\"), std::wstring::npos);
}
#endif
