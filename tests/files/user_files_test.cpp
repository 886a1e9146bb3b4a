// Files the user names: only regular files are opened, and none waits on a FIFO; a replaced
// file is swapped whole for the new one and keeps its permissions.
#include "platform/plat_file_user.h"
#include "tests/support/file_bytes.h"
#include "tests/support/reasons.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/small_fs.h"
#include "tests/support/special_file.h"
#include "tests/support/temp_folders.h"
#include "tests/support/temporary_names.h"
#include "tests/support/unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <vector>

namespace fs = std::filesystem;

class UserFiles : public testing::Test {
  protected:
    fs::path dir;
    void SetUp() override
    {
        char name[] = "/tmp/skv-user-files-XXXXXX";
        dir = TempFolderMake(name);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
    }
    std::string at(const char *name) const
    {
        return (dir / name).string();
    }
    // What the folder holds, by name, in order: no temporary file may be left in it.
    std::vector<std::string> names(const char *folder = ".") const
    {
        return FolderNames(dir / folder);
    }
    static std::string text_of(const std::string &path)
    {
        return ReadFileText(path);
    }
};

TEST_F(UserFiles, OnlyRegularFilesOpen)
{
#ifdef _WIN32
    GTEST_SKIP() << k_no_symbolic_links;
#endif
    std::ofstream(at("plain.bin"), std::ios::binary) << "twelve bytes";
    ASSERT_TRUE(MakeSpecialFile(at("fifo")));
#ifndef _WIN32
    ASSERT_TRUE(MakeSocketName(at("socket")));
#endif
    fs::create_directory(at("folder"));
    fs::create_symlink(at("plain.bin"), at("link"));
    fs::create_symlink(at("fifo"), at("fifo-link"));
    const std::string special = "not a regular file";
    struct Case {
        std::string path;
        bool opens;
        std::string refusal = "";
        int kind = QUON_REFUSED_OTHER;
    } cases[] = {{at("plain.bin"), true},
                 {at("link"), true},
                 {at("fifo"), false, special, QUON_REFUSED_NOT_REGULAR},
                 {at("fifo-link"), false, special, QUON_REFUSED_NOT_REGULAR},
                 {at("folder"), false, special, QUON_REFUSED_NOT_REGULAR},
                 {at("socket"), false, special, QUON_REFUSED_NOT_REGULAR},
                 {"/dev/zero", false, special, QUON_REFUSED_NOT_REGULAR},
                 {"/dev/null", false, special, QUON_REFUSED_NOT_REGULAR},
                 {at("missing"), false, strerror(ENOENT), QUON_REFUSED_ABSENT},
                 {at("plain.bin/below"), false, strerror(ENOTDIR), QUON_REFUSED_ABSENT}};
    for (const Case &c : cases) {
        uint64_t size = 99;
        int fd = Quon_UserFileOpen(c.path.c_str(), &size);
        EXPECT_EQ(fd >= 0, c.opens) << c.path;
        if (!c.opens) {
            int kind = -1;
            EXPECT_EQ(Quon_UserFileRefusal(&kind), c.refusal) << c.path;
            EXPECT_EQ(kind, c.kind) << c.path;
        }
        if (fd >= 0) {
            EXPECT_EQ(size, 12u) << c.path;
            char buffer[16] = {};
            EXPECT_EQ(Quon_UserFileRead(fd, buffer, sizeof buffer), 12u) << "short at the end of the file";
            EXPECT_EQ(Quon_UserFileReadFailure(), nullptr) << "the end of the file is no error";
            EXPECT_STREQ(buffer, "twelve bytes");
            Quon_UserFileClose(fd);
        } else {
            EXPECT_EQ(size, 0u) << c.path;
        }
        FILE *f = Quon_UserFileStream(c.path.c_str());
        EXPECT_EQ(f != nullptr, c.opens) << c.path;
        if (f) {
            fclose(f);
        } else {
            EXPECT_EQ(Quon_UserFileRefusal(nullptr), c.refusal) << c.path;
        }
    }
}

#ifdef _WIN32
// What a Windows file keeps when it is replaced: the attributes its user gave it (a read-only
// one is not replaced at all, and the copy never becomes one).
constexpr unsigned k_restricted = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
static void restrict_file(const std::string &file)
{
    SetFileAttributesW(fs::path(file).c_str(), k_restricted);
}
static unsigned restrictions_of(const std::string &file)
{
    return GetFileAttributesW(fs::path(file).c_str()) & (k_restricted | FILE_ATTRIBUTE_READONLY);
}
#else
constexpr unsigned k_restricted = 0640;
static void restrict_file(const std::string &file)
{
    fs::permissions(file, fs::perms(k_restricted));
}
static unsigned restrictions_of(const std::string &file)
{
    return static_cast<unsigned>(fs::status(file).permissions());
}
#endif

