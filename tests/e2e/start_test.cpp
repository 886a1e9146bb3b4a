// The program's start-up seen from outside: arguments, ROM set messages and exit codes.
#include "tests/fixtures/romset.h"
#include "tests/support/reasons.h"
#include "tests/support/run_program.h"
#include "tests/support/special_file.h"
#include "tests/support/temp_folders.h"
#include "tests/support/utf16_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Starts the built program as a separate process for each scenario and checks it by exit code,
// output text and the files it leaves. A test first writes its ROM sets and other inputs into a
// temporary folder, then starts the program with a controlled environment. XDG_DATA_HOME points
// into that same folder, so a set path remembered by one run is there for the next run of the same
// test but not for other tests. Runs that could hang on a special file are started and waited for
// in two steps with a limit; the others go through RunProgram.
static const std::string k_bios_line =
    "The board BIOS m534002c-59.ic353 is missing. Put it in the ROM set, or keep the separate coh3002c.zip "
    "(or .7z, or a coh3002c folder) next to the set.\n";

// googletest builds a new fixture object for each test, so tests share neither the folder nor the
// preferences and can run in any order.
class Start : public testing::Test {
  protected:
    // Empty until SetUp has run; at() and skv() build their paths from it, so neither is of use
    // before that.
    fs::path dir;
    void SetUp() override
    {
        char name[] = "/tmp/skv-e2e-XXXXXX";
        dir = TempFolderMake(name);
#ifdef _WIN32
        // The Application Data folder, which the preference folder is made in, is always there
        // on Windows.
        fs::create_directory(dir / "home");
#endif
    }
    void TearDown() override
    {
        // This overload throws when something cannot be removed. On Windows a file still open in a
        // running program is such a case, so a test has to see its program ended before it
        // returns.
        fs::remove_all(dir);
    }
    // With the platform's separators, as the program names the preference files it finds.
    std::string at(const std::string &name) const
    {
        // On Windows "home/skv/rom_path.txt" gets backslashes, elsewhere it stays as it is.
        // Expected messages are built from this result and compared character by character, so a
        // mixed path would fail them.
        return (dir / fs::path(name).make_preferred()).string();
    }
    // Returns after the program has ended, with its exit code and both texts. Tests that need
    // further settings, such as SKV_INPUT, call RunProgram themselves and have to repeat this
    // environment, XDG_DATA_HOME above all, or the run would use the user's own preferences.
    ProgramResult skv(const std::vector<std::string> &args)
    {
        // No display: a chooser that opens fails at once instead of waiting for a user.
        return RunProgram(SkvProgramPath(), args,
                          {"XDG_DATA_HOME=" + at("home"), "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEO_DRIVER=none",
                           "SKV_CONTROL_PORT="});
    }
};

