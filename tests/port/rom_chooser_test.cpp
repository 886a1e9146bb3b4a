#include "platform/plat_console.h"
#include "platform/plat_dialog.h"
#include "platform/sdl3_video.h"
#include "port/rom_chooser.h"
#include "port/rom_set.h"
#include "tests/fixtures/romset.h"
#include "tests/port/rom_test_util.h"
#include "tests/support/reasons.h"
#include "tests/support/temporary_names.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

// A scripted user: each box is answered with the next button, each dialog with the next path
// ("" cancels as a portal and Windows say it, with no path; k_zenity_cancel as zenity says it,
// with one empty path; "!why" is a dialog SDL could not show, for that reason), delivered from
// another thread as a real dialog may do.
static const char k_zenity_cancel[] = "<one empty path>";
static struct Script {
    int video = 1;
    int box_shown = 1;
    std::vector<int> buttons;
    std::vector<std::string> answers;
    std::vector<std::string> log;
    size_t next_button = 0, next_answer = 0;
} g_script;

static int fake_init_video(void)
{
    return g_script.video;
}

static int fake_ask(int *button)
{
    g_script.log.push_back("ask");
    if (!g_script.box_shown) return 0;
    *button = g_script.buttons.at(g_script.next_button++);
    return 1;
}

static void fake_error_box(const char *title, const char *text)
{
    g_script.log.push_back(std::string("error:") + title + ":" + text);
}

static void answer(RomDialogDone done)
{
    std::string path = g_script.answers.at(g_script.next_answer++);
    std::thread([done, path] {
        if (path[0] == '!') {
            SDL_SetError("%s", path.c_str() + 1);
            done(nullptr, nullptr, -1);
            SDL_CleanupTLS(); // the error SDL keeps for a thread it did not start
        } else if (path.empty()) {
            const char *none[] = {nullptr};
            done(nullptr, none, -1);
        } else if (path == k_zenity_cancel) {
            const char *empty[] = {"", nullptr};
            done(nullptr, empty, -1);
        } else {
            const char *files[] = {path.c_str(), nullptr};
            done(nullptr, files, 0);
        }
    }).join();
}

static void fake_open_archive(RomDialogDone done)
{
    g_script.log.push_back("file-dialog");
    answer(done);
}

static void fake_open_folder(RomDialogDone done)
{
    g_script.log.push_back("folder-dialog");
    answer(done);
}

static void fake_pump(void) {}
static void fake_delay(uint32_t) {}

static const RomChooserOps k_fake = {fake_init_video,  fake_ask,  fake_error_box, fake_open_archive,
                                     fake_open_folder, fake_pump, fake_delay};

class Chooser : public testing::Test {
  protected:
    TempDir dir;
    void SetUp() override
    {
        g_script = Script{};
        SetPreferenceHome(dir.path);
        PortRomChooserSetOps(&k_fake);
    }
    void TearDown() override
    {
        PortRomChooserSetOps(nullptr);
    }
    // With the platform's separators, as the program names it.
    std::string rom_path_file() const
    {
        return (dir.path / "skv" / "rom_path.txt").string();
    }
    int run(std::string *err = nullptr)
    {
        int r = 0;
        std::string e = CaptureStderrOf([&] { r = PortRomSetFind(nullptr); });
        if (err) *err = e;
        return r;
    }
};

TEST_F(Chooser, GivingUpReturnsFailure)
{
    const std::string no_window =
        "No ROM set given, and no window could be opened to choose one: give the set's path on the command line\n";
    const std::string no_dialog = "No dialog could be shown to choose the ROM set (";
    const std::string by_hand = "); its path can be given on the command line\n";
    struct Case {
        int video, shown;
        std::vector<int> buttons;
        std::vector<std::string> answers;
        std::string err;
    } cases[] = {
        {0, 1, {}, {}, no_window},      // no video subsystem
        {1, 0, {}, {}, no_window},      // the box cannot be shown
        {1, 1, {CHOOSER_QUIT}, {}, ""}, // Quit or Escape: the user's own answer
        {1, 1, {CHOOSER_ARCHIVE}, {"!no portal"}, no_dialog + "no portal" + by_hand},
        {1, 1, {CHOOSER_FOLDER}, {"!no zenity"}, no_dialog + "no zenity" + by_hand},
        {1, 1, {CHOOSER_FOLDER}, {"!"}, no_dialog + "no reason given" + by_hand},
    };
    for (const Case &c : cases) {
        g_script = Script{};
        g_script.video = c.video;
        g_script.box_shown = c.shown;
        g_script.buttons = c.buttons;
        g_script.answers = c.answers;
        std::string err;
        EXPECT_EQ(run(&err), -1);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(g_script.next_answer, c.answers.size());
        // The user, who may never see standard error, is told what to do about it.
        const std::string advice = std::string("error:No dialog:") + Plat_NoDialogAdvice();
        EXPECT_EQ(std::count(g_script.log.begin(), g_script.log.end(), advice), c.err.starts_with(no_dialog) ? 1 : 0)
            << c.err;
    }
    EXPECT_FALSE(fs::exists(dir.path / "skv/rom_path.txt"));
}

