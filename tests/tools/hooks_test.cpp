/*
 * Checks the debugging hooks that environment variables switch on: screenshots, an ordering-table
 * dump, a timed exit, save states and their benchmark. A fixture test sets the variables, lets
 * PortTestEnvInit() read them, then moves the frame count and calls PortTestEnvFrame() or
 * PortDrawOTagHook(). It judges the result by the text on stderr, the files in a temporary folder,
 * the exit code or the calls recorded in Fake. The environment, the frame count, PortGame and
 * PortTools are global to the process, so start() has to come before the frames it is meant for.
 */
#include "game/present/display.h"
#include "port/input.h"
#include "port/tools/game_view.h"
#include "port/tools/runahead.h"
#include "port/tools/test_hooks.h"
#include "tests/support/death_output.h"
#include "tests/support/reasons.h"
#include "tests/support/separator.h"
#include "tests/support/small_fs.h"
#include "tests/support/temp_folders.h"
#include "tests/tools/fake_tools.h"
#include "tests/tools/png_read.h"
#include "tests/tools/vram_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <regex>
#include <string>
#include <utility>

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// Cleared by every start() and after each fixture test, so that no setting leaks into the next
// one. SKV_RUNAHEAD is not in the list; the test that sets it has to unset it by hand.
static const char *const k_variables[] = {"SKV_FAST",         "SKV_OTDUMP",      "SKV_EXIT",       "SKV_SHOT_DIR",
                                          "SKV_SHOT",         "SKV_STATE_OUT",   "SKV_STATE_IN",   "SKV_SAVE_AT",
                                          "SKV_LOAD_AT",      "SKV_STATE_BENCH", "SKV_STATE_VRAM", "SKV_STATE_AUDIO",
                                          "SKV_STATE_SPU_RAM"};

// The two display buffers PortGame is pointed at. The fixture makes the second the current one
// while hand_over() passes the table of the first, so a test can tell which of the two a hook
// reads.
static DisplayBufferRecord g_records[2];
static DisplayBufferRecord *g_current;

// The frame count lies in the first four bytes of the input state, so loading a block that holds
// only v moves the count at once, forwards or back, without running frames.
static void set_frame(uint32_t v)
{
    uint8_t block[16] = {};
    memcpy(block, &v, 4);
    PortInputStateLoad(block);
}

// InstallFakeTools() leaves video_ready alone, so a test may install the fakes after SetUp() and
// still have a renderer. SetUp() assigns it again for each test, which undoes a test that took the
// renderer away.
class Hooks : public testing::Test {
  protected:
    void SetUp() override
    {
        char name[] = "/tmp/skv-hooks-XXXXXX";
        dir = TempFolderMake(name);
        StartTestVram();
        for (DisplayBufferRecord &r : g_records) {
            // Links the table backwards, from its last entry down to the first, which is why
            // hand_over() passes the last entry as the head.
            ClearOTagR(r.ot, DISPLAY_OT_ENTRIES);
            r.disp.disp = {0, 240, 8, 4};
        }
        g_current = &g_records[1];
        PortGame = {&g_current, {&g_records[0], &g_records[1]}, nullptr, nullptr, nullptr};
        // The test renderer holds a picture without any GPU.
        PortTools.video_ready = [] { return 1; };
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        for (const char *v : k_variables) unsetenv(v);
    }
    // Starts the hooks with just these settings. The folder is set first, so a setting may replace
    // it. The environment is read by PortTestEnvInit(), so a test that changes a variable after
    // start() must call that again.
    void start(const std::vector<std::pair<const char *, std::string>> &settings)
    {
        for (const char *v : k_variables) unsetenv(v);
        setenv("SKV_SHOT_DIR", dir.string().c_str(), 1);
        for (const auto &[name, value] : settings) setenv(name, value.c_str(), 1);
        PortTestEnvInit();
    }
    // One picture handed over at frame v.
    static void hand_over(uint32_t v)
    {
        set_frame(v);
        PortDrawOTagHook(&g_records[0].ot[DISPLAY_OT_ENTRIES - 1]);
    }
    // What the hooks printed for it.
    static std::string picture(uint32_t v)
    {
        testing::internal::CaptureStderr();
        hand_over(v);
        return testing::internal::GetCapturedStderr();
    }
    // One frame as the program runs it: the per-frame hooks at count v, the vertical blank,
    // then the picture handed over at v + 1.
    static void run_frame(void)
    {
        // The per-frame hooks see the count the previous picture was handed over with. With a save
        // at 10, picture 10 is therefore drawn before the state is taken, and picture 11 is the
        // first after it.
        PortTestEnvFrame();
        hand_over(PortVblankCount() + 1);
    }
    // Loops on the count and not on a number of turns: a restore moves the count back and those
    // frames run again. Going from 1 to 30 with a restore from 20 to 10 takes 29 + 10 = 39 turns.
    static std::string run_frames_to(uint32_t last)
    {
        testing::internal::CaptureStderr();
        while (PortVblankCount() < last) run_frame();
        return testing::internal::GetCapturedStderr();
    }
    // A name in the folder, as the system writes it.
    std::string shot(const char *name) const
    {
        return dir.string() + k_separator + name;
    }
    fs::path dir;
};