// A read the system refuses part-way is told from the end of the file, with its reason: a
// descriptor of a folder refuses every read.
TEST_F(UserFiles, AReadTheSystemRefusesSaysWhy)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows gives no descriptor of a folder; its locked range is user_files_win_test's";
#else
    int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    char buffer[16];
    EXPECT_EQ(Quon_UserFileRead(folder, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(Quon_UserFileReadFailure(), strerror(EISDIR));
    close(folder);
#endif
}

TEST_F(UserFiles, ReplaceSwapsTheWholeFileAndKeepsItsPermissions)
{
    std::string file = at("data.bin");
    ASSERT_EQ(Quon_UserFileReplace(file.c_str(), "first", 5, nullptr), nullptr);
    EXPECT_EQ(text_of(file), "first");
    restrict_file(file);
    fs::create_hard_link(file, at("old-name"));
    ASSERT_EQ(Quon_UserFileReplace(file.c_str(), "second", 6, nullptr), nullptr);
    EXPECT_EQ(text_of(file), "second");
    EXPECT_EQ(text_of(at("old-name")), "first") << "the old file was replaced, not written into";
    EXPECT_EQ(restrictions_of(file), k_restricted);
    EXPECT_EQ(names(), (std::vector<std::string>{"data.bin", "old-name"}));
}

TEST_F(UserFiles, ReplaceLeavesAnythingButARegularFileAlone)
{
    ASSERT_TRUE(MakeSpecialFile(at("fifo")));
    fs::create_directory(at("folder"));
    for (const char *name : {"fifo", "folder"}) {
        EXPECT_NE(Quon_UserFileReplace(at(name).c_str(), "x", 1, nullptr), nullptr) << name;
        EXPECT_FALSE(fs::is_regular_file(at(name))) << name;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "folder"})) << "no temporary file beside them";
    EXPECT_TRUE(fs::is_empty(at("folder")));
    EXPECT_TRUE(IsSpecialFile(at("fifo")));
    EXPECT_NE(Quon_UserFileReplace(at("no-folder/file").c_str(), "x", 1, nullptr), nullptr);
}

// Names another writer, or someone planting links, could guess for the temporary file, ours
// and the old scheme's among them.
static std::vector<std::string> guessable_names(const std::string &file)
{
    std::string pid = std::to_string(getpid());
    fs::path folder = fs::path(file).parent_path();
    std::string ours = (folder / TemporaryPrefix(fs::path(file).filename().string())).string();
    return {file + ".tmp", file + ".tmp." + pid, file + "." + pid + ".tmp", file + ".tmp-" + pid,  file + "~",
            file + ".new", ours + "00000000",    ours + "ffffffff",         file + ".tmp-0000abcd"};
}