// A cancel in either dialog, in either form, brings the box back and takes no path: not even
// the current folder, which holds a set here.
TEST_F(Chooser, ACancelledDialogBringsTheBoxBack)
{
    ASSERT_EQ(RomSetWrite(dir / "here", RomSetOptions{}), 0);
    fs::path was = fs::current_path();
    fs::current_path(dir / "here");
    const struct {
        int button;
        const char *answer, *dialog;
    } cases[] = {
        {CHOOSER_ARCHIVE, "", "file-dialog"},
        {CHOOSER_FOLDER, "", "folder-dialog"},
        {CHOOSER_ARCHIVE, k_zenity_cancel, "file-dialog"},
        {CHOOSER_FOLDER, k_zenity_cancel, "folder-dialog"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + (c.answer[0] ? ", zenity's cancel" : ", no path"));
        g_script = Script{};
        g_script.buttons = {c.button, CHOOSER_QUIT};
        g_script.answers = {c.answer};
        std::string err;
        EXPECT_EQ(run(&err), -1);
        EXPECT_EQ(err, "");
        EXPECT_EQ(g_script.log, (std::vector<std::string>{"ask", c.dialog, "ask"}));
    }
    fs::current_path(was);
    EXPECT_FALSE(fs::exists(dir.path / "skv/rom_path.txt"));
}