// The list means 2, 4, 6 and 9. Going from 3 straight to 7 passes both 4 and 6, so one picture
// gives two files, each named after its listed frame and not after the count. The second picture
// at 7 finds nothing left to take.
TEST_F(Hooks, ShootsEachListedFrameOnceWhenTheCountReachesIt)
{
    start({{"SKV_SHOT", "2,4-6/2,9"}});
    EXPECT_EQ(picture(1), "");
    EXPECT_EQ(picture(2), "[test] frame 2 saved to " + shot("shot_2.png") + "\n");
    EXPECT_EQ(picture(3), "");
    EXPECT_EQ(picture(7), "[test] frame 4 saved to " + shot("shot_4.png") + "\n[test] frame 6 saved to " +
                              shot("shot_6.png") + "\n");
    EXPECT_EQ(picture(7), "");
    EXPECT_TRUE(fs::exists(shot("shot_2.png")));
    EXPECT_FALSE(fs::exists(shot("shot_9.png")));
}

TEST_F(Hooks, AShotShowsTheDisplayedAreaOfTheRecordBeingBuilt)
{
    for (int x = 0; x < 8; x++) Vram.pixels[240][x] = 0x001F;
    // The table handed over belongs to this record, but its 16 by 16 area must not be used: the
    // shot takes the 8 by 4 pixels at row 240 from g_records[1], where g_current points.
    g_records[0].disp.disp = {0, 0, 16, 16};
    start({{"SKV_SHOT", "3"}});
    picture(3);
    PngPicture p = ReadPng(shot("shot_3.png"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 8u);
    EXPECT_EQ(p.height, 4u);
    // 0x001F is full red in five bits, and 31 * 8 = 248. A row is 8 pixels of 3 bytes, so byte 24
    // starts the second row.
    EXPECT_EQ(p.rgb[0], 248);
    EXPECT_EQ(p.rgb[3 * 8], 0) << "the second row is black";
}

TEST_F(Hooks, AShotWhoseNameDoesNotFitIsSkipped)
{
    // Cut at 1023 characters this name would still be a good path: ".../shot_12".
    std::string padded = dir.string() + std::string(1015 - dir.string().size(), '/');
    start({{"SKV_SHOT", "12"}});
    // The added slashes make the folder 1015 characters long without changing where it leads;
    // shot_12.png adds 11, which gives 1026. The shot is dropped without a message, and no file
    // with a shortened name may appear.
    setenv("SKV_SHOT_DIR", padded.c_str(), 1);
    PortTestEnvInit();
    EXPECT_EQ(picture(12), "");
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Hooks, AnEmptyDisplayAreaIsNotShot)
{
    // The area is read from the current record, so a height of 0 there is enough to skip the shot,
    // even with a width of 320.
    g_records[1].disp.disp = {0, 0, 320, 0};
    start({{"SKV_SHOT", "1"}});
    EXPECT_EQ(picture(1), "");
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Hooks, WithoutAVideoDeviceNoShotIsTakenAndThatIsSaidOnce)
{
    PortTools.video_ready = [] { return 0; };
    start({{"SKV_SHOT", "1-3"}});
    EXPECT_EQ(picture(1), "[test] screenshots need a video device: none are taken\n");
    // Frames 2 and 3 are both due here, but the message has already been given.
    EXPECT_EQ(picture(3), "");
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Hooks, AMissingShotFolderIsMade)
{
    std::string folder = shot("shots");
    start({{"SKV_SHOT", "1,2"}});
    // start() has pointed the folder at dir, so the new one is set afterwards and the hooks are
    // initialised again to read it.
    setenv("SKV_SHOT_DIR", folder.c_str(), 1);
    PortTestEnvInit();
    EXPECT_EQ(picture(1), "[test] frame 1 saved to " + folder + k_separator + "shot_1.png\n");
    EXPECT_EQ(picture(2), "[test] frame 2 saved to " + folder + k_separator + "shot_2.png\n");
    EXPECT_TRUE(ReadPng(folder + k_separator + "shot_2.png").ok);
}

// A folder given with its separator at the end gets no second one.
TEST_F(Hooks, AShotFolderEndingInASeparatorIsNotGivenAnother)
{
    start({{"SKV_SHOT", "1"}});
    setenv("SKV_SHOT_DIR", (dir.string() + k_separator).c_str(), 1);
    PortTestEnvInit();
    EXPECT_EQ(picture(1), "[test] frame 1 saved to " + shot("shot_1.png") + "\n");
    EXPECT_TRUE(ReadPng(shot("shot_1.png")).ok);
}

// All three shots fall due at picture 3, yet the message comes once. The parent folder does not
// exist either, and it must not be created on the way.
TEST_F(Hooks, AShotFolderThatCannotBeMadeIsNamedOnce)
{
    std::string folder = shot("missing/shots");
    start({{"SKV_SHOT", "1-3"}});
    setenv("SKV_SHOT_DIR", folder.c_str(), 1);
    PortTestEnvInit();
    EXPECT_EQ(picture(3), "[test] cannot make the folder " + folder + ": " + reason_no_such_folder() + "\n");
    EXPECT_TRUE(fs::is_empty(dir)) << "one level only";
}

// A full disk is named at the first shot it stops; once there is room again the shots go on.
TEST_F(Hooks, AFullDiskIsNamedOnceAndLaterShotsTryAgain)
{
    SmallFs disk(shot("disk"), false);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    ASSERT_TRUE(disk.fill());
    start({{"SKV_SHOT", "1-4"}});
    setenv("SKV_SHOT_DIR", disk.path.c_str(), 1);
    PortTestEnvInit();
    EXPECT_EQ(picture(1),
              "[test] cannot write " + disk.path + k_separator + "shot_1.png: " + reason_disk_full() + "\n");
    // Shots 2 and 3 fail here as well, in silence.
    EXPECT_EQ(picture(3), "");
    fs::remove(disk.path + "/filler");
    EXPECT_EQ(picture(4), "[test] frame 4 saved to " + disk.path + k_separator + "shot_4.png\n");
    std::vector<std::string> left;
    // Only the shot that succeeded may remain: a failed one leaves no partial file behind, and 1
    // to 3 are not made up for once there is room.
    for (const fs::directory_entry &e : fs::directory_iterator(disk.path)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"shot_4.png"});
}