TEST_F(UserFiles, ReplaceNeverWritesThroughALinkAtATemporaryName)
{
#ifdef _WIN32
    GTEST_SKIP() << k_no_symbolic_links;
#endif
    std::string file = at("e.bin");
    std::vector<std::string> names = guessable_names(file);
    for (size_t i = 0; i < names.size(); i++) {
        std::string victim = at(("victim" + std::to_string(i)).c_str());
        // Half the links point at a file that holds text, half at one that does not exist yet.
        if (i % 2 == 0) std::ofstream(victim) << "keep me";
        fs::create_symlink(victim, names[i]);
    }
    for (const char *data : {"first", "second"}) {
        ASSERT_EQ(Quon_UserFileReplace(file.c_str(), data, strlen(data), nullptr), nullptr) << data;
        EXPECT_EQ(text_of(file), data);
    }
    EXPECT_FALSE(fs::is_symlink(file));
    std::vector<std::string> expected = {"e.bin"};
    for (size_t i = 0; i < names.size(); i++) {
        expected.push_back(fs::path(names[i]).filename().string());
        if (i % 2 == 0) expected.push_back("victim" + std::to_string(i));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(this->names(), expected) << "no temporary file left, no link followed";
    for (size_t i = 0; i < names.size(); i++) {
        std::string victim = at(("victim" + std::to_string(i)).c_str());
        EXPECT_TRUE(fs::is_symlink(names[i])) << names[i];
        if (i % 2 == 0)
            EXPECT_EQ(text_of(victim), "keep me") << names[i];
        else
            EXPECT_FALSE(fs::exists(victim)) << names[i];
    }
}

// A user who keeps the file elsewhere through a link keeps one copy of it.
TEST_F(UserFiles, ReplaceThroughALinkUpdatesTheFileItNames)
{
#ifdef _WIN32
    GTEST_SKIP() << k_no_symbolic_links;
#endif
    fs::create_directory(at("real"));
    fs::create_directory(at("links"));
    std::ofstream(at("real/a.bin")) << "old";
    std::ofstream(at("real/b.bin")) << "old";
    fs::create_symlink("../real/a.bin", at("links/one"));
    fs::create_symlink(at("real/b.bin"), at("real/b-link"));
    fs::create_symlink("../real/b-link", at("links/chain"));
    fs::create_symlink("../real/c.bin", at("links/dangling"));
    struct Case {
        const char *link, *target;
    } cases[] = {{"links/one", "real/a.bin"}, {"links/chain", "real/b.bin"}, {"links/dangling", "real/c.bin"}};
    for (const Case &c : cases) {
        ASSERT_EQ(Quon_UserFileReplace(at(c.link).c_str(), "new", 3, nullptr), nullptr) << c.link;
        EXPECT_TRUE(fs::is_symlink(at(c.link))) << c.link;
        EXPECT_EQ(text_of(at(c.target)), "new") << c.link;
    }
    EXPECT_TRUE(fs::is_symlink(at("real/b-link")));
    EXPECT_EQ(names("links"), (std::vector<std::string>{"chain", "dangling", "one"}));
    EXPECT_EQ(names("real"), (std::vector<std::string>{"a.bin", "b-link", "b.bin", "c.bin"}));
}

// What a reader that reads as the program does sees of the file: its whole text, or "" when
// it cannot open it. On Windows it shares the file's deletion, so a writer that holds the file
// for its rename does not shut it out, as it would a C runtime's reader.
static std::string read_as_the_program(const std::string &path)
{
    uint64_t size = 0;
    int fd = Quon_UserFileOpen(path.c_str(), &size);
    if (fd < 0) return "";
    std::string text(size, '\0');
    text.resize(Quon_UserFileRead(fd, text.data(), size));
    Quon_UserFileClose(fd);
    return text;
}

// Two copies of the program on one file: a reader sees one writer's whole file or the
// other's, never a file cut short by the other writer.
TEST_F(UserFiles, TwoWritersOfOneFileNeverLeaveItShort)
{
    std::string file = at("shared.bin");
    const std::string data[2] = {std::string(2048, 'a'), std::string(2048, 'b')};
    ASSERT_EQ(Quon_UserFileReplace(file.c_str(), data[0].data(), data[0].size(), nullptr), nullptr);
    std::atomic<int> writing{2};
    std::vector<std::string> failures[2];
    int written[2] = {};
    auto writer = [&](int w) {
        for (int i = 0; i < 400; i++) {
            const char *why = Quon_UserFileReplace(file.c_str(), data[w].data(), data[w].size(), nullptr);
            if (why)
                failures[w].push_back(why);
            else
                written[w]++;
        }
        writing--;
    };
    std::thread a(writer, 0), b(writer, 1);
    int reads = 0, bad = 0;
    while (writing > 0) {
        std::string seen = read_as_the_program(file);
        reads++;
        if (seen != data[0] && seen != data[1]) bad++;
    }
    a.join();
    b.join();
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    for (int w = 0; w < 2; w++) {
#ifdef _WIN32
        // Windows puts no file in the place of one that is open: a writer that finds the
        // reader there at each of its tries gives up, saying why.
        for (const std::string &why : failures[w])
            EXPECT_TRUE(why == reason_denied() || why == reason_held_by_another_program()) << why;
        EXPECT_GT(written[w], 0) << w;
#else
        EXPECT_EQ(failures[w].size(), 0u) << w << ": " << (failures[w].empty() ? "" : failures[w][0]);
#endif
    }
    std::string last = text_of(file);
    EXPECT_TRUE(last == data[0] || last == data[1]);
}

TEST_F(UserFiles, ReplaceSaysWhyItFailed)
{
#ifdef _WIN32
    GTEST_SKIP() << k_no_symbolic_links;
#endif
    ASSERT_TRUE(MakeSpecialFile(at("fifo")));
    fs::create_directory(at("folder"));
    fs::create_symlink(at("loop-b"), at("loop-a"));
    fs::create_symlink(at("loop-a"), at("loop-b"));
    struct Case {
        const char *name, *why;
    } cases[] = {{"no-folder/file", "No such file or directory"},
                 {"folder", "Is a directory"},
                 {"fifo", "not a regular file"},
                 {"loop-a", "Too many levels of symbolic links"}};
    for (const Case &c : cases) {
        const char *why = Quon_UserFileReplace(at(c.name).c_str(), "x", 1, nullptr);
        ASSERT_NE(why, nullptr) << c.name;
        EXPECT_STREQ(why, c.why) << c.name;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "folder", "loop-a", "loop-b"}));
}

TEST_F(UserFiles, AFullOrReadOnlyDiskIsNamedAndTheOldFileStays)
{
    SmallFs full(at("full"), false), read_only(at("read-only"), true);
    if (!full.mounted || !read_only.mounted) GTEST_SKIP() << full.why;
    std::string old = at("full/old.bin");
    ASSERT_EQ(Quon_UserFileReplace(old.c_str(), "old", 3, nullptr), nullptr);
    ASSERT_TRUE(full.fill());
    std::string data(8192, 'n');
    QuonKept kept = {"?", -1};
    EXPECT_EQ(Quon_UserFileReplace(old.c_str(), data.data(), data.size(), &kept), reason_disk_full());
    EXPECT_EQ(Quon_UserFileReplaceFailure(), QUON_REPLACE_OTHER);
    EXPECT_EQ(kept.path, "") << "nothing written is kept";
    EXPECT_EQ(text_of(old), "old");
    EXPECT_EQ(names("full"), (std::vector<std::string>{"filler", "old.bin"}));
    EXPECT_EQ(Quon_UserFileReplace(at("read-only/new.bin").c_str(), "x", 1, nullptr), reason_read_only_medium());
    EXPECT_EQ(Quon_UserFileReplaceFailure(),
              k_read_only_medium_is_denied ? QUON_REPLACE_DENIED : QUON_REPLACE_READ_ONLY_MEDIUM);
    EXPECT_TRUE(fs::is_empty(at("read-only")));
}

