// The SDK's file calls on host files in a temporary preference folder: the path mapping,
// open flags, sorted listings, refused escapes and the card descriptors' events.
#include "platform/plat_file.h"
#include "quon/kernel/kernel.h"
#include "tests/files/host_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The file calls run on real files under Root(), and the tests compare their results with what
// std::filesystem and plain streams find there. Path mapping is tested on its own through
// mapped(), which returns the text up to the terminator, and then through open, remove and the
// listing calls. Failures are checked by return value and often by the line written to stderr. The
// mapper hook and the registered event outlive the fixture, so the tests that set them also take
// them away.
static std::string mapped(const char *path, int size = HOST_PATH_SIZE)
{
    char out[HOST_PATH_SIZE];
    // Filled with a visible character, so a result without its own terminator would show trailing
    // # signs.
    memset(out, '#', sizeof out);
    MapHostPath(out, path, size);
    return out;
}

TEST_F(HostFiles, SdkPathsMapToPathsInTheHostFolder)
{
    // The last name is cut to 19 characters: data/ keeps its 5, which makes 24 in all. In a card
    // path the text from the * on is dropped. The size counts the terminator, so 8 leaves the 7
    // characters of bu00/SA and 1 leaves an empty string.
    struct Case {
        const char *path;
        int size;
        const char *want;
    } cases[] = {
        {"bu00:SAVEDATA", HOST_PATH_SIZE, "bu00/SAVEDATA"},
        {"bu10:*", HOST_PATH_SIZE, "bu10/"},
        {"bu10:", HOST_PATH_SIZE, "bu10/"},
        {"bu10:*.DAT", HOST_PATH_SIZE, "bu10/"},
        {"bu0:X", HOST_PATH_SIZE, "bu0:X"}, // its fifth character is no colon
        {"bu00", HOST_PATH_SIZE, "bu00"},
        {"data/averyveryverylongfilename.bin", HOST_PATH_SIZE, "data/averyveryverylongfi"},
        {"averyveryverylongfilename.bin", HOST_PATH_SIZE, "averyveryverylongfi"},
        {"dir\\sub\\file.bin", HOST_PATH_SIZE, "dir/sub/file.bin"},
        {"bu00:A\\B", HOST_PATH_SIZE, "bu00/A/B"},
        {"bu00:SAVEDATA", 8, "bu00/SA"},
        {"plain", 1, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(mapped(c.path, c.size), c.want) << c.path;
}

TEST_F(HostFiles, ACardPathMakesItsCardsFolder)
{
    EXPECT_FALSE(fs::exists(Root() / "bu10"));
    // The result is dropped: mapping alone, with no file opened, makes the folder.
    mapped("bu10:NAME");
    EXPECT_TRUE(fs::is_directory(Root() / "bu10"));
    mapped("bu0:X");
    EXPECT_FALSE(fs::exists(Root() / "bu0:X"));
}

static int g_mapper_calls;
// Returns -1 for a path it declines, which then gets the usual mapping, and 0 once it has written
// a result within size.
static int decline_or_map(char *out, const char *path, int size)
{
    g_mapper_calls++;
    if (path[0] != '@') return -1;
    snprintf(out, static_cast<size_t>(size), "hooked/%s", path + 1);
    return 0;
}

TEST_F(HostFiles, AMapperHookMapsWhatItAcceptsAndLeavesTheRest)
{
    Quon_CardSetPathMapper(decline_or_map);
    EXPECT_EQ(mapped("@name"), "hooked/name");
    // The 19-character cut falls on the hook's result as well: the name of 25 letters loses its
    // last six.
    EXPECT_EQ(mapped("@averyveryverylongfilename"), "hooked/averyveryverylongfi");
    EXPECT_EQ(mapped("bu00:X"), "bu00/X");
    // Declined paths count too: two accepted and one declined make 3.
    EXPECT_EQ(g_mapper_calls, 3);
    // Null takes the hook off; left in place, it would go on mapping @ paths in later tests.
    Quon_CardSetPathMapper(nullptr);
    EXPECT_EQ(mapped("@name"), "@name");
}

static std::string read_host(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

static void write_host(const fs::path &p, const std::string &bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the next call looks.
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST_F(HostFiles, OpenFlagsGiveTheirHostAccess)
{
    struct Case {
        int flags;
        bool readable, writable;
        const char *after; // the file after writing "XY" (when writable)
    } cases[] = {
        {HOST_OPEN_READ, true, false, "hello"},
        {HOST_OPEN_WRITE, false, true, "XYllo"},
        {HOST_OPEN_READ | HOST_OPEN_WRITE, true, true, "XYllo"},
        {HOST_OPEN_WRITE | HOST_OPEN_APPEND, false, true, "helloXY"},
        {HOST_OPEN_WRITE | HOST_OPEN_TRUNCATE, false, true, "XY"},
        {HOST_OPEN_CREATE, false, true, "XYllo"}, // create implies write
        {HOST_OPEN_CREATE | HOST_OPEN_READ, true, true, "XYllo"},
        {HOST_OPEN_CREATE | HOST_OPEN_TRUNCATE, false, true, "XY"},
        {HOST_OPEN_READ | HOST_OPEN_ASYNC, true, false, "hello"}, // no card path: synchronous
    };
    for (const Case &c : cases) {
        // Written afresh for each case, because the case before may have changed it.
        write_host(Root() / "f.bin", "hello");
        int fd = quon_open("f.bin", c.flags);
        ASSERT_GE(fd, 0) << c.flags;
        char byte;
        EXPECT_EQ(quon_read(fd, &byte, 1) == 1, c.readable) << c.flags;
        // The read may have moved the position to 1; going back to 0 makes XY replace "he" and
        // leave XYllo. With HOST_OPEN_APPEND the position does not count, and the file ends as
        // helloXY.
        EXPECT_EQ(quon_lseek(fd, 0, 0), 0);
        EXPECT_EQ(quon_write(fd, "XY", 2) == 2, c.writable) << c.flags;
        EXPECT_EQ(quon_close(fd), 0);
        EXPECT_EQ(read_host(Root() / "f.bin"), c.after) << c.flags;
    }
}

TEST_F(HostFiles, CreateMakesAFileOnlyItsOwnerCanReadAndWrite)
{
    // SetUp emptied the root and nothing here makes bu00, so the open has to make the folder as
    // well as the file.
    int fd = quon_open("bu00:NEW", HOST_OPEN_CREATE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(quon_write(fd, "abc", 3), 3);
    // Origin 2 is the end and 1 the current position: 3 bytes minus 1 gives 2, and a move of 0
    // then reports the same 2.
    EXPECT_EQ(quon_lseek(fd, -1, 2), 2);
    EXPECT_EQ(quon_lseek(fd, 0, 1), 2);
    quon_close(fd);
    EXPECT_EQ(read_host(Root() / "bu00" / "NEW"), "abc");
#ifndef _WIN32 // who may read a file there is its folder's access list, which a new file inherits
    struct stat st;
    ASSERT_EQ(stat((Root() / "bu00" / "NEW").string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

TEST_F(HostFiles, OpeningWhatIsNoFileFailsWithItsReason)
{
    fs::create_directories(Root() / "folder");
#ifdef _WIN32
    // No FIFOs there; the null device is at that name in every folder.
    const char *pipe = "NUL", *pipe_line = "[quon_open] path 'NUL' mapped as 'NUL' is not a file";
#else
    // On POSIX a plain open of a FIFO for reading waits for a writer, and none comes here, so such
    // an open would hang the test instead of failing.
    ASSERT_EQ(mkfifo((Root() / "pipe").c_str(), 0600), 0);
    const char *pipe = "pipe", *pipe_line = "[quon_open] path 'pipe' mapped as 'pipe' is not a file";
#endif
    struct Case {
        const char *path;
        const char *line; // after the function's name
    } cases[] = {
        {"missing.bin", "[quon_open] path 'missing.bin' mapped from 'missing.bin' not found"},
        {"bu00:MISSING", "[quon_open] path 'bu00/MISSING' mapped from 'bu00:MISSING' not found"},
        {"folder", "[quon_open] path 'folder' mapped as 'folder' is a directory"},
        {"bu00:", "[quon_open] path 'bu00:' mapped as 'bu00/' is a directory"},
        {pipe, pipe_line},
    };
    for (const Case &c : cases) {
        std::string err = CaptureStderrOf([&] { EXPECT_EQ(quon_open(c.path, HOST_OPEN_READ), -1) << c.path; });
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_EQ(err.rfind("[W]", 0), 0u) << err;
    }
}

TEST_F(HostFiles, PathsThatWouldLeaveTheHostFolderAreRefused)
{
    // A file beside the root that a climbing path could reach. The open below asks for truncation,
    // so an escape would empty it and the final check for "keep" would fail.
    write_host(Root().parent_path() / "victim", "keep");
    const char *escapes[] = {"../victim",       "../escaped", "/tmp/skv-absolute",   "bu00:../../escaped",
                             "a/../../escaped", "..",         "bu00:..\\..\\escaped"};
    // Each path goes to three calls, which refuse in their own ways: -1, 0 and null. In
    // bu00:../../escaped the first .. undoes bu00 and the second would leave the root; the
    // backslash form maps to the same path.
    for (const char *path : escapes) {
        std::string err = CaptureStderrOf([&] {
            EXPECT_EQ(quon_open(path, HOST_OPEN_CREATE | HOST_OPEN_TRUNCATE), -1) << path;
            EXPECT_EQ(quon_remove(path), 0) << path;
            HostDirEntry entry;
            EXPECT_EQ(quon_findfirst(path, &entry), nullptr) << path;
        });
        EXPECT_NE(err.find("leaves the folder for host files"), std::string::npos) << path << ": " << err;
    }
    EXPECT_EQ(read_host(Root().parent_path() / "victim"), "keep");
    EXPECT_FALSE(fs::exists(Root().parent_path() / "escaped"));
    EXPECT_FALSE(fs::exists(Root().parent_path().parent_path() / "escaped"));
    EXPECT_FALSE(fs::exists("/tmp/skv-absolute"));
    // Names that only look like climbing stay inside. Windows drops a name's final dots, so
    // "..." is the host folder itself there, and no file opens.
#ifdef _WIN32
    const bool dots_dropped = true;
#else
    const bool dots_dropped = false;
#endif
    struct Case {
        const char *name;
        bool made;
    } lookalikes[] = {{"...", !dots_dropped}, {"..x", true}};
    for (const Case &c : lookalikes) {
        int fd = quon_open(c.name, HOST_OPEN_CREATE);
        EXPECT_EQ(fd >= 0, c.made) << c.name;
        if (fd >= 0) quon_close(fd);
        EXPECT_EQ(fs::is_regular_file(Root() / c.name), c.made) << c.name;
    }
}

TEST_F(HostFiles, RemoveTakesAwayOneFile)
{
    fs::create_directories(Root() / "bu00");
    write_host(Root() / "bu00" / "GONE", "x");
    fs::create_directories(Root() / "dir");
    EXPECT_EQ(quon_remove("bu00:GONE"), 1);
    EXPECT_FALSE(fs::exists(Root() / "bu00" / "GONE"));
    EXPECT_EQ(quon_remove("bu00:GONE"), 0);
    EXPECT_EQ(quon_remove("dir"), 0) << "a folder is no file";
    EXPECT_TRUE(fs::exists(Root() / "dir"));
}

// Walks a folder through one entry that the calls refill, turning each file into name:size before
// the next call overwrites it. When the first call returns null the vector stays empty.
static std::vector<std::string> list(const char *folder)
{
    std::vector<std::string> names;
    HostDirEntry entry;
    for (HostDirEntry *e = quon_findfirst(folder, &entry); e; e = quon_findnext(e)) {
        EXPECT_EQ(e, &entry);
        EXPECT_EQ(e->attribute, 0x50u);
        EXPECT_EQ(e->next, nullptr);
        EXPECT_EQ(e->system[0], 0);
        names.push_back(std::string(e->name) + ":" + std::to_string(e->size));
    }
    return names;
}

TEST_F(HostFiles, AListingHoldsTheFolderFilesInByteOrder)
{
    fs::create_directories(Root() / "list" / "sub");
    write_host(Root() / "list" / "B", "bb");
    write_host(Root() / "list" / "a", "a");
    // Where the file system is blind to case (Windows'), "A" is "a" and is not made; "B"
    // before "a" still tells byte order from the order of letters.
    bool cased = !fs::exists(Root() / "list" / "A");
    if (cased) write_host(Root() / "list" / "A", "");
    write_host(Root() / "list" / ".hidden", "h");
    write_host(Root() / "list" / "abcdefghijklmnopqrstuvwxy", "long");
    // The folder sub and the file .hidden are left out. B is 0x42 and a is 0x61, so B comes first;
    // the 25-letter name is cut to 19 letters and keeps its size of 4.
    std::vector<std::string> files = {"B:2", "a:1", "abcdefghijklmnopqrs:4"};
    if (cased) files.insert(files.begin(), "A:0");
    std::string err = CaptureStderrOf([&] { EXPECT_EQ(list("list"), files); });
    EXPECT_NE(err.find("[populate_entry] 'abcdefghijklmnopqrstuvwxy' will be truncated"), std::string::npos) << err;
    EXPECT_EQ(list("list/"), files);

    fs::create_directories(Root() / "bu10");
    write_host(Root() / "bu10" / "SAVE1", "123");
    EXPECT_EQ(list("bu10:*"), (std::vector<std::string>{"SAVE1:3"}));
    EXPECT_TRUE(list("list/sub").empty());
    EXPECT_TRUE(list("nowhere").empty());
}

TEST_F(HostFiles, NextFileEndsTheListingOnce)
{
    fs::create_directories(Root() / "two");
    write_host(Root() / "two" / "x", "");
    write_host(Root() / "two" / "y", "");
    HostDirEntry entry;
    ASSERT_NE(quon_findfirst("two", &entry), nullptr);
    // A null entry gives null and does not use up a file: the next call still finds y.
    EXPECT_EQ(quon_findnext(nullptr), nullptr);
    ASSERT_NE(quon_findnext(&entry), nullptr);
    EXPECT_STREQ(entry.name, "y");
    EXPECT_EQ(quon_findnext(&entry), nullptr);
    EXPECT_EQ(quon_findnext(&entry), nullptr) << "the listing is gone";
    // Reaching the end leaves the entry as it was, with the last name still in it.
    EXPECT_STREQ(entry.name, "y");
}

// Kernel events of the card classes, recorded as they are delivered.
static std::string g_events;
static void card_io(void)
{
    g_events += "io ";
}

TEST_F(HostFiles, ReadsAndWritesOnAnAsyncCardDescriptorRaiseTheCardIoEvent)
{
    uint32_t d = RegisterEvent(EVENT_CARD_IO, 4, EVENT_MODE_HANDLER, card_io);
    ASSERT_EQ(ActivateEvent(d), 1);
    g_events.clear();
    int fd = quon_open("bu00:ASYNC", HOST_OPEN_CREATE | HOST_OPEN_READ | HOST_OPEN_ASYNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(g_events, "");
    EXPECT_EQ(quon_write(fd, "data", 4), 4);
    EXPECT_EQ(g_events, "io ");
    EXPECT_EQ(read_host(Root() / "bu00" / "ASYNC"), "data") << "written before the event";
    quon_lseek(fd, 0, 0);
    char buffer[4];
    EXPECT_EQ(quon_read(fd, buffer, 4), 4);
    EXPECT_EQ(g_events, "io io ");
    // Gives back this descriptor's asynchronous place. Held open, it would leave 15 for the loop
    // below, and fds[15] would raise no event.
    quon_close(fd);

    // Sixteen descriptors at most are asynchronous; a closed one makes room.
    int fds[17];
    std::string err = CaptureStderrOf([&] {
        for (int &f : fds) f = quon_open("bu00:ASYNC", HOST_OPEN_READ | HOST_OPEN_ASYNC);
    });
    EXPECT_NE(err.find("[open_card_fd] too many FASYNC file descriptors, bu00:ASYNC stays synchronous"),
              std::string::npos)
        << err;
    g_events.clear();
    EXPECT_EQ(quon_read(fds[16], buffer, 1), 1);
    EXPECT_EQ(g_events, "");
    EXPECT_EQ(quon_read(fds[15], buffer, 1), 1);
    EXPECT_EQ(g_events, "io ");
    // fds[0] held an asynchronous place and fds[16] did not, so this frees one place, which the
    // next open takes.
    quon_close(fds[0]);
    quon_close(fds[16]);
    int again = quon_open("bu00:ASYNC", HOST_OPEN_READ | HOST_OPEN_ASYNC);
    g_events.clear();
    EXPECT_EQ(quon_read(again, buffer, 1), 1);
    EXPECT_EQ(g_events, "io ");
    quon_close(again);
    for (int k = 1; k < 16; k++) quon_close(fds[k]);
    UnregisterEvent(d);
}