TEST_F(Chooser, BadChoicesShowErrorsThenGoodOneIsRemembered)
{
    RomSetOptions no_bios;
    no_bios.omit = {"m534002c-59.ic353"};
    ASSERT_EQ(RomSetWrite(dir / "nobios", no_bios), 0);
    RomSetOptions short_rom;
    short_rom.sizes = {{"qox-05m.3h", 1 << 20}};
    ASSERT_EQ(RomSetWrite(dir / "short", short_rom), 0);
    ASSERT_EQ(RomSetWrite(dir / "good.7z", RomSetOptions{ROMSET_7Z, {}, {}, false, "", false}), 0);
    g_script.buttons = {CHOOSER_FOLDER, CHOOSER_FOLDER, CHOOSER_FOLDER, CHOOSER_ARCHIVE};
    g_script.answers = {dir / "empty", dir / "short", dir / "nobios", dir / "good.7z"};
    EXPECT_EQ(run(), 0);
    const std::string not_found = "error:ROM set not found:No ROM set in ";
    const std::string need = " (need qox-05m.3h, qox-06m.4h, qoxj_04.2h)\n";
    std::vector<std::string> expect = {
        "ask",
        "folder-dialog",
        not_found + (dir / "empty") + need + "  " + (dir / "empty") + ": " + reason_no_such_folder() +
            "\nChoose again.",
        "ask",
        "folder-dialog",
        not_found + (dir / "short") + need + "  qox-05m.3h: 1048576 bytes, needs 4194304\nChoose again.",
        "ask",
        "folder-dialog",
        "error:BIOS not found:In " + (dir / "nobios") + ":\n" + k_bios_missing_text + "\nChoose again.",
        "ask",
        "file-dialog",
    };
    EXPECT_EQ(g_script.log, expect);
    std::ifstream in(dir / "skv/rom_path.txt", std::ios::binary);
    std::string remembered((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(remembered, dir / "good.7z");
}

#ifdef _WIN32
// Each of the console's events, as the system raises it: on a thread of its own.
typedef DWORD Quit;
static const Quit k_quits[] = {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT,
                               CTRL_SHUTDOWN_EVENT};

static void raise_quit(Quit event)
{
    auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    ASSERT_NE(routine, nullptr);
    CloseHandle(CreateThread(nullptr, 0, routine, reinterpret_cast<void *>(static_cast<uintptr_t>(event)), 0, nullptr));
}
#else
typedef int Quit;
static const Quit k_quits[] = {SIGINT, SIGTERM, SIGHUP};

static void raise_quit(Quit signal)
{
    raise(signal);
}
#endif

static Quit g_quit;

// A dialog that never answers, as one the user leaves open, and a quit once it is up.
static void unanswered(RomDialogDone)
{
    g_script.log.push_back("file-dialog");
}

static void quit_once(void)
{
    if (g_script.log.back() == "file-dialog") raise_quit(g_quit);
    g_script.log.push_back("pumped");
}

// The wait for the dialog's answer ends on a quit with code 0, as a quit in the box does.
TEST_F(Chooser, AQuitWhileTheDialogIsUpEndsTheProgramWithCodeZero)
{
    static const RomChooserOps waiting = {fake_init_video, fake_ask,  fake_error_box, unanswered,
                                          unanswered,      quit_once, fake_delay};
    for (Quit quit : k_quits) {
        g_quit = quit;
        g_script = Script{};
        g_script.buttons = {CHOOSER_ARCHIVE};
        PortRomChooserSetOps(&waiting);
        EXPECT_EXIT(
            {
                Plat_ConsoleQuitInstall(Quon_VideoRequestQuit);
                PortRomSetFind(nullptr);
            },
            testing::ExitedWithCode(0), "")
            << quit;
    }
}

// An archive holding every member, one of them damaged: the box says what a start with it on
// the command line says on standard error, which names the archive and the member at fault.
TEST_F(Chooser, ADamagedArchiveIsNamedWithTheMemberAtFault)
{
    std::string set = dir / "damaged.zip";
    ASSERT_EQ(RomSetWrite(set, RomSetOptions{ROMSET_ZIP, {}, {}, false, "", false}), 0);
    {
        // Inside the first member's compressed bytes, which run for hundreds of kilobytes.
        std::fstream file(set, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096);
        file.put('\x5a');
    }
    std::string err;
    int r = 0;
    err = CaptureStderrOf([&] { r = PortRomSetFind(set.c_str()); });
    ASSERT_EQ(r, -1);
    ASSERT_TRUE(err.starts_with("No ROM set in " + set + " (need ")) << err;
    EXPECT_NE(err.find("\n  qox-05m.3h: in a damaged archive"), std::string::npos) << err;
    g_script.buttons = {CHOOSER_ARCHIVE, CHOOSER_QUIT};
    g_script.answers = {set};
    EXPECT_EQ(run(), -1);
    std::vector<std::string> expect = {"ask", "file-dialog", "error:ROM set not found:" + err + "Choose again.", "ask"};
    EXPECT_EQ(g_script.log, expect);
}

// The user learns which set no longer loads, why, and what to do, before the box asks again.
TEST_F(Chooser, AFailingRememberedPathIsNamedBeforeTheChooserOpens)
{
    fs::create_directories(dir.path / "skv");
    std::ofstream(dir / "skv/rom_path.txt") << (dir / "gone") << "\n";
    g_script.buttons = {CHOOSER_QUIT};
    std::string err;
    int r = 0;
    err = CaptureStderrOf([&] { r = PortRomSetFind(nullptr); });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(err, "The remembered ROM set " + (dir / "gone") +
                       " no longer loads; choose a set, or give a set's path on the command line:\n"
                       "No ROM set in " +
                       (dir / "gone") + " (need qox-05m.3h, qox-06m.4h, qoxj_04.2h)\n  " + (dir / "gone") + ": " +
                       reason_no_such_folder() + "\n");
    EXPECT_EQ(g_script.log, std::vector<std::string>{"ask"});
}

// Something other than a file where the remembered path belongs is said, and then passed
// over as a missing file would be.
TEST_F(Chooser, RememberedPathThatIsNoFileIsReportedAndTheChooserOpens)
{
    std::string file = rom_path_file();
    fs::create_directories(file);
    g_script.buttons = {CHOOSER_QUIT};
    std::string err;
    EXPECT_EQ(run(&err), -1);
    EXPECT_EQ(err, "Ignoring the remembered ROM set path in " + file + ": not a regular file\n");
    EXPECT_EQ(g_script.log, std::vector<std::string>{"ask"});
}

static std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(Chooser, RememberedPathIsRewrittenOnlyWhenItChangesAndThenReplacedWhole)
{
    std::string file = rom_path_file();
    PortRomPathRemember("/sets/first.zip");
    ASSERT_EQ(file_text(file), "/sets/first.zip");

    // The same path again leaves the file alone. Whole seconds, which every system's setter keeps.
    auto old = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(2));
    fs::last_write_time(file, old);
    PortRomPathRemember("/sets/first.zip");
    EXPECT_EQ(fs::last_write_time(file), old);
    EXPECT_EQ(file_text(file), "/sets/first.zip");

    // A new path replaces the file instead of writing into it: a second name for the old file
    // still holds the old path, so no moment exists at which the file is empty or half written.
    // A shorter one is padded with NULs to the old length, so that a rewrite where it lies never
    // cuts the file, and a kill there leaves the old path or the new one, never a mix.
    fs::create_hard_link(file, dir / "old_name.txt");
    PortRomPathRemember("/sets/second");
    EXPECT_EQ(file_text(file), std::string("/sets/second\0\0\0", 15));
    EXPECT_EQ(file_text(dir / "old_name.txt"), "/sets/first.zip");
    EXPECT_EQ(TemporaryFilesIn(dir.path / "skv"), 0);
    char *recalled = PortRomPathRecall();
    EXPECT_STREQ(recalled, "/sets/second");
    free(recalled);
    fs::last_write_time(file, old);
    PortRomPathRemember("/sets/second");
    EXPECT_EQ(fs::last_write_time(file), old) << "the padding is no change";

    // A longer path that begins like the held one is still a change.
    PortRomPathRemember("/sets/second.7z");
    EXPECT_EQ(file_text(file), std::string("/sets/second.7z"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "skv"), fs::directory_iterator()), 1)
        << "no temporary file beside it";
}