// Kept data goes to a name of its own, which no later run's sweep takes for a temporary
// file, never over what is at a name nor through a link there; only where every such name is
// taken does it stay in its temporary file.
TEST_F(UserFiles, DataWrittenButNotPutInPlaceIsKeptUnderANameOfItsOwn)
{
    struct Case {
        const char *name;
        int taken;           // how many of settings.cfg.new, settings.cfg.new.1 ... hold something
        bool links;          // those are links leading nowhere, not files
        const char *kept_at; // null: its temporary file
    } cases[] = {
        {"nothing there", 0, false, "settings.cfg.new"},
        {"a file there", 1, false, "settings.cfg.new.1"},
        {"a link there", 2, true, "settings.cfg.new.2"},
        {"every name taken", QUON_KEPT_NAMES, false, nullptr},
    };
    for (const Case &c : cases) {
#ifdef _WIN32
        if (c.links) {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << k_no_symbolic_links << "\n";
            continue;
        }
#endif
        fs::remove_all(dir);
        fs::create_directories(at("settings.cfg"));
        std::vector<std::string> before = {"settings.cfg"};
        for (int n = 0; n < c.taken; n++) {
            std::string name = Quon_KeptName("settings.cfg.new", n);
            if (c.links)
                fs::create_symlink(at("nowhere"), at(name.c_str()));
            else
                std::ofstream(at(name.c_str())) << "user's";
            before.push_back(name);
        }
        QuonKept kept;
        const char *failed = Quon_UserFileReplace(at("settings.cfg").c_str(), "bindings", 8, &kept);
        std::string why = failed ? failed : "(replaced)"; // copied before the expected words are asked for
        EXPECT_EQ(why, reason_is_a_folder()) << c.name;
        ASSERT_NE(kept.path, "") << c.name;
        EXPECT_EQ(fs::path(kept.path).parent_path(), dir) << c.name << ": beside the file it was meant to replace";
        std::string name = fs::path(kept.path).filename().string();
        EXPECT_EQ(kept.temporary, c.kept_at == nullptr) << c.name;
        if (c.kept_at)
            EXPECT_EQ(name, c.kept_at) << c.name;
        else
            EXPECT_EQ(name.rfind(TemporaryPrefix("settings.cfg"), 0), 0u) << c.name << ": " << name;
        EXPECT_EQ(text_of(kept.path), "bindings") << c.name;
        EXPECT_TRUE(fs::is_directory(at("settings.cfg"))) << c.name;
        for (int n = 0; n < c.taken && !c.links; n++)
            EXPECT_EQ(text_of(at(Quon_KeptName("settings.cfg.new", n).c_str())), "user's") << c.name << " " << n;
        EXPECT_FALSE(fs::exists(at("nowhere"))) << c.name << ": nothing made through a link";
        before.push_back(name);
        std::sort(before.begin(), before.end());
        EXPECT_EQ(names(), before) << c.name;
    }
}

// A file made anew each time never follows a link at its name.
TEST_F(UserFiles, ReplacingANameReplacesALinkThereItself)
{
#ifdef _WIN32
    GTEST_SKIP() << k_no_symbolic_links;
#endif
    std::ofstream(at("victim")) << "keep me";
    fs::create_symlink(at("victim"), at("shot.png"));
    fs::create_symlink(at("nowhere"), at("dangling.png"));
    for (const char *name : {"shot.png", "dangling.png"}) {
        ASSERT_EQ(Quon_UserFileReplaceName(at(name).c_str(), "png", 3), nullptr) << name;
        EXPECT_FALSE(fs::is_symlink(at(name))) << name;
        EXPECT_EQ(text_of(at(name)), "png") << name;
    }
    EXPECT_EQ(text_of(at("victim")), "keep me");
    EXPECT_EQ(names(), (std::vector<std::string>{"dangling.png", "shot.png", "victim"}));
    fs::create_directory(at("folder.png"));
    EXPECT_STREQ(Quon_UserFileReplaceName(at("folder.png").c_str(), "png", 3), "Is a directory");
}

