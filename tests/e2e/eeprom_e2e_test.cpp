// The EEPROM's file seen from outside: the real program started on a file it cannot read and
// ended where its file cannot be written, its lines word for word and the user's file byte
// for byte. In the sanitizer build's suite this is the sanitizer build's program, whose exit
// would end with its report for memory it used after freeing.
#include "tests/support/reasons.h"
#include "tests/support/skv_e2e.h"
#include "tests/support/small_fs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string bytes_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The last line the EEPROM said, with its line end; "" when it said none.
std::string last_eeprom_line(const std::string &err)
{
    std::string last;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("[eeprom] ", 0) == 0) last = line + "\n";
    return last;
}

std::string lost_at_exit(const std::string &where, const std::string &why)
{
    return "[eeprom] the settings and records of this run were not saved in " + where + ": " + why + "\n";
}

// Until the file holds the text, within the seconds given.
bool comes_to_hold(const std::string &path, const std::string &text, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (ReadTextFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

#ifdef _WIN32
// Opened as another program would hold it, for reading and writing, sharing what is given.
HANDLE hold(const std::string &path, DWORD share)
{
    return CreateFileW(fs::path(path).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}
#else
// The program run without the rights by which root reads any file: a file its owner may not
// read is closed to it as to any user.
constexpr const char *k_without_rights = "/usr/bin/setpriv";
const std::vector<std::string> k_without_rights_args = {"--inh-caps=-all", "--bounding-set=-all"};
#endif

class EepromE2E : public SkvE2E {
  protected:
    // skv on the set, its EEPROM at the path, standard error to a file; the process, or -1.
    int start(const std::string &eeprom, const std::vector<std::string> &settings, bool closed_to_it,
              const std::string &err)
    {
        std::vector<std::string> all = {"DISPLAY=:" + std::to_string(display), "XDG_DATA_HOME=" + at("home"),
                                        "SKV_EEPROM=" + eeprom, "SKV_AUDIO=none", "SKV_CONTROL_PORT="};
        all.insert(all.end(), settings.begin(), settings.end());
#ifndef _WIN32
        if (closed_to_it) {
            std::vector<std::string> args = k_without_rights_args;
            args.insert(args.end(), {SkvProgramPath(), at("set")});
            return StartProgram(k_without_rights, args, all, err);
        }
#endif
        (void)closed_to_it;
        return StartProgram(SkvProgramPath(), {at("set")}, all, err);
    }
};

} // namespace

// A file that cannot be read from before the start well into the run is never written over,
// not even once it could be: the start says so and where the run's settings and records go
// instead, and the exit names that file. The user's file is byte for byte what it was.
TEST_F(EepromE2E, AFileThatCouldNotBeReadAtTheStartIsLeftAsItWas)
{
#ifndef _WIN32
    if (!fs::exists(k_without_rights)) GTEST_SKIP() << "no setpriv to run the program without root's rights";
#endif
    const std::string path = at("eeprom.bin"), kept = path + ".new";
    // Records no run of the game from a new EEPROM writes.
    std::string records(2048, '\0');
    for (size_t i = 0; i < records.size(); i++) records[i] = static_cast<char>(i * 7);
    std::ofstream(path, std::ios::binary) << records;
#ifdef _WIN32
    const std::string why = reason_held_by_another_program();
    HANDLE holder = hold(path, 0);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    auto let_go = [&] { CloseHandle(holder); };
#else
    const std::string why = reason_denied();
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    auto let_go = [&] { chmod(path.c_str(), 0600); };
#endif
    // About six seconds of play, paced: five of them after the let-go, where a write a second
    // would have gone over the file. The shot says the frames run.
    int pid = start(path, {"SKV_EXIT=360", "SKV_SHOT=60", "SKV_SHOT_DIR=" + at("shots")}, true, at("stderr.txt"));
    ASSERT_GT(pid, 0);
    bool playing = comes_to_hold(at("stderr.txt"), "[test] frame 60 saved", 60);
    let_go();
    int code = WaitProgram(pid, 60);
    std::string err = ReadTextFile(at("stderr.txt"));
    EXPECT_TRUE(playing) << err;
    EXPECT_EQ(code, 0) << err;
    EXPECT_NE(err.find("[eeprom] cannot read " + path + ": " + why +
                       "; it is left as it is, and the settings and records of this run are kept in " + kept + "\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(bytes_of(path) == records) << "the user's file, byte for byte";
    EXPECT_EQ(bytes_of(kept).size(), 2048u) << "the run's own records";
    EXPECT_EQ(last_eeprom_line(err),
              "[eeprom] the settings and records of this run are in " + kept + ", as " + path + " could not be read\n")
        << err;
}

// What the exit says of records it could not save is its last line, word for word, whichever
// write failed and however the run ended; nothing of the exit's is freed before it.
TEST_F(EepromE2E, AnExitThatCouldNotSaveSaysWhatIsLost)
{
    SmallFs disk(at("disk"), false, 1024 * 1024);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
#ifndef _WIN32
    if (!fs::exists(k_without_rights)) GTEST_SKIP() << "no setpriv to run the program without root's rights";
#endif
    const std::string path = disk.path + "/eeprom.bin", full = reason_disk_full();
    enum Kind { FOREIGN, CLOSED, LOOP, HELD };
    struct Case {
        const char *name;
        Kind kind;
        std::string lost;
    } cases[] = {
        {"a file of another kind on a full disk", FOREIGN,
         lost_at_exit(path,
                      "it is not an EEPROM image, and its old contents cannot be kept in " + path + ".old: " + full)},
#ifdef _WIN32
        {"a file another program holds sharing only its reads", HELD,
         lost_at_exit(path, reason_held_by_another_program())},
#else
        {"a file closed to the program on a full disk", CLOSED, lost_at_exit(path + ".new", full)},
        {"a link to itself on a full disk", LOOP, lost_at_exit(path + ".new", full)},
#endif
    };
    struct Quit {
        const char *name;
        bool by_signal;
    } quits[] = {
        {"the exit at a frame", false},
#ifndef _WIN32
        {"SIGTERM", true},
#endif
    };
    int run = 0;
    for (const Case &c : cases) {
        for (const Quit &q : quits) {
            SCOPED_TRACE(std::string(c.name) + ", " + q.name);
            for (const fs::directory_entry &e : fs::directory_iterator(disk.path)) fs::remove(e.path());
            if (c.kind == LOOP) fs::create_symlink(path, path);
            if (c.kind != LOOP)
                std::ofstream(path, std::ios::binary) << std::string(c.kind == FOREIGN ? 3000 : 2048, 'm');
            const std::string before = c.kind == LOOP ? "" : bytes_of(path);
#ifdef _WIN32
            HANDLE holder = c.kind == HELD ? hold(path, FILE_SHARE_READ) : INVALID_HANDLE_VALUE;
            if (c.kind == HELD) ASSERT_NE(holder, INVALID_HANDLE_VALUE);
#else
            if (c.kind == CLOSED) ASSERT_EQ(chmod(path.c_str(), 0200), 0);
#endif
            if (c.kind != HELD) ASSERT_TRUE(disk.fill());
            // A file of each run's own: the last run's lines are not this one's.
            const std::string err_path = at("stderr" + std::to_string(run++) + ".txt");
            int pid = start(path,
                            {"SKV_FAST=1", q.by_signal ? "SKV_EXIT=0" : "SKV_EXIT=120", "SKV_SHOT=60",
                             "SKV_SHOT_DIR=" + at("shots")},
                            c.kind == CLOSED, err_path);
            ASSERT_GT(pid, 0);
#ifndef _WIN32
            if (q.by_signal) {
                // In play, its first writes made.
                EXPECT_TRUE(comes_to_hold(err_path, "[test] frame 60 saved", 60)) << ReadTextFile(err_path);
                kill(pid, SIGTERM);
            }
#endif
            int code = WaitProgram(pid, 60);
#ifdef _WIN32
            if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
#else
            chmod(path.c_str(), 0600);
#endif
            std::string err = ReadTextFile(err_path);
            EXPECT_EQ(code, 0) << err;
            EXPECT_EQ(last_eeprom_line(err), c.lost) << err;
            EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
            if (c.kind == LOOP) {
                EXPECT_EQ(fs::read_symlink(path), path);
            } else {
                EXPECT_TRUE(bytes_of(path) == before) << "the user's file, byte for byte";
            }
        }
    }
}

#ifndef _WIN32
// A disk frozen (as for a snapshot) takes no write until it is thawed, thawed at the latest
// when this goes out of scope.
struct Frozen {
    std::string folder;
    bool frozen;
    explicit Frozen(const std::string &at) : folder(at)
    {
        frozen = CommandOutput("fsfreeze --freeze '" + folder + "' 2>&1 && echo frozen") == "frozen";
    }
    void thaw()
    {
        if (frozen) CommandOutput("fsfreeze --unfreeze '" + folder + "'");
        frozen = false;
    }
    ~Frozen()
    {
        thaw();
    }
};
#endif

// The game plays on to its exit while the EEPROM's disk takes no write, and the exit ends its
// wait for that write within its bound, saying what is lost.
TEST_F(EepromE2E, TheGamePlaysOnWhileItsDiskTakesNoWrite)
{
#ifdef _WIN32
    GTEST_SKIP() << "no Windows disk here can be frozen";
#else
    SmallFs disk(at("disk"), false, 8 << 20, "ext4");
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    const std::string path = disk.path + "/eeprom.bin", err_path = at("stderr.txt");
    Frozen frozen(disk.path);
    if (!frozen.frozen) GTEST_SKIP() << "no fsfreeze here";
    int pid = start(path, {"SKV_FAST=1", "SKV_EXIT=300"}, false, err_path);
    ASSERT_GT(pid, 0);
    bool played = comes_to_hold(err_path, "[test] exiting at frame 300", 60);
    bool gave_up = comes_to_hold(
        err_path,
        "[eeprom] the settings and records of this run were not saved: their write did not end within 2 seconds\n", 30);
    frozen.thaw();
    int code = WaitProgram(pid, 30);
    std::string err = ReadTextFile(err_path);
    EXPECT_TRUE(played) << "every frame ended while the disk was frozen\n" << err;
    EXPECT_TRUE(gave_up) << err;
    EXPECT_EQ(code, 0) << err;
#endif
}