// A start from another folder finds the set again.
TEST_F(Chooser, ARelativePathIsRememberedWithItsFolder)
{
    std::string file = rom_path_file();
    fs::path before = fs::current_path();
    fs::current_path(dir.path);
    PortRomPathRemember("sets/first.zip");
    fs::current_path(before);
    EXPECT_EQ(file_text(file), fs::absolute(dir.path / "sets" / "first.zip").string());
}

// The full path must fit the limit of a set's path: one longer is not remembered, and the
// one remembered before stays.
TEST_F(Chooser, ARelativePathTooLongWithItsFolderIsNotRemembered)
{
    std::string file = rom_path_file();
    PortRomPathRemember("/sets/first.zip");
    fs::path before = fs::current_path();
    fs::current_path(dir.path);
    // The folder as the system gives it: on Windows with its drive.
    std::string fits((size_t)ROM_PATH_MAX - fs::absolute(dir.path).string().size() - 1, 'a');
    std::string longer = fits + "b";
    std::string err_fits = CaptureStderrOf([&] { PortRomPathRemember(fits.c_str()); });
    std::string held = file_text(file);
    std::string err_longer = CaptureStderrOf([&] { PortRomPathRemember(longer.c_str()); });
    fs::current_path(before);
    EXPECT_EQ(err_fits, "");
    EXPECT_EQ(held, fs::absolute(dir.path / fits).string());
    EXPECT_EQ(err_longer, "[rom] " + longer + " is not remembered in " + file +
                              ": its full path would be longer than 2047 characters\n");
    EXPECT_EQ(file_text(file), held);
}

TEST_F(Chooser, APathThatCannotBeRememberedIsReported)
{
    std::string file = rom_path_file();
    fs::create_directories(file);
    std::string err = CaptureStderrOf([] { PortRomPathRemember("/sets/first.zip"); });
    EXPECT_EQ(err, "[rom] cannot write " + file + ": " + reason_is_a_folder() + "\n");
    EXPECT_TRUE(fs::is_empty(file));
}