// What killed writers left in a folder goes at the run's first replace there, whichever file
// each was for, and nothing whose name only looks like theirs; the folder is not listed again
// in the run, by any spelling of it.
TEST_F(UserFiles, TheFirstReplaceInAFolderRemovesOnlyAbandonedTemporariesAndOnlyOnce)
{
#ifdef _WIN32
    const bool blind_to_case = true;
#else
    const bool blind_to_case = false;
#endif
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {TemporaryPrefix("data.bin") + "0badf00d", true},
        {TemporaryPrefix("shot_1.png") + "0000abcd", true},
        {".SKVTMP-0000ABCD-0000ABCD", blind_to_case},
        {"data.bin.tmp-20261225", false}, // the user's dated copy
        {"data.bin.tmp-0badf00d", false}, // no released version wrote these
        {TemporaryPrefix("data.bin") + "0badf00", false},
        {TemporaryPrefix("data.bin") + "0badf00d.png", false},
        {".skvtmp-notes", false},
    };
    std::vector<std::string> kept = {"data.bin"};
    for (const Case &c : cases) {
        std::ofstream(at(c.name.c_str())) << "left";
        if (!c.removed) kept.push_back(c.name);
    }
    ASSERT_EQ(Quon_UserFileReplace(at("data.bin").c_str(), "new", 3, nullptr), nullptr);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names(), kept);

    // As a writer killed after that replace would leave it: the next run takes it.
    std::string later = TemporaryPrefix("shot_2.png") + "00000002";
    std::ofstream(at(later.c_str())) << "left";
    std::string respelled = dir.string() + "/./shot_2.png";
    ASSERT_EQ(Quon_UserFileReplaceName(respelled.c_str(), "png", 3), nullptr);
    kept.insert(kept.end(), {later, "shot_2.png"});
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names(), kept) << "listed once a run, by whatever name";
}

// Killed and live writers, users and groups, and paths near PATH_MAX: fork, file size limits,
// flock, ownership and the path limits are POSIX's (the Windows back end has tests of its own
// for what Windows has instead).
#ifndef _WIN32
// A writer killed while it writes its temporary file, there being no room for the rest.
static bool killed_while_writing(const std::string &file)
{
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        rlimit no_core = {0, 0}, small = {4096, 4096};
        setrlimit(RLIMIT_CORE, &no_core);
        setrlimit(RLIMIT_FSIZE, &small);
        std::string data(65536, 'k');
        Quon_UserFileReplace(file.c_str(), data.data(), data.size(), nullptr);
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

// Another copy of the program in the middle of its write: it holds its temporary file until
// `release` is closed.
static pid_t live_writer(const std::string &temporary, int *release)
{
    int ready[2], hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(hold[1]);
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        while (read(hold[0], &c, 1) > 0) {}
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char c = 'n';
    if (read(ready[0], &c, 1) != 1) c = 'n';
    close(ready[0]);
    *release = hold[1];
    return c == 'y' ? child : -1;
}

static std::string outcome(const char *why)
{
    return why ? why : "saved";
}

// statx refused, as a sandbox's filter refuses a call it does not know (glibc makes up for a
// kernel without it, but not for that): every other call goes on.
static bool refuse_statx(void)
{
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_statx, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Where statx is refused, the folder is known by what fstat tells, and still swept once.
TEST_F(UserFiles, TheSweepRunsWhereStatxIsRefused)
{
    const std::string abandoned = at((TemporaryPrefix("eeprom.bin") + "0badc0de").c_str());
    std::ofstream(abandoned) << "left by a killed writer";
    std::string said = InChild([&] {
        if (!refuse_statx()) return std::string("statx could not be refused");
        struct statx st;
        if (statx(AT_FDCWD, ".", 0, STATX_INO, &st) == 0 || errno != EPERM) return std::string("statx still works");
        return outcome(Quon_UserFileReplace(at("eeprom.bin").c_str(), "image", 5, nullptr));
    });
    EXPECT_EQ(said, "saved");
    EXPECT_EQ(names(), (std::vector<std::string>{"eeprom.bin"})) << "the killed writer's file is gone";
}

TEST_F(UserFiles, EachRunRemovesWhatKilledWritersLeftButNotALiveWritersFile)
{
    std::string file = at("data.bin");
    ASSERT_EQ(InChild([&] { return outcome(Quon_UserFileReplace(file.c_str(), "old", 3, nullptr)); }), "saved");
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(killed_while_writing(file)) << i;
        EXPECT_EQ(TemporaryFilesIn(dir), 1) << "each run removes what the kill before it left";
    }
    EXPECT_EQ(text_of(file), "old");
    std::string live = TemporaryPrefix("shot_1.png") + "0000beef";
    int release = -1;
    pid_t writer = live_writer(at(live.c_str()), &release);
    ASSERT_GT(writer, 0);

    EXPECT_EQ(InChild([&] { return outcome(Quon_UserFileReplace(file.c_str(), "new", 3, nullptr)); }), "saved");
    EXPECT_EQ(text_of(file), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{live, "data.bin"})) << "the live writer's file stays";

    close(release);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_EQ(InChild([&] { return outcome(Quon_UserFileReplaceName(file.c_str(), "last", 4)); }), "saved");
    EXPECT_EQ(names(), (std::vector<std::string>{"data.bin"})) << "its writer is gone";
}