// Picture 5 is the first at or past frame 3, so it gives the dump, headed with the requested 3 and
// not with the count. After that the dump is used up.
TEST_F(Hooks, DumpsOneOrderingTableOnce)
{
    start({{"SKV_OTDUMP", "3"}});
    EXPECT_EQ(picture(2), "");
    EXPECT_EQ(picture(5), "[otdump] frame 3\n  ot[000] ?+0x0 len  4 code 00 rgb 000000 : 00000000 00000000 00000000 "
                          "00000000\n");
    EXPECT_EQ(picture(6), "");
}

struct ExitCase {
    std::vector<std::pair<const char *, std::string>> settings;
    // Whether the picture at frame 5 ends the process.
    bool exits;
};

// Only a save and a load together hold the exit back, because the replay still has to reach its
// verdict. Either of them alone lets the exit happen on time.
TEST_F(Hooks, ExitsAtItsFrameUnlessADeterminismVerdictIsDue)
{
    // In this style the child process runs the test again from its beginning up to the statement
    // that should exit, so the set-up is repeated there. The parent goes on as if that statement
    // had not run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ExitCase cases[] = {
        {{{"SKV_EXIT", "5"}}, true},
        {{{"SKV_EXIT", "5"}, {"SKV_LOAD_AT", "9"}}, true},
        {{{"SKV_EXIT", "5"}, {"SKV_SAVE_AT", "2"}}, true},
        {{{"SKV_EXIT", "5"}, {"SKV_SAVE_AT", "2"}, {"SKV_LOAD_AT", "9"}}, false},
    };
    for (const ExitCase &c : cases) {
        start(c.settings);
        EXPECT_EQ(picture(4), "");
        // The two pictures are those at 4 and 5. The later cases expect 2 as well, so each start()
        // must bring the picture count back to 0.
        if (c.exits)
            EXPECT_EXIT(hand_over(5), testing::ExitedWithCode(0), "exiting at frame 5 \\(2 pictures drawn\\)");
        else
            EXPECT_EQ(picture(5), "");
    }
}

