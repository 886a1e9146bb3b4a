// The Windows paths of user files that Wine cannot show, run against a model of the answers
// Windows documents: a sparse file's allocated ranges, the rename with POSIX semantics and
// its refusals, and the moves by name that stand in where a file system renames no other way.
#ifdef _WIN32
#include "platform/plat_file_user.h"
#include "platform/plat_win_file_calls.h"
#include "platform/plat_win_text.h"
#include "tests/files/user_files_win_fixture.h"
#include "tests/support/small_fs.h"
#include "tests/support/temporary_names.h"

#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The class of FileRenameInfoEx, and its flag that replaces a file at the new name.
constexpr FILE_INFO_BY_HANDLE_CLASS RENAME_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD RENAME_REPLACE_IF_EXISTS = 0x1;

struct Range {
    uint64_t offset, length;
};

// What the model answers: each call's refusal (0: as Windows answers a file no one else
// holds), and, where every file is sparse, the ranges allocated in the test's file.
static struct {
    DWORD posix_rename, rename, move;
    bool sparse;
    std::vector<Range> ranges;
    int moves, moves_unheld; // moves by name, and those whose file no handle held meanwhile
} g_model;

static DWORD WINAPI model_attributes(LPCWSTR path)
{
    DWORD a = GetFileAttributesW(path);
    if (g_model.sparse && a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY))
        a |= FILE_ATTRIBUTE_SPARSE_FILE;
    return a;
}