TEST_F(UserFiles, TheUsersRightsDecideWhetherAndHowAFileIsSaved)
{
    if (*UnprivilegedMissing()) GTEST_SKIP() << UnprivilegedMissing();
    bool root = geteuid() == 0;
    fs::permissions(dir, fs::perms::all);
    struct Case {
        const char *name;
        fs::perms folder, file;
        bool someone_elses; // the file belongs to root, not to the user writing it
        const char *result;
    } cases[] = {
        {"closed folder", fs::perms(0555), fs::perms(0644), false, "saved"},
        {"read-only file", fs::perms(0777), fs::perms(0444), false, "Permission denied"},
        {"someone else's file", fs::perms(0777), fs::perms(0644), true, "Permission denied"},
    };
    for (const Case &c : cases) {
        if (c.someone_elses && !root) {
            std::cout << "[ SKIPPED  ] " << c.name << ": making a file of someone else's needs root\n";
            continue;
        }
        fs::path folder = dir / c.name;
        fs::create_directory(folder);
        std::string file = (folder / "eeprom.bin").string();
        std::ofstream(file) << "old";
        if (!c.someone_elses) {
            ASSERT_TRUE(GiveToUnprivileged(file));
        }
        fs::permissions(file, c.file);
        fs::permissions(folder, c.folder);
        struct stat before, after;
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        EXPECT_EQ(AsUnprivileged([&] { return outcome(Quon_UserFileReplace(file.c_str(), "new", 3, nullptr)); }),
                  c.result)
            << c.name;
        fs::permissions(folder, fs::perms::all);
        EXPECT_EQ(text_of(file), c.result == std::string("saved") ? "new" : "old") << c.name;
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name << ": written in place or not at all";
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_EQ(TemporaryFilesIn(folder), 0) << c.name;
    }
}

// In a folder closed to new files the file is written over where it lies, and room for the new
// contents is had before a byte of the old is touched: a full disk (one that allocates a file's
// room ahead, and one that cannot) or the file size limit leaves the old file whole and says why.
TEST_F(UserFiles, ARewriteInPlaceThatCannotFinishLeavesTheOldFileWhole)
{
    if (*UnprivilegedMissing()) GTEST_SKIP() << UnprivilegedMissing();
    fs::permissions(dir, fs::perms::all);
    const std::string saved = "saved", no_room = strerror(ENOSPC), too_large = strerror(EFBIG);
    const rlim_t none = RLIM_INFINITY;
    struct Case {
        const char *name;
        size_t old_size, new_size;
        const char *full_disk; // its type, or null for the test's own folder
        rlim_t size_limit;
        void (*at_the_limit)(int); // what SIGXFSZ does
        std::string result;
        uint64_t room_left = 0; // on the full disk, after the filler
        size_t hole = 0;        // a sparse old file: this much of a hole after its data
    } cases[] = {
        {"longer, on a full disk", 4096, 12288, "tmpfs", none, SIG_DFL, no_room},
        {"as long, on a full disk", 8192, 8192, "tmpfs", none, SIG_DFL, saved},
        {"shorter, on a full disk", 8192, 100, "tmpfs", none, SIG_DFL, saved},
        {"longer, on a full disk that cannot allocate ahead", 4096, 12288, "ext2", none, SIG_DFL, no_room},
        {"as long, on a full disk that cannot allocate ahead", 8192, 8192, "ext2", none, SIG_DFL, saved},
        {"longer than the room left on a disk that cannot allocate ahead", 4096, 16384, "ext2", none, SIG_DFL, no_room,
         8192},
        {"as long as a sparse file, on a full disk", 8192, 73728, "tmpfs", none, SIG_DFL, no_room, 0, 65536},
        {"as long as a sparse file, on a full disk that cannot allocate ahead", 8192, 73728, "ext2", none, SIG_DFL,
         no_room, 0, 65536},
        {"within a sparse file's data, on a full disk that cannot allocate ahead", 8192, 4096, "ext2", none, SIG_DFL,
         saved, 0, 65536},
        {"beyond the size limit, its signal ignored", 2048, 2048, nullptr, 100, SIG_IGN, too_large},
        {"beyond the size limit", 2048, 2048, nullptr, 100, SIG_DFL, too_large},
        {"grown beyond the size limit", 100, 2048, nullptr, 1000, SIG_IGN, too_large},
        {"grown within the size limit", 100, 2048, nullptr, 2048, SIG_DFL, saved},
        {"longer", 2048, 70000, nullptr, none, SIG_DFL, saved},
        {"shorter", 70000, 10, nullptr, none, SIG_DFL, saved},
    };
    int n = 0;
    for (const Case &c : cases) {
        fs::path top = dir / ("case" + std::to_string(n++));
        std::optional<SmallFs> disk;
        if (c.full_disk) {
            disk.emplace(top.string(), false, c.full_disk == std::string("ext2") ? 1 << 20 : 64 * 1024, c.full_disk);
            if (!disk->mounted) {
                std::cout << "[ SKIPPED  ] " << c.name << ": " << disk->why << "\n";
                continue;
            }
        }
        fs::path folder = top / "closed";
        fs::create_directories(folder);
        std::string file = (folder / "eeprom.bin").string();
        const std::string old = std::string(c.old_size, 'o') + std::string(c.hole, '\0'), data(c.new_size, 'n');
        std::ofstream(file, std::ios::binary) << old.substr(0, c.old_size);
        fs::resize_file(file, old.size());
        ASSERT_TRUE(GiveToUnprivileged(file));
        fs::permissions(folder, fs::perms(0555));
        if (c.full_disk) {
            ASSERT_TRUE(disk->fill(c.room_left)) << c.name;
        }
        struct stat before, after;
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        EXPECT_EQ(AsUnprivileged([&] {
                      signal(SIGXFSZ, c.at_the_limit);
                      rlimit limit = {c.size_limit, c.size_limit};
                      if (c.size_limit != none) setrlimit(RLIMIT_FSIZE, &limit);
                      return outcome(Quon_UserFileReplace(file.c_str(), data.data(), data.size(), nullptr));
                  }),
                  c.result)
            << c.name;
        fs::permissions(folder, fs::perms::all);
        EXPECT_TRUE(text_of(file) == (c.result == saved ? data : old)) << c.name << ": " << text_of(file).size();
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(TemporaryFilesIn(folder), 0) << c.name;
    }
}