TEST_F(Hooks, HiddenFramesOnlyPassTheTableOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InstallFakeTools();
    // Run-ahead has its own initialisation, which must follow the change of the variable; start()
    // touches neither.
    setenv("SKV_RUNAHEAD", "1", 1);
    PortRunaheadInit();
    start({{"SKV_SHOT", "5"}, {"SKV_OTDUMP", "5"}, {"SKV_EXIT", "5"}});
    set_frame(5);
    // The first call begins a hidden frame and the second ends it. The hidden picture at 5 may use
    // up neither the shot nor the exit: both come with the visible picture at 5 below. It is not
    // counted either, hence 1 picture drawn.
    PortRunaheadFrame();
    ASSERT_TRUE(PortRunaheadActive());
    EXPECT_EQ(picture(5), "") << "no dump, no shot, no exit";
    EXPECT_TRUE(fs::is_empty(dir));
    PortRunaheadFrame();
    ASSERT_FALSE(PortRunaheadActive());
    // Turns run-ahead off again, since both the variable and the state read from it would outlast
    // this test.
    unsetenv("SKV_RUNAHEAD");
    PortRunaheadInit();
    EXPECT_EXIT(hand_over(5), testing::ExitedWithCode(0),
                DeathOutput("shot_5\\.png.*exiting at frame 5 \\(1 pictures drawn\\)"));
}

TEST_F(Hooks, NoExitWithoutItsFrame)
{
    start({});
    // A count this high would pass any small default, so an unset SKV_EXIT must not be taken as a
    // frame already reached.
    EXPECT_EQ(picture(100000), "");
}

TEST(HookHelpers, ComparesDoublesAscending)
{
    // A negative value, a fraction and a tie, so that sign, fractional part and equality all
    // matter to the order.
    double v[] = {3.5, -1, 2, 2, 10};
    qsort(v, 5, sizeof(double), PortCompareDoubles);
    EXPECT_EQ(std::vector<double>(v, v + 5), (std::vector<double>{-1, 2, 2, 3.5, 10}));
}

TEST(HookHelpers, BreakPrintsItsNumber)
{
    testing::internal::CaptureStderr();
    PortBreakPrint(42);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[break] 42\n");
}

// The lines of the text that match the patterns, in this order.
static bool in_order(const std::string &text, std::initializer_list<const char *> patterns)
{
    // Each match is searched for only in what follows the one before, so the order counts while
    // other text may stand between. The suffix refers to rest itself; it is copied to a new string
    // before rest is overwritten.
    std::string rest = text;
    for (const char *p : patterns) {
        std::smatch m;
        if (!std::regex_search(rest, m, std::regex(p))) return false;
        rest = m.suffix();
    }
    return true;
}