static BOOL refused(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// The allocated ranges that meet the one asked, as many whole ones as the buffer holds; where
// more are left the call fails with ERROR_MORE_DATA, the bytes given all the same.
static BOOL WINAPI model_control(HANDLE, DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size, LPDWORD got,
                                 LPOVERLAPPED)
{
    FILE_ALLOCATED_RANGE_BUFFER ask;
    if (code != FSCTL_QUERY_ALLOCATED_RANGES || in_size < sizeof ask) return refused(ERROR_INVALID_PARAMETER);
    memcpy(&ask, in, sizeof ask);
    uint64_t from = static_cast<uint64_t>(ask.FileOffset.QuadPart), to = from + ask.Length.QuadPart;
    auto *put = static_cast<FILE_ALLOCATED_RANGE_BUFFER *>(out);
    DWORD room = out_size / sizeof *put, n = 0;
    *got = 0;
    for (const Range &r : g_model.ranges) {
        uint64_t start = std::max(r.offset, from), end = std::min(r.offset + r.length, to);
        if (start >= end) continue;
        if (n == room) return refused(ERROR_MORE_DATA);
        put[n].FileOffset.QuadPart = static_cast<LONGLONG>(start);
        put[n].Length.QuadPart = static_cast<LONGLONG>(end - start);
        *got = ++n * sizeof *put;
    }
    return TRUE;
}

// A rename with POSIX semantics of a file no one else holds renames as the older class does.
static BOOL WINAPI model_rename(HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID record, DWORD size)
{
    if (kind != RENAME_INFO_EX)
        return g_model.rename ? refused(g_model.rename) : SetFileInformationByHandle(h, kind, record, size);
    if (g_model.posix_rename) return refused(g_model.posix_rename);
    std::vector<char> older(static_cast<char *>(record), static_cast<char *>(record) + size);
    DWORD flags;
    memcpy(&flags, older.data(), sizeof flags);
    flags &= RENAME_REPLACE_IF_EXISTS;
    memcpy(older.data(), &flags, sizeof flags);
    return SetFileInformationByHandle(h, FileRenameInfo, older.data(), size);
}

// A sweep opens the file for deletion sharing nothing: a file held meanwhile refuses it.
static BOOL WINAPI model_move(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    HANDLE sweep = CreateFileW(from, DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool unheld = sweep != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION;
    if (sweep != INVALID_HANDLE_VALUE) CloseHandle(sweep);
    g_model.moves++;
    g_model.moves_unheld += unheld;
    return g_model.move ? refused(g_model.move) : MoveFileExW(from, to, flags);
}

static const PlatWinFileCalls k_model = {model_attributes, model_control, model_rename, model_move};

class UserFilesWinModel : public UserFilesWin {
  protected:
    void SetUp() override
    {
        UserFilesWin::SetUp();
        g_model = {};
        Plat_WinFileCallsSet(&k_model);
    }
    void TearDown() override
    {
        Plat_WinFileCallsSet(nullptr);
        UserFilesWin::TearDown();
    }
};

static std::string outcome(const char *why)
{
    return why ? why : "saved";
}

// Each refusal of the rename over the file falls back as far as it may: the older rename, the
// move by name while a handle that shares it holds the file, the rewrite in place where a
// holder shares its writes; else the old file stays whole and no temporary file is left.
TEST_F(UserFilesWinModel, ARefusedRenameFallsBackOrLeavesTheOldFileWhole)
{
    constexpr DWORD NO_HOLDER = ~0u, READS = FILE_SHARE_READ, READS_AND_WRITES = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const std::string old = "old contents", data(70000, 'n');
    struct Case {
        const char *name;
        DWORD posix_rename, rename, move, holder;
        DWORD failure; // 0 when saved
        bool in_place;
    } cases[] = {
        {"POSIX semantics", 0, 0, 0, NO_HOLDER, 0, false},
        {"POSIX semantics an invalid parameter", ERROR_INVALID_PARAMETER, 0, 0, NO_HOLDER, 0, false},
        {"POSIX semantics not supported", ERROR_NOT_SUPPORTED, 0, 0, NO_HOLDER, 0, false},
        {"POSIX rename denied, writes shared", ERROR_ACCESS_DENIED, 0, 0, READS_AND_WRITES, 0, true},
        {"POSIX rename a sharing violation, writes not shared", ERROR_SHARING_VIOLATION, 0, 0, READS,
         ERROR_SHARING_VIOLATION, false},
        {"no rename by handle, moved by name", ERROR_NOT_SUPPORTED, ERROR_INVALID_PARAMETER, 0, NO_HOLDER, 0, false},
        {"move denied, writes shared", ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED, ERROR_ACCESS_DENIED, READS_AND_WRITES,
         0, true},
        {"move denied, writes not shared", ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED, ERROR_SHARING_VIOLATION, READS,
         ERROR_SHARING_VIOLATION, false},
        {"move failed", ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED, ERROR_WRITE_FAULT, NO_HOLDER, ERROR_WRITE_FAULT,
         false},
    };
    std::string file = at("eeprom.bin");
    for (const Case &c : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << old;
        g_model.posix_rename = c.posix_rename;
        g_model.rename = c.rename;
        g_model.move = c.move;
        g_model.moves = g_model.moves_unheld = 0;
        HANDLE h = c.holder == NO_HOLDER ? INVALID_HANDLE_VALUE : hold(file, c.holder);
        std::string said = outcome(Quon_UserFileReplace(file.c_str(), data.data(), data.size(), nullptr));
        int kind = Quon_UserFileReplaceFailure();
        char seen[3] = {};
        DWORD got = 0;
        if (h != INVALID_HANDLE_VALUE) {
            ReadFile(h, seen, sizeof seen, &got, nullptr);
            CloseHandle(h);
            held.pop_back();
        }
        EXPECT_EQ(said, c.failure ? Plat_WinReason(c.failure) : "saved") << c.name;
        if (c.failure == ERROR_SHARING_VIOLATION) {
            EXPECT_EQ(kind, QUON_REPLACE_HELD) << c.name;
        }
        EXPECT_TRUE(text_of(file) == (c.failure ? old : data)) << c.name << ": " << text_of(file).size() << " bytes";
        if (c.holder != NO_HOLDER) {
            EXPECT_EQ(std::string(seen, got), c.in_place ? "nnn" : "old") << c.name << ": what the holder reads";
        }
        EXPECT_EQ(g_model.moves_unheld, 0) << c.name << ": a move by name of a file no handle held";
        EXPECT_EQ(names(), (std::vector<std::string>{"eeprom.bin"})) << c.name;
    }
}

// Kept data goes to the first free name of its own by the rename that never replaces, or, where
// the file system renames no other way, by a move by name that never replaces either; where
// neither can move it, it stays in its temporary file.
TEST_F(UserFilesWinModel, KeptDataMovesToANameOfItsOwnOrStaysInItsTemporaryFile)
{
    const std::string users = "user's own";
    struct Case {
        const char *name;
        DWORD rename, move;
        bool first_taken;
        const char *kept; // null: its temporary file
    } cases[] = {
        {"renamed", 0, 0, false, "controls.cfg.new"},
        {"renamed past a user's file", 0, 0, true, "controls.cfg.new.1"},
        {"moved by name", ERROR_NOT_SUPPORTED, 0, false, "controls.cfg.new"},
        {"moved by name past a user's file", ERROR_NOT_SUPPORTED, 0, true, "controls.cfg.new.1"},
        {"moved nowhere", ERROR_NOT_SUPPORTED, ERROR_ACCESS_DENIED, false, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        fs::path folder = dir / std::to_string(n++);
        fs::create_directories(folder / "controls.cfg");
        std::vector<std::string> expected = {"controls.cfg"};
        if (c.first_taken) {
            std::ofstream(folder / "controls.cfg.new", std::ios::binary) << users;
            expected.push_back("controls.cfg.new");
        }
        g_model.rename = c.rename;
        g_model.move = c.move;
        g_model.moves_unheld = 0;
        QuonKept kept;
        std::string target = (folder / "controls.cfg").string();
        EXPECT_EQ(outcome(Quon_UserFileReplace(target.c_str(), "bindings", 8, &kept)), Plat_WinReason(336)) << c.name;
        std::string name = fs::path(kept.path).filename().string();
        if (c.kept) {
            EXPECT_EQ(name, c.kept) << c.name;
        } else {
            std::string prefix = TemporaryPrefix("controls.cfg");
            EXPECT_EQ(name.substr(0, prefix.size()), prefix) << c.name;
        }
        EXPECT_EQ(kept.temporary, c.kept ? 0 : 1) << c.name;
        EXPECT_EQ(text_of(kept.path), "bindings") << c.name;
        if (c.first_taken) {
            EXPECT_EQ(text_of((folder / "controls.cfg.new").string()), users) << c.name;
        }
        EXPECT_EQ(g_model.moves_unheld, 0) << c.name << ": a move by name of a file no handle held";
        expected.push_back(name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names(folder), expected) << c.name;
    }
}
constexpr uint64_t PAGE = 4096;

// A sparse file of `count` pages of data with a page's hole between each two, its data written
// and its holes never, so that on the host they are holes too that take room once filled;
// the model answers its ranges. What the file reads, or "" when it could not be made.
static std::string make_sparse(const std::string &path, int count)
{
    std::string image((2 * count - 1) * PAGE, '\0');
    HANDLE h =
        CreateFileW(fs::path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    g_model.sparse = true;
    g_model.ranges.clear();
    bool written = true;
    for (int i = 0; i < count; i++) {
        uint64_t at = 2 * i * PAGE;
        std::fill_n(image.begin() + at, PAGE, static_cast<char>('a' + i % 26));
        g_model.ranges.push_back({at, PAGE});
        LARGE_INTEGER offset;
        offset.QuadPart = static_cast<LONGLONG>(at);
        DWORD put = 0;
        written = written && SetFilePointerEx(h, offset, nullptr, FILE_BEGIN) &&
                  WriteFile(h, image.data() + at, PAGE, &put, nullptr) && put == PAGE;
    }
    CloseHandle(h);
    return written ? image : "";
}

// How many bytes of data the file no longer has.
static size_t data_zeroed(const std::string &image, const std::string &now)
{
    size_t zeroed = 0;
    for (size_t i = 0; i < image.size(); i++) zeroed += image[i] && (i >= now.size() || !now[i]);
    return zeroed;
}

// Rewritten in place, as another program holds it sharing its writes, a sparse file gets its
// holes filled before a byte of it is written: more ranges than one answer gives are asked for
// from where the answer stopped, never taken for a hole, and a disk that fills part-way through
// the holes, or before the longer contents have their room, leaves every byte of it as it was.
TEST_F(UserFilesWinModel, TheHolesOfASparseFileAreFilledAroundItsData)
{
    struct Case {
        const char *name;
        int ranges, holes_room; // the holes the disk has room for
        uint64_t longer_by;
        bool saved;
    } cases[] = {
        {"65 ranges, no room to grow", 65, 64, 16 * PAGE, false},
        {"100 ranges, no room to grow", 100, 99, 16 * PAGE, false},
        {"room for 72 of 99 holes", 100, 72, 0, false},
        {"room for all", 100, 99, 16 * PAGE, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SmallFs disk(at(("disk" + std::to_string(n++)).c_str()), false, 4 << 20);
        if (!disk.mounted) GTEST_SKIP() << disk.why;
        std::string file = disk.path + "\\eeprom.bin", image = make_sparse(file, c.ranges);
        ASSERT_NE(image, "") << c.name;
        const std::string data(image.size() + c.longer_by, 'n');
        // The temporary file takes its pages before the rewrite asks for any.
        uint64_t room = (data.size() + PAGE - 1) / PAGE * PAGE + c.holes_room * PAGE + (c.saved ? c.longer_by : 0);
        ASSERT_TRUE(disk.fill(room)) << c.name;
        hold(file, FILE_SHARE_READ | FILE_SHARE_WRITE);
        std::string said = outcome(Quon_UserFileReplace(file.c_str(), data.data(), data.size(), nullptr));
        CloseHandle(held.back());
        held.pop_back();
        EXPECT_EQ(said, c.saved ? "saved" : Plat_WinReason(ERROR_DISK_FULL)) << c.name;
        std::string now = text_of(file);
        if (c.saved) {
            EXPECT_TRUE(now == data) << c.name;
        } else {
            EXPECT_TRUE(now == image) << c.name << ": " << data_zeroed(image, now) << " of " << c.ranges * PAGE
                                      << " bytes of data zeroed, " << now.size() << " bytes long";
        }
        EXPECT_EQ(names(disk.path), (std::vector<std::string>{"eeprom.bin", "filler"})) << c.name;
    }
}
#endif