TEST_F(Start, CheckRomAcceptsEveryFormat)
{
    for (RomSetFormat f : {ROMSET_FOLDER, ROMSET_ZIP, ROMSET_7Z}) {
        // Indexed by the format's enum value, so the order here has to follow the values of
        // ROMSET_FOLDER, ROMSET_ZIP and ROMSET_7Z, counted from 0.
        const char *names[] = {"set", "set.zip", "set.7z"};
        RomSetOptions o;
        o.format = f;
        ASSERT_EQ(RomSetWrite(at(names[f]), o), 0);
        ProgramResult r = skv({"--check-rom", at(names[f])});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "ROM set OK\n");
        // A complete set causes no warning either; the missing music lines, for one, would show up
        // here.
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Start, LastPathWinsAndOptionCaseCounts)
{
    ASSERT_EQ(RomSetWrite(at("good"), RomSetOptions{}), 0);
    // The first path does not exist, yet standard error stays empty: an earlier path is dropped
    // without being looked at. The option also works after the paths.
    ProgramResult r = skv({at("never-tried"), at("good"), "--check-rom"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "ROM set OK\n");
    EXPECT_EQ(r.err, "");

    // The upper case spelling is not taken as an option but as one more path. Being the last one,
    // it replaces the good set, and the run fails on a folder of that name.
    r = skv({"--check-rom", at("good"), "--CHECK-ROM"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "No ROM set in --CHECK-ROM (need qox-05m.3h, qox-06m.4h, qoxj_04.2h)\n"
                     "  --CHECK-ROM: " +
                         reason_no_such_folder() + "\n");
}

TEST_F(Start, FailingSetsReportAndExitWithOne)
{
    RomSetOptions no_bios, short_rom, zip;
    no_bios.omit = {"m534002c-59.ic353"};
    // 0x3fffff is 4194303, one byte below the 4194304 the program asks for, so this tests the very
    // edge of the size check.
    short_rom.sizes = {{"qox-06m.4h", 0x3fffff}};
    zip.format = ROMSET_ZIP;
    ASSERT_EQ(RomSetWrite(at("nobios"), no_bios), 0);
    ASSERT_EQ(RomSetWrite(at("short"), short_rom), 0);
    // A whole set, in a zip whose name does not say so: it is read as no folder can be.
    ASSERT_EQ(RomSetWrite(at("zz"), zip), 0);
    ProgramResult r = skv({"--check-rom", at("nobios")});
    EXPECT_EQ(r.exit_code, 1);
    // The three files named by the "No ROM set" message are present here, so the BIOS line stands
    // alone without that heading.
    EXPECT_EQ(r.err, k_bios_line);
    r = skv({at("short"), "--check-rom"});
    EXPECT_EQ(r.exit_code, 1);
    // Below the heading only the file at fault is listed, not the two that are good.
    EXPECT_EQ(r.err, "No ROM set in " + at("short") +
                         " (need qox-05m.3h, qox-06m.4h, qoxj_04.2h)\n  qox-06m.4h: 4194303 bytes, needs 4194304\n");
    EXPECT_EQ(r.out, "");
    r = skv({at("zz"), "--check-rom"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "No ROM set in " + at("zz") + " (need qox-05m.3h, qox-06m.4h, qoxj_04.2h)\n  " + at("zz") +
                         ": a file whose name ends in neither .zip nor .7z, the only names read as archives: if it "
                         "is an archive of the set, give it the ending .zip or .7z\n");
    // None of the three failed runs may leave a remembered path, or a later start without
    // arguments would go back to a bad set.
    EXPECT_FALSE(fs::exists(at("home/skv/rom_path.txt")));
}

TEST_F(Start, MissingMusicIsReportedButTheSetIsGood)
{
    RomSetOptions o;
    o.omit = {"qox_02.2e", "dl-1425.bin"};
    // The initialiser goes by position, format first and the omitted files second, so a change in
    // the order of the fields of RomSetOptions changes its meaning. Only the omit list of o is
    // used.
    ASSERT_EQ(RomSetWrite(at("set.zip"), RomSetOptions{ROMSET_ZIP, o.omit, {}, false, "", false}), 0);
    ProgramResult r = skv({"--check-rom", at("set.zip")});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "ROM set OK\n");
    // Compared whole, so the order of the two lines counts and no third line may appear.
    EXPECT_EQ(r.err, "[music] qox_02.2e is missing from the ROM set; no music\n"
                     "[music] dl-1425.bin is missing (it is in the set or in the separate musicdsp.zip next to it); "
                     "no music\n");
}

TEST_F(Start, RememberedPathThenChooser)
{
    ASSERT_EQ(RomSetWrite(at("set.7z"), RomSetOptions{ROMSET_7Z, {}, {}, false, "", false}), 0);
    // This run has to come before the successful one below, while the preference folder still
    // holds no path.
    ProgramResult r = skv({"--check-rom"});
    EXPECT_EQ(r.exit_code, 1) << "no remembered path and no display for the chooser";
    EXPECT_EQ(r.out, "");
    EXPECT_NE(
        r.err.find(
            "No ROM set given, and no window could be opened to choose one: give the set's path on the command line\n"),
        std::string::npos)
        << r.err;

    // Success with a path given is what stores it. The next run names no set and can only pass by
    // reading that path back.
    ASSERT_EQ(skv({"--check-rom", at("set.7z")}).exit_code, 0);
    r = skv({"--check-rom"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ROM set OK\n");
}

TEST_F(Start, BadReplayFileEndsTheProgram)
{
    ASSERT_EQ(RomSetWrite(at("set"), RomSetOptions{}), 0);
    std::ofstream(at("replay.txt")) << "10 a\n# fine so far\n20 start jump\n";
    // Binary mode keeps Windows from putting a carriage return byte before each newline byte,
    // which would shift the two-byte units of the text.
    std::ofstream(at("utf16.txt"), std::ios::binary) << Utf16Text("10 a\r\n");
    struct Case {
        std::string file, message;
    } cases[] = {
        {at("replay.txt"), "[input] " + at("replay.txt") + ":3: unknown control 'jump'\n"},
        {at("utf16.txt"), "[input] " + at("utf16.txt") + ":1: UTF-16 text; save the file as UTF-8 or ANSI\n"},
        {at("absent.txt"), "[input] cannot open " + at("absent.txt") + ": " + reason_no_such_file() + "\n"},
    };
    for (const Case &c : cases) {
        ProgramResult r =
            RunProgram(SkvProgramPath(), {at("set")},
                       {"XDG_DATA_HOME=" + at("home"), "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEO_DRIVER=none",
                        "SKV_CONTROL_PORT=", "SKV_INPUT=" + c.file, "SKV_EEPROM=none", "SDL_AUDIO_DRIVER=dummy"});
        EXPECT_EQ(r.exit_code, 1) << c.file;
        // Exit code 1 alone would also fit another failure at start, so the message has to name
        // the replay file as the cause.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// A FIFO, a device or a folder where a file belongs is refused at once as a file that cannot
// be opened: never waited on, never read without end.
TEST_F(Start, SpecialFilesAreRefusedWithoutWaiting)
{
    const std::string need = " (need qox-05m.3h, qox-06m.4h, qoxj_04.2h)\n";
    ASSERT_EQ(RomSetWrite(at("set"), RomSetOptions{}), 0);
    RomSetOptions no_bios, no_fixed;
    no_bios.omit = {"m534002c-59.ic353"};
    no_fixed.omit = {"qox-05m.3h"};
    // This set lacks the BIOS, which sends the program to the separate coh3002c.zip beside it;
    // that file becomes a special file below.
    ASSERT_EQ(RomSetWrite(at("beside/set"), no_bios), 0);
    ASSERT_EQ(RomSetWrite(at("member"), no_fixed), 0);
    // The sets have to be written first: "member/qox-05m.3h" takes the place of the file left out
    // of that set, in the folder RomSetWrite made.
    for (const char *name : {"fifo.zip", "fifo.7z", "fifo.txt", "beside/coh3002c.zip", "member/qox-05m.3h"})
        ASSERT_TRUE(MakeSpecialFile(at(name))) << name;
    fs::create_directory(dir / "folder");
    struct Case {
        std::vector<std::string> args;
        // An empty input marks a ROM check, whose standard error must equal the message. Otherwise
        // the set is good and the special file is given as the replay.
        std::string input, message;
    } cases[] = {
#ifdef _WIN32
        // The console: a program that reads it waits for a user.
        {{at("set")}, "CON", "[input] cannot open CON: not a regular file\n"},
        {{"--check-rom", "NUL"}, "", "No ROM set in NUL" + need + "  NUL: not a regular file\n"},
        // In any folder.
        {{"--check-rom", at("con")},
         "",
         "No ROM set in " + at("con") + need + "  " + at("con") + ": not a regular file\n"},
#endif
        {{"--check-rom", at("fifo.zip")},
         "",
         "No ROM set in " + at("fifo.zip") + need + "  " + at("fifo.zip") + ": not a regular file\n"},
        {{"--check-rom", at("fifo.7z")},
         "",
         "No ROM set in " + at("fifo.7z") + need + "  " + at("fifo.7z") + ": not a regular file\n"},
        {{"--check-rom", at("member")},
         "",
         "No ROM set in " + at("member") + need + "  qox-05m.3h: not a regular file\n"},
        {{"--check-rom", at("beside/set")},
         "",
         k_bios_line + "  m534002c-59.ic353 in coh3002c.zip: not a regular file\n"},
        {{at("set")},
         k_special_device,
         "[input] cannot open " + std::string(k_special_device) + ": not a regular file\n"},
        {{at("set")}, at("fifo.txt"), "[input] cannot open " + at("fifo.txt") + ": not a regular file\n"},
        {{at("set")}, at("folder"), "[input] cannot open " + at("folder") + ": not a regular file\n"},
    };
    for (const Case &c : cases) {
        std::string err = at("err.txt");
        // Started and waited for separately so that the wait can have a limit; a blocked program
        // then costs one failed case instead of hanging the test.
        int pid = StartProgram(SkvProgramPath(), c.args,
                               {"XDG_DATA_HOME=" + at("home"), "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEO_DRIVER=none",
                                "SKV_CONTROL_PORT=", "SKV_INPUT=" + c.input, "SKV_EEPROM=none",
                                "SDL_AUDIO_DRIVER=dummy", "SKV_AUDIO=none"},
                               err);
        ASSERT_GT(pid, 0);
        // A program that waits on the file is ended here and counts as failing.
        EXPECT_EQ(WaitProgram(pid, 60), 1) << c.args.back() << " " << c.input;
        // Read after the wait, when the program can no longer add to it. The cases share this
        // file, so the exact comparison relies on each start replacing the old text.
        std::string text = ReadTextFile(err);
        if (c.input.empty())
            EXPECT_EQ(text, c.message);
        else
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

// The preference files and a state file to load are read only when they are regular files:
// a FIFO in their place is named and passed over (or fails the load), never waited on.
TEST_F(Start, PreferenceAndStateFilesThatAreNoFilesAreNotWaitedOn)
{
    ASSERT_EQ(RomSetWrite(at("set"), RomSetOptions{}), 0);
    // No run has made the preference folder yet, and the special files need it to exist.
    fs::create_directories(dir / "home/skv");
    struct Case {
        std::string fifo;
        std::vector<std::string> args, environment;
        // A preference file that is passed over does no harm when a set is given, hence 0. Without
        // the remembered path there is no set and no chooser, hence 1, and a state that was asked
        // for but cannot be loaded is also 1.
        int exit_code;
        std::string message;
    } cases[] = {
        {at("home/skv/controls.cfg"),
         {at("set")},
         {"SKV_EXIT=40"},
         0,
         "Ignoring controls file " + at("home/skv/controls.cfg") + ": not a regular file\n"},
        {at("home/skv/rom_path.txt"),
         {"--check-rom"},
         {},
         1,
         "Ignoring the remembered ROM set path in " + at("home/skv/rom_path.txt") + ": not a regular file\n"},
        {at("in.skvstate"),
         {at("set")},
         {"SKV_STATE_IN=5:" + at("in.skvstate"), "SKV_EXIT=40"},
         1,
         "[savestate] file load failed: " + at("in.skvstate") + ": not a regular file\n"},
    };
    for (const Case &c : cases) {
        fs::remove(c.fifo); // a run before may have remembered its set
        ASSERT_TRUE(MakeSpecialFile(c.fifo)) << c.fifo;
        std::vector<std::string> environment = {"XDG_DATA_HOME=" + at("home"), "DISPLAY=",          "WAYLAND_DISPLAY=",
                                                "SDL_VIDEO_DRIVER=none",       "SKV_CONTROL_PORT=", "SKV_EEPROM=none",
                                                "SDL_AUDIO_DRIVER=dummy",      "SKV_AUDIO=none",    "SKV_FAST=1"};
        // The case's settings add new names to the common ones and repeat none, so no setting
        // depends on which of two values would win.
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        std::string err = at("err.txt");
        int pid = StartProgram(SkvProgramPath(), c.args, environment, err);
        ASSERT_GT(pid, 0);
        // A program that waits on the FIFO is ended here and counts as failing.
        EXPECT_EQ(WaitProgram(pid, 60), c.exit_code) << c.fifo;
        std::string text = ReadTextFile(err);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        // The program must not put a regular file in its place either, for instance when it saves
        // its preferences.
        EXPECT_TRUE(IsSpecialFile(c.fifo)) << "left as it was";
        fs::remove(c.fifo);
    }
}

// A state file named without its frame would otherwise pass without a word and write nothing.
TEST_F(Start, AStateFileSettingWithoutItsFrameIsReported)
{
    ASSERT_EQ(RomSetWrite(at("set"), RomSetOptions{}), 0);
    ProgramResult r =
        RunProgram(SkvProgramPath(), {at("set")},
                   {"XDG_DATA_HOME=" + at("home"), "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEO_DRIVER=none",
                    "SKV_CONTROL_PORT=", "SKV_EEPROM=none", "SDL_AUDIO_DRIVER=dummy", "SKV_AUDIO=none", "SKV_FAST=1",
                    "SKV_EXIT=40", "SKV_STATE_OUT=" + at("out.skvstate"), "SKV_STATE_IN=" + at("in.skvstate")});
    // The file in.skvstate was never made, so a real attempt to load it would fail the run; 0
    // shows that the setting was dropped.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[savestate] SKV_STATE_OUT: expected N:PATH; \"" + at("out.skvstate") + "\" is ignored\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("[savestate] SKV_STATE_IN: expected N:PATH; \"" + at("in.skvstate") + "\" is ignored\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(at("out.skvstate")));
}