// The state is taken at count 10 and put back at 20, then 11 to 20 run again and the hashes are
// compared. Shot 15 falls inside the replay and comes twice; 25 comes once, after it, and still
// carries the replay suffix. The fake restore moves only the frame count, so the hashes agree.
TEST_F(Hooks, TheDeterminismTestSavesRestoresReplaysAndCompares)
{
    InstallFakeTools();
    start({{"SKV_SAVE_AT", "10"}, {"SKV_LOAD_AT", "20"}, {"SKV_SHOT", "5,15,25"}});
    set_frame(1);
    std::string err = run_frames_to(30);
    EXPECT_TRUE(in_order(
        err,
        {
            R"(\[test\] frame 5 saved to .*[/\\]shot_5\.png\n)",
            R"(\[savestate\] saved at frame 10 \(ram_nz=0x[0-9a-f]+\.\.0x[0-9a-f]+ outside=\d+\)\n)",
            R"(\[timings save 0\.0\]\n)",
            R"(\[test\] frame 15 saved to .*[/\\]shot_15\.png\n)",
            R"(\[savestate\] pre-restore frame 20 hashes: globals=0000000000000001 )"
            R"(hw_ram=0000000000000002 coros=0000000000000003 quon=0000000000000004 )"
            R"(music=0000000000000005 combined=0000000000000006 \(ram_nz=0x[0-9a-f]+\.\.0x[0-9a-f]+ outside=\d+\)\n)",
            R"(\[timings load 0\.0\]\n)",
            R"(\[savestate\] restored to frame 10; replaying to 20\n)",
            R"(\[test\] frame 15 saved to .*[/\\]shot_15_replay\.png\n)",
            R"(\[savestate\] post-replay frame 20 hashes: globals=0000000000000001 )"
            R"(hw_ram=0000000000000002 coros=0000000000000003 quon=0000000000000004 )"
            R"(music=0000000000000005 combined=0000000000000006\n)",
            R"(\[savestate\] DETERMINISM OK \(globals=OK hw_ram=OK coros=OK quon=OK music=OK\)\n)",
            R"(\[test\] frame 25 saved to .*[/\\]shot_25_replay\.png\n)",
        }))
        << err;
    EXPECT_EQ(TakeCalls(), (Calls{"create 011", "capture", "restore"}));
    EXPECT_FALSE(fs::exists(shot("shot_5_replay.png"))) << "only shots after the restored frame come again";
    // Nothing draws into the test VRAM between the two, so the pictures must be equal.
    EXPECT_EQ(ReadPng(shot("shot_15.png")).rgb, ReadPng(shot("shot_15_replay.png")).rgb);
}

struct VerdictCase {
    bool drift, music_runs_on;
    const char *audio; // SKV_STATE_AUDIO, or null for unset
    // Exit status: 0 when the judged hashes agree, 1 when one differs.
    int code;
    const char *line;
};

// The exit is asked for at 6, the frame of the restore, so it has to wait until the replay from 3
// reaches 6 again. The fakes raise a hash during the restore, after the first hashes were read:
// quon goes from 4 to 5 and shows as DIFF. Only the exact value 0 takes audio out of the state;
// with 00 the music hash is still judged.
TEST_F(Hooks, TheExitAfterTheVerdictFailsOnAMismatch)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const VerdictCase cases[] = {
        {false, false, nullptr, 0,
         R"(DETERMINISM OK \(globals=OK hw_ram=OK coros=OK quon=OK music=OK\).*exiting at frame 6 )"},
        {true, false, nullptr, 1,
         R"(DETERMINISM MISMATCH \(globals=OK hw_ram=OK coros=OK quon=DIFF music=OK\).*exiting at frame 6 )"},
        {false, true, nullptr, 1,
         R"(DETERMINISM MISMATCH \(globals=OK hw_ram=OK coros=OK quon=OK music=DIFF\).*exiting at frame 6 )"},
        // Without audio in the state the music board runs on: its hash is not judged.
        {false, true, "0", 0,
         R"(DETERMINISM OK \(globals=OK hw_ram=OK coros=OK quon=OK music=not restored\).*exiting at frame 6 )"},
        {true, true, "0", 1,
         R"(DETERMINISM MISMATCH \(globals=OK hw_ram=OK coros=OK quon=DIFF music=not restored\).*exiting at frame 6 )"},
        {false, true, "00", 1,
         R"(DETERMINISM MISMATCH \(globals=OK hw_ram=OK coros=OK quon=OK music=DIFF\).*exiting at frame 6 )"},
    };
    for (const VerdictCase &c : cases) {
        InstallFakeTools();
        Fake.drift_on_restore = c.drift;
        Fake.music_runs_on = c.music_runs_on;
        std::vector<std::pair<const char *, std::string>> settings = {
            {"SKV_SAVE_AT", "3"}, {"SKV_LOAD_AT", "6"}, {"SKV_EXIT", "6"}};
        if (c.audio) settings.push_back({"SKV_STATE_AUDIO", c.audio});
        start(settings);
        set_frame(1);
        // Only the exit ends this loop, so a hook that failed to exit would hang the test instead
        // of failing it.
        EXPECT_EXIT(for (;;) run_frame(), testing::ExitedWithCode(c.code), DeathOutput(c.line));
    }
}