// The kind of a failure, for advice that does not read the system's words.
TEST_F(UserFiles, AFailedReplaceTellsWhetherRightsStoppedIt)
{
    if (*UnprivilegedMissing()) GTEST_SKIP() << UnprivilegedMissing();
    fs::permissions(dir, fs::perms::all);
    fs::create_directory(at("folder"));
    fs::create_directory(at("closed"));
    fs::permissions(at("closed"), fs::perms(0555));
    std::ofstream(at("read-only.cfg")) << "old";
    fs::permissions(at("read-only.cfg"), fs::perms(0444));
    struct Case {
        const char *name;
        int kind;
    } cases[] = {
        {"closed/new.cfg", QUON_REPLACE_DENIED},
        {"read-only.cfg", QUON_REPLACE_DENIED},
        {"folder", QUON_REPLACE_OTHER},
        {"no-folder/new.cfg", QUON_REPLACE_OTHER},
    };
    for (const Case &c : cases) {
        std::string path = at(c.name);
        std::string said = AsUnprivileged([&] {
            bool failed = Quon_UserFileReplace(path.c_str(), "new", 3, nullptr) != nullptr;
            return failed ? std::to_string(Quon_UserFileReplaceFailure()) : "saved";
        });
        EXPECT_EQ(said, std::to_string(c.kind)) << c.name;
    }
    fs::permissions(at("closed"), fs::perms::all);
}

// Root passes every test of access but one: a file without any write bit stays as it is.
TEST_F(UserFiles, AFileWithoutWriteBitsIsRefusedToEveryone)
{
    std::string file = at("settings.cfg");
    std::ofstream(file) << "old";
    fs::permissions(file, fs::perms(0444));
    EXPECT_STREQ(Quon_UserFileReplace(file.c_str(), "new", 3, nullptr), "Permission denied");
    EXPECT_STREQ(Quon_UserFileReplaceName(file.c_str(), "new", 3), "Permission denied");
    EXPECT_EQ(text_of(file), "old");
    EXPECT_EQ(names(), (std::vector<std::string>{"settings.cfg"}));
}

TEST_F(UserFiles, OwnerAndGroupAreKept)
{
    const struct passwd *nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody) GTEST_SKIP() << "giving a file to nobody needs root and a user nobody";
    fs::create_directory(at("shared"));
    // A setgid folder gives new files its group; the file was given another.
    ASSERT_EQ(chown(at("shared").c_str(), 0, nobody->pw_gid), 0);
    fs::permissions(at("shared"), fs::perms(02775));
    struct Case {
        const char *name;
        uid_t uid;
        gid_t gid;
    } cases[] = {{"nobodys.bin", nobody->pw_uid, nobody->pw_gid}, {"shared/roots.bin", 0, 0}};
    for (const Case &c : cases) {
        std::string file = at(c.name);
        std::ofstream(file) << "old";
        ASSERT_EQ(chown(file.c_str(), c.uid, c.gid), 0);
        fs::permissions(file, fs::perms(0640));
        ASSERT_EQ(Quon_UserFileReplace(file.c_str(), "new", 3, nullptr), nullptr) << c.name;
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(text_of(file), "new");
        EXPECT_EQ(st.st_uid, c.uid) << c.name;
        EXPECT_EQ(st.st_gid, c.gid) << c.name;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << c.name;
    }
}