TEST_F(Hooks, ARestoreWithoutASaveDoesNothing)
{
    InstallFakeTools();
    start({{"SKV_LOAD_AT", "5"}, {"SKV_STATE_BENCH", "3"}});
    set_frame(1);
    // The load setting is reported as ignored inside start(), before the capture begins, so the
    // frames themselves must print nothing.
    EXPECT_EQ(run_frames_to(12), "");
    EXPECT_EQ(TakeCalls(), Calls{});
}

struct FailureCase {
    // Which step fails, and whether there is a video device. Without one, the failure message also
    // gives that as a reason.
    bool create, capture, restore, video;
    const char *message;
};

TEST_F(Hooks, AFailedTestSaveOrRestoreEndsTheRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FailureCase cases[] = {
        {true, false, false, true, "\\[savestate\\] FAILED to save at frame 4\n"},
        {false, true, false, true, "\\[savestate\\] FAILED to save at frame 4\n"},
        {false, false, true, true, "\\[savestate\\] FAILED to restore at frame 8\n"},
        {false, true, false, false, "\\[savestate\\] FAILED to save at frame 4: states need a video device\n"},
    };
    for (const FailureCase &c : cases) {
        InstallFakeTools();
        Fake.fail_create = c.create;
        Fake.fail_capture = c.capture;
        Fake.fail_restore = c.restore;
        // The plus turns each lambda into a plain function pointer; two different lambda types
        // would have no common type for the conditional.
        PortTools.video_ready = c.video ? +[] { return 1; } : +[] { return 0; };
        start({{"SKV_SAVE_AT", "4"}, {"SKV_LOAD_AT", "8"}});
        set_frame(1);
        EXPECT_EXIT(for (;;) run_frame(), testing::ExitedWithCode(1), c.message);
    }
}

// The setting is split at its first colon, so the path /x/a:b keeps its own. Loading at 7 puts the
// count back to 3, and the run then passes 5 and 7 a second time, which must neither write nor
// read again.
TEST_F(Hooks, StateFilesAreWrittenAndReadOnceAtTheirFrames)
{
    InstallFakeTools();
    Fake.file_frame = 3;
    start({{"SKV_STATE_OUT", "5:/x/a:b"}, {"SKV_STATE_IN", "7:in.skvstate"}});
    set_frame(1);
    std::string err = run_frames_to(12);
    EXPECT_EQ(err, "[savestate] wrote /x/a:b at frame 5\n[savestate] read in.skvstate at frame 7, now frame 3\n");
    EXPECT_EQ(TakeCalls(), (Calls{"save file /x/a:b", "load file in.skvstate"}));
    start({{"SKV_STATE_OUT", "5"}, {"SKV_STATE_IN", "in.skvstate"}});
    set_frame(1);
    EXPECT_EQ(run_frames_to(12), "") << "without a colon there is nothing to do";
    EXPECT_EQ(TakeCalls(), Calls{});
}

TEST_F(Hooks, AStateFileThatFailsEndsTheRunWithItsReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        // The variable under test; its file is due at frame 2. The message must carry the SDL
        // error text the fake set, followed by the missing video device where there is none.
        const char *name;
        bool video;
        const char *message;
    } cases[] = {
        {"SKV_STATE_OUT", true, "\\[savestate\\] file save failed: the disk is full\n"},
        {"SKV_STATE_IN", true, "\\[savestate\\] file load failed: the state file is damaged\n"},
        {"SKV_STATE_OUT", false, "\\[savestate\\] file save failed: the disk is full: states need a video device\n"},
    };
    for (const auto &[name, video, message] : cases) {
        InstallFakeTools();
        Fake.fail_file = true;
        PortTools.video_ready = video ? +[] { return 1; } : +[] { return 0; };
        start({{name, "2:state.skvstate"}});
        set_frame(1);
        EXPECT_EXIT(for (;;) run_frame(), testing::ExitedWithCode(1), message);
    }
}

struct SettingCase {
    std::vector<std::pair<const char *, std::string>> settings;
    std::string report; // what start-up says of them, "" for nothing
};

// A value that leaves its switch without effect is named with the form it should have; a 0
// that reads as "never" or "off", an empty value and the lenient numbers are not.
TEST_F(Hooks, IgnoredSettingsAreReportedWithTheirExpectedForm)
{
    // Builds the report of one ignored value, such as: [test] SKV_EXIT: expected a frame, or 0 for
    // never; "soon" is ignored.
    auto line = [](const char *area, const char *name, const char *expected, const char *ignored) {
        return std::string("[") + area + "] " + name + ": expected " + expected + "; \"" + ignored + "\" is ignored\n";
    };
    const char *list = "frames N, N-M or N-M/STEP separated by commas";
    // Numbers are read up to the first character that does not fit, so 15x counts as 15 without a
    // report. In a shot list the report quotes the rest from that character on: 7x,9 gives x,9. An
    // ignored save also makes the load useless, so that case expects two lines, the save first.
    const SettingCase cases[] = {
        {{{"SKV_STATE_OUT", "600"}}, line("savestate", "SKV_STATE_OUT", "N:PATH", "600")},
        {{{"SKV_STATE_OUT", "/tmp/a.skvstate"}}, line("savestate", "SKV_STATE_OUT", "N:PATH", "/tmp/a.skvstate")},
        {{{"SKV_STATE_IN", "in.skvstate"}}, line("savestate", "SKV_STATE_IN", "N:PATH", "in.skvstate")},
        {{{"SKV_STATE_OUT", ""}, {"SKV_STATE_IN", "x:in"}}, ""},
        {{{"SKV_OTDUMP", "0"}}, line("test", "SKV_OTDUMP", "a frame other than 0", "0")},
        {{{"SKV_OTDUMP", "soon"}}, line("test", "SKV_OTDUMP", "a frame other than 0", "soon")},
        {{{"SKV_OTDUMP", "15x"}, {"SKV_EXIT", "12x"}, {"SKV_FAST", " 1s"}, {"SKV_SAVE_AT", "-0"}}, ""},
        {{{"SKV_EXIT", "soon"}}, line("test", "SKV_EXIT", "a frame, or 0 for never", "soon")},
        {{{"SKV_FAST", "yes"}}, line("test", "SKV_FAST", "a number other than 0", "yes")},
        {{{"SKV_FAST", "+"}}, line("test", "SKV_FAST", "a number other than 0", "+")},
        {{{"SKV_SAVE_AT", "off"}}, line("savestate", "SKV_SAVE_AT", "a frame, or 0 for off", "off")},
        {{{"SKV_SAVE_AT", "x"}, {"SKV_LOAD_AT", "200"}},
         line("savestate", "SKV_SAVE_AT", "a frame, or 0 for off", "x") +
             line("savestate", "SKV_LOAD_AT", "a frame after SKV_SAVE_AT", "200")},
        {{{"SKV_SHOT", "7x,9"}}, line("test", "SKV_SHOT", list, "x,9")},
        {{{"SKV_SHOT", "10 ,20"}}, line("test", "SKV_SHOT", list, " ,20")},
        {{{"SKV_SHOT", "1-2000"}},
         "[test] SKV_SHOT: expected at most 1024 frames; those after the first 1024 are ignored\n"},
        {{{"SKV_SHOT", "0,-2,5-9/2,"}}, ""},
        {{{"SKV_LOAD_AT", "200"}}, line("savestate", "SKV_LOAD_AT", "a frame after SKV_SAVE_AT", "200")},
        {{{"SKV_SAVE_AT", "100"}, {"SKV_LOAD_AT", "0"}},
         line("savestate", "SKV_LOAD_AT", "a frame after SKV_SAVE_AT", "0")},
        {{{"SKV_SAVE_AT", "100"}, {"SKV_LOAD_AT", "200"}}, ""},
        {{{"SKV_STATE_BENCH", "-5"}}, line("savestate", "SKV_STATE_BENCH", "a number of pairs above 0", "-5")},
        {{{"SKV_STATE_BENCH", "many"}}, line("savestate", "SKV_STATE_BENCH", "a number of pairs above 0", "many")},
        {{{"SKV_STATE_VRAM", "GPU"}}, line("savestate", "SKV_STATE_VRAM", "gpu", "GPU")},
        {{{"SKV_STATE_AUDIO", "00"}}, line("savestate", "SKV_STATE_AUDIO", "0", "00")},
        {{{"SKV_STATE_SPU_RAM", "no"}}, line("savestate", "SKV_STATE_SPU_RAM", "0", "no")},
        {{{"SKV_STATE_VRAM", "gpu"}, {"SKV_STATE_AUDIO", "0"}, {"SKV_STATE_SPU_RAM", ""}}, ""},
    };
    // The reports come from PortTestEnvInit(), so the capture has to surround start(). The failure
    // text names the first setting, so each case needs at least one.
    for (const SettingCase &c : cases) {
        testing::internal::CaptureStderr();
        start(c.settings);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report)
            << c.settings[0].first << "=" << c.settings[0].second;
    }
}