// The temporary file's name is short whatever the file's, so any name that can be opened can
// be saved.
TEST_F(UserFiles, LongNamesAndLongPathsAreSaved)
{
    fs::path deep = dir;
    std::string shortest = "/eeprom.bin";
    size_t length = PATH_MAX - 5; // within 13 bytes of PATH_MAX, under it
    while (length - shortest.size() - deep.string().size() > 201) deep /= std::string(200, 'd');
    deep /= std::string(length - shortest.size() - deep.string().size() - 1, 'e');
    fs::create_directories(deep);
    const std::string paths[] = {at(std::string(250, 'n').c_str()), at(std::string(NAME_MAX, 'm').c_str()),
                                 deep.string() + shortest};
    ASSERT_EQ(paths[2].size(), length);
    for (const std::string &path : paths) {
        for (const char *data : {"first", "second"})
            EXPECT_EQ(outcome(Quon_UserFileReplace(path.c_str(), data, strlen(data), nullptr)), "saved") << path.size();
        EXPECT_EQ(outcome(Quon_UserFileReplaceName(path.c_str(), "third", 5)), "saved") << path.size();
        uint64_t size = 0;
        int fd = Quon_UserFileOpen(path.c_str(), &size);
        EXPECT_GE(fd, 0);
        Quon_UserFileClose(fd);
        EXPECT_EQ(size, 5u) << path.size();
        EXPECT_EQ(TemporaryFilesIn(fs::path(path).parent_path()), 0) << path.size();
    }
}

// A new file may hold a copy of one only its owner could read: no one else may read it either,
// whatever the umask lets through.
TEST_F(UserFiles, ANewFileIsItsOwnersAlone)
{
    mode_t was = umask(0);
    int taken = -1;
    const char *why = Quon_UserFileCreateNew(at("copy").c_str(), "private", 7, &taken);
    umask(was);
    ASSERT_EQ(why, nullptr) << why;
    struct stat st;
    ASSERT_EQ(stat(at("copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

#endif

TEST_F(UserFiles, AFolderIsMadeOneLevelDeep)
{
    std::ofstream(at("plain")) << "x";
    fs::create_directory(at("there"));
    struct Case {
        const char *name;
        std::string why; // empty when the folder is made or is there
    } cases[] = {{"new", ""},
                 {"there", ""},
                 {"plain", reason_file_in_the_folders_place()},
                 {"missing/new", reason_no_such_folder()}};
    for (const Case &c : cases) {
        const char *why = Quon_UserFolderMake(at(c.name).c_str());
        if (c.why.empty())
            EXPECT_EQ(why, nullptr) << c.name;
        else
            EXPECT_EQ(why ? why : "(made)", c.why) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(at("new")));
    EXPECT_EQ(names(), (std::vector<std::string>{"new", "plain", "there"}));
}

// A new file is made only where nothing is: whatever stands at the name, a link above all, is
// left as it is, and so is the file a link names.
TEST_F(UserFiles, ANewFileIsMadeOnlyWhereNothingIs)
{
    std::ofstream(at("file")) << "the user's";
    fs::create_directory(at("folder"));
    struct Case {
        const char *name;
        bool link;         // a symbolic link to a victim of its own
        bool victim_there; // the victim holds text; else the link leads nowhere
        std::string said;  // "made", "taken", or why it was not
    } cases[] = {
        {"new", false, false, "made"},      {"file", false, false, "taken"},
        {"folder", false, false, "taken"},  {"link", true, true, "taken"},
        {"dangling", true, false, "taken"}, {"missing/new", false, false, reason_no_such_folder()},
#ifdef _WIN32
        {"NUL", false, false, "taken"},
#endif
    };
    for (const Case &c : cases) {
        std::string victim = at((std::string("victim-of-") + c.name).c_str());
        if (c.link) {
#ifdef _WIN32
            std::cout << "[ SKIPPED  ] " << c.name << ": " << k_no_symbolic_links << "\n";
            continue;
#else
            if (c.victim_there) std::ofstream(victim) << "the victim's";
            fs::create_symlink(victim, at(c.name));
#endif
        }
        int taken = -1;
        const char *why = Quon_UserFileCreateNew(at(c.name).c_str(), "new data", 8, &taken);
        EXPECT_EQ(!why ? "made" : taken == 1 ? "taken" : std::string(why), c.said) << c.name;
        EXPECT_EQ(taken, c.said == "taken" ? 1 : 0) << c.name;
        if (c.said == "made") {
            EXPECT_EQ(text_of(at(c.name)), "new data") << c.name;
        }
        if (!c.link) continue;
        EXPECT_TRUE(fs::is_symlink(at(c.name))) << c.name;
        EXPECT_EQ(fs::exists(victim), c.victim_there) << c.name;
        EXPECT_EQ(text_of(victim), c.victim_there ? "the victim's" : "") << c.name;
    }
    EXPECT_EQ(text_of(at("file")), "the user's");
    EXPECT_TRUE(fs::is_empty(at("folder")));
    EXPECT_FALSE(fs::exists(at("missing")));
}