struct KindCase {
    std::vector<std::pair<const char *, std::string>> settings;
    // The first recorded call; its digits are vram, audio and spu_ram, in that order.
    const char *create;
};

// By default VRAM is 0 and both audio parts are 1. Only the exact gpu or 0 changes a digit, and
// each one changes on its own: turning audio off leaves spu_ram at 1.
TEST_F(Hooks, StateKindsFollowTheExactSettings)
{
    const KindCase cases[] = {
        {{}, "create 011"},
        {{{"SKV_STATE_VRAM", "gpu"}}, "create 111"},
        {{{"SKV_STATE_VRAM", "GPU"}}, "create 011"},
        {{{"SKV_STATE_AUDIO", "0"}}, "create 001"},
        {{{"SKV_STATE_AUDIO", "00"}}, "create 011"},
        {{{"SKV_STATE_SPU_RAM", "0"}}, "create 010"},
        {{{"SKV_STATE_SPU_RAM", "no"}}, "create 011"},
    };
    for (const KindCase &c : cases) {
        InstallFakeTools();
        std::vector<std::pair<const char *, std::string>> settings = c.settings;
        // The state is created only when a save falls due, so a save at 2 is added to make the
        // choice visible.
        settings.push_back({"SKV_SAVE_AT", "2"});
        start(settings);
        set_frame(1);
        run_frames_to(3);
        Calls calls = TakeCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0], c.create);
    }
}

TEST_F(Hooks, TheBenchmarkTimesPairsAfterTheSave)
{
    InstallFakeTools();
    // The first save time, 5, goes to the test save itself, which leaves 40, 10, 30, 20 for the
    // four pairs. The benchmark loads take all four load times.
    Fake.save_us = {5, 40, 10, 30, 20};
    Fake.load_us = {4, 1, 3, 4};
    start({{"SKV_SAVE_AT", "2"}, {"SKV_STATE_BENCH", "4"}, {"SKV_STATE_VRAM", "gpu"}, {"SKV_STATE_AUDIO", "0"}});
    // Starts on the frame of the save, so a single call of the per-frame hooks does the save and
    // the whole benchmark, with no picture handed over.
    set_frame(2);
    testing::internal::CaptureStderr();
    PortTestEnvFrame();
    std::string err = testing::internal::GetCapturedStderr();
    // Skips the line about the save, whose memory figures are not fixed. With an even number of
    // times the median is the upper middle one: 10, 20, 30, 40 gives 30, and 1, 3, 4, 4 gives 4.
    // The pair line adds the two medians, 30 + 4 = 34; the median of the pair sums would be 33.
    EXPECT_EQ(err.substr(err.find("[timings save")), "[timings save 5.0]\n"
                                                     "[savestate] BENCH 4 iters (vram=gpu audio=0 spu_ram=1):\n"
                                                     "  save: min=10.0 us  median=30.0 us  mean=25.0 us  max=40.0 us\n"
                                                     "  load: min=1.0 us  median=4.0 us  mean=3.0 us  max=4.0 us\n"
                                                     "  pair: median=34.0 us (0.034 ms)  mean=28.0 us (0.028 ms)\n"
                                                     "[timings bench-last-save 20.0]\n"
                                                     "[timings bench-last-load 4.0]\n");
    // One capture for the test save, then four pairs of capture and restore, all using the one
    // state created at the start.
    EXPECT_EQ(TakeCalls(), (Calls{"create 101", "capture", "capture", "restore", "capture", "restore", "capture",
                                  "restore", "capture", "restore", "capture", "restore"}));
}
