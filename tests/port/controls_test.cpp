/*
 * Checks how key and gamepad bindings are read from text, loaded from a file in the preference
 * folder, saved back and looked up. Small helpers turn a table into file text and spoil one row or
 * line of it, so that a case states just what differs from the defaults. The parser's cases work
 * on text in memory; the file cases point the preference folder at a temporary one and go through
 * load and save. A load or a save changes the program-wide table, hotkeys and window title, which
 * outlive a test, so a case that relies on them sets them itself first.
 */
#include "platform/plat_file_user.h"
#include "platform/sdl3_video.h"
#include "port/controls.h"
#include "tests/port/rom_test_util.h"
#include "tests/support/reasons.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/temporary_names.h"
#include "tests/support/unprivileged.h"
#include "tests/support/utf16_text.h"

#include <fstream>
#include <string>

namespace fs = std::filesystem;

static std::string file_text(const ControlBinding *rows, int count, const char *tag)
{
    std::string text = std::string(tag) + "\n";
    for (int r = 0; r < count; r++)
        text += std::to_string(rows[r].key) + " " + std::to_string(rows[r].alternate_key) + " " +
                std::to_string(rows[r].pad_button) + "\n";
    return text;
}

// The defaults with the row at one index replaced. The count picks the tag: the full count gives a
// v2 file and a smaller one a v1 file, which leaves out the rows at the end. It must not exceed
// CONTROL_ROWS, the size of the local table.
static std::string with_row(int row, ControlBinding b, int count = CONTROL_ROWS)
{
    ControlBinding rows[CONTROL_ROWS];
    memcpy(rows, k_default_bindings, sizeof rows);
    rows[row] = b;
    return file_text(rows, count, count == CONTROL_ROWS ? "skv-controls-v2" : "skv-controls-v1");
}

// The text with one line (counted from 1) put in place of its own.
static std::string with_line(std::string text, int line, const std::string &replacement)
{
    size_t at = 0;
    for (int i = 1; i < line; i++) at = text.find('\n', at) + 1;
    return text.replace(at, text.find('\n', at) - at, replacement);
}

// The text with every line end after the tag a space: all rows on one line.
static std::string on_one_line(std::string text)
{
    // The search starts behind the tag's own line end, which must stay for the tag to be on a line
    // alone, and stops before the last character, so that a closing line end stays too.
    for (size_t at = text.find('\n') + 1; at < text.size() - 1; at++)
        if (text[at] == '\n') text[at] = ' ';
    return text;
}

// Gives only the verdict, 1 or 0, and drops the table. The reason is asked for afterwards with
// PortControlsParseFailure, which is given no text and so speaks of the latest parse: no other
// parse may come between the two.
static int parse(const std::string &text)
{
    ControlBinding table[CONTROL_ROWS];
    return PortControlsParse(text.data(), text.size(), table);
}

// A refused file is named with its line and why, so that its user can mend it.
TEST(ControlsFile, Validation)
{
    // Replacing row 0 by itself leaves the table as it is, so this is the plain v2 text of the
    // defaults, the base for the edits below.
    const std::string defaults = with_row(0, k_default_bindings[0]);
    const std::string hotkey = "the Save state row takes one key and no second key or gamepad button";
    struct Case {
        std::string text;
        int valid;
        const char *why;
        int line;
        std::string failure;
    } cases[] = {
        {defaults, 1, "the defaults", 0, ""},
        {with_row(0, k_default_bindings[0], CONTROL_ROWS_V1), 1, "a v1 file of 26 rows", 0, ""},
        {with_row(3, {58, 0, 14}, CONTROL_ROWS_V1), 0, "v1 binding the editor key", 5,
         "key 58 (F1) is the controls editor's in a v1 file"},
        {with_row(9, {82, 0, 11}), 0, "a key used twice", 11, "key 82 (Up) is bound twice, first on line 2"},
        {with_row(9, {21, 29, 11}), 0, "an alternate key equal to another row's key", 11,
         "key 29 (Z) is bound twice, first on line 6"},
        {with_row(20, {62, 5, -1}), 0, "an alternate key on a hotkey row", 22, hotkey},
        {with_row(20, {62, 0, 3}), 0, "a gamepad button on a hotkey row", 22, hotkey},
        {with_row(13, {4, 0, 0}), 1, "both players on South", 0, ""},
        {with_row(5, {27, 226, 0}), 0, "player 1 on South twice", 7,
         "gamepad button 0 is bound twice for player 1, first on line 6"},
        {with_row(5, {27, 226, 26}), 0, "button 26", 7, "gamepad button 26 is not one of 0 to 25"},
        {with_row(5, {27, 226, -2}), 0, "button -2", 7, "gamepad button -2 is not one of 0 to 25"},
        {with_row(5, {512, 226, 1}), 0, "key 512", 7, "key 512 is not a known scancode"},
        {with_row(5, {-1, 226, 1}), 0, "key -1", 7, "key -1 is not a known scancode"},
        {with_row(5, {0, 0, 1}), 1, "an unbound key", 0, ""},
        {with_row(5, {27, 0, -1}), 1, "an unbound button", 0, ""},
        {with_row(5, {300, 0, 1}), 0, "a scancode without a name", 7, "key 300 is not a known scancode"},
        {defaults + "1\n", 0, "a number after the last row", 29, "'1' after the last row"},
        {defaults.substr(0, defaults.rfind(" -1")), 0, "one number short", 28,
         "row 27 (Controls) has two numbers, not three"},
        {on_one_line(defaults.substr(0, defaults.rfind(" -1"))), 0, "one number short, all rows on one line", 2,
         "the file ends inside row 27 (Controls), of three numbers"},
        {with_line(defaults, 4, "80 0 13 -1"), 0, "a row of four numbers", 4,
         "row 3 (Move left) has four numbers, not three"},
        {with_line(defaults, 4, "80 0"), 0, "a row of two numbers", 4, "row 3 (Move left) has two numbers, not three"},
        {with_line(with_line(defaults, 4, "80 0 13 -1"), 10, "21 0"), 0, "one row long and a later one short", 4,
         "row 3 (Move left) has four numbers, not three"},
        {with_line(defaults, 20, "59 0 -1 5 6"), 0, "a row of five numbers", 20,
         "row 19 (Test switch) has five numbers, not three"},
        {with_line(defaults, 4, "80"), 0, "a row of one number", 4, "row 3 (Move left) has one number, not three"},
        {with_line(defaults, 4, "80 0 13 left"), 0, "a word after three numbers", 4,
         "row 3 (Move left) has four items, not three numbers: 'left' is not a number"},
        {with_line(defaults, 4, "80 jump 0 13"), 0, "a word among three numbers", 4,
         "row 3 (Move left) has four items, not three numbers: 'jump' is not a number"},
        {with_line(defaults, 4, "80,0,13"), 0, "three numbers with commas", 4,
         "row 3 (Move left) has one item, not three numbers: '80,0,13' is not a number"},
        {with_line(defaults, 4, "80 0 thirteen-and-a-half-of-it -1 x"), 0, "two words, the first cut short", 4,
         "row 3 (Move left) has five items, not three numbers: 'thirteen-and-a-half-of-i...' is not a number"},
        {with_line(with_line(defaults, 10, "34 0 4 21 0 11"), 11, ""), 1, "two rows on one line", 0, ""},
        {with_line(with_line(defaults, 10, "34 0 4 21 0 11"), 11, "") + "1\n", 0,
         "two rows on one line and a number after the last row", 29, "'1' after the last row"},
        {with_line(defaults, 3, "81 0 12 58"), 0, "a fourth number on a row before a key bound twice", 3,
         "row 2 (Move down) has four numbers, not three"},
        {with_line(with_line(defaults, 3, "81 x 12"), 11, "21 0 11 7"), 0,
         "a word that is no number before a row of four numbers", 3, "'x' is not a number"},
        {"skv-controls-v2\n1 2 3\n\n", 0, "one row", 2, "the file ends after 1 of its 27 rows"},
        {"skv-controls-v3\n" + defaults.substr(16), 0, "an unknown tag", 1, "it does not begin with skv-controls-v2"},
        {"\n \nv2\n" + defaults.substr(16), 0, "a tag after empty lines", 3, "it does not begin with skv-controls-v2"},
        {"", 0, "an empty file", 1, "it does not begin with skv-controls-v2"},
        {with_row(5, {27, 226, 1}) + "  \n\t\n", 1, "white space after the last row", 0, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.text), c.valid) << c.why;
        // No case expects -1, so a call that left the line unset would show, for accepted texts as
        // well.
        int line = -1;
        EXPECT_EQ(PortControlsParseFailure(&line), c.failure) << c.why;
        EXPECT_EQ(line, c.line) << c.why;
    }
    // Each of these wraps in 32 bits to a value the row would accept (82, 0, -1).
    const struct {
        // The first is 2^32 + 82 and the second 2^32 itself, so a reader that kept just the low 32
        // bits would see 82 and 0 and accept the row.
        const char *row, *failure;
    } wide[] = {{"4294967378 0 11\n", "4294967378 is out of range"},
                {"82 4294967296 11\n", "4294967296 is out of range"},
                {"82 0 4294967295\n", "4294967295 is out of range"},
                {"82 0 -4294967297\n", "-4294967297 is out of range"},
                {"82 0 1234567890123\n", "1234567890123 is out of range"},
                {"8x 0 11\n", "'8x' is not a number"},
                {"82 0 11x234567890123456789012345\n", "'11x234567890123456789012...' is not a number"}};
    for (const auto &w : wide) {
        std::string text = defaults;
        text.replace(text.find("82 0 11\n"), 8, w.row);
        EXPECT_EQ(parse(text), 0) << w.row;
        int line = -1;
        EXPECT_EQ(PortControlsParseFailure(&line), std::string(w.failure)) << w.row;
        EXPECT_EQ(line, 2) << w.row;
    }
}

// A v1 file has 26 rows and none for the controls editor, so that row has to come from the
// defaults.
TEST(ControlsFile, V1KeepsDefaultEditorKey)
{
    // Zeroed first, so that a 58 found in the editor's row can only have been put there by the
    // parser.
    ControlBinding table[CONTROL_ROWS] = {};
    std::string text = with_row(4, {29, 0, 0}, CONTROL_ROWS_V1);
    ASSERT_EQ(PortControlsParse(text.data(), text.size(), table), 1);
    EXPECT_EQ(table[ROW_CONTROLS_EDITOR].key, 58);
    // The default second key of this row is 224. A 0 written in the file means unbound and must
    // not be filled in from the defaults as the absent row is.
    EXPECT_EQ(table[4].alternate_key, 0);
}

// Gives each case an empty preference folder of its own, so that neither the user's controls file
// nor one left by another case is read or written.
class ControlsFiles : public testing::Test {
  protected:
    TempDir dir;
    void SetUp() override
    {
        SetPreferenceHome(dir.path);
    }
    // With the platform's separators, as the program names the file in its preference folder.
    std::string cfg() const
    {
        return dir / std::filesystem::path("skv/controls.cfg").make_preferred().string();
    }
    void write(const std::string &text)
    {
        // An output stream makes no folders, so without this the file would silently not be
        // written. The stream is binary to keep line ends, byte marks and NULs as given on Windows
        // too, and it closes at the end of its statement, before a load reads the file.
        fs::create_directories(dir.path / "skv");
        std::ofstream(cfg(), std::ios::binary) << text;
    }
};

TEST_F(ControlsFiles, ValidFileBecomesLiveWithHotkeysAndTitle)
{
    std::string text = with_row(ROW_QUIT, {20 /* Q */, 0, -1});
    // Q belongs to player 2's button C by default; move that out of the way.
    text.replace(text.find("\n20 0 2\n"), 8, "\n0 0 2\n");
    write(text);
    PortControlsLoad();
    EXPECT_EQ(ControlBindings[ROW_QUIT].key, 20);
    int fs_key, viewer, quit;
    // Asks the video side rather than the table: a load has to hand the hotkeys on. The quit key
    // is the changed one, while full screen keeps 61 as the file states it.
    Quon_VideoGetHotkeys(&fs_key, &viewer, &quit);
    EXPECT_EQ(quit, 20);
    EXPECT_EQ(fs_key, 61);
    EXPECT_EQ(std::string(Quon_VideoGetTitle()), "Stakko: The Vantrel   |   F1 Controls");
    EXPECT_EQ(Quon_VideoGetEventHook(), &PortControlsEventHook);
}

TEST_F(ControlsFiles, InvalidFileIsLoggedWithItsLineAndWhyAndDefaultsStay)
{
    write("skv-controls-v2\n1 2 3\n");
    std::string err = CaptureStderrOf([] { PortControlsLoad(); });
    EXPECT_NE(err.find("Ignoring invalid controls file " + cfg() + ": line 2: the file ends after 1 of its 27 rows\n"),
              std::string::npos)
        << err;
    // Compares the whole table, so that the row 1 2 3, read before the file ended, is seen not to
    // have gone live.
    EXPECT_EQ(memcmp(ControlBindings, k_default_bindings, sizeof ControlBindings), 0);
}

// A file saved from Notepad: a UTF-8 mark is skipped; text no 8-bit reader can take is named as such.
TEST_F(ControlsFiles, TextEncodings)
{
    // Key 0 in the first row differs from the default 82, which tells a file that was taken from
    // one that was ignored.
    const std::string text = with_row(0, {0, 0, 11});
    std::string nul = text;
    // Puts the NUL in place of the space before the first -1. The string knows its length, so the
    // text after the NUL is written to the file as well.
    nul[nul.find(" -1\n")] = '\0';
    struct Case {
        const char *name;
        std::string bytes, error;
    } cases[] = {
        {"plain", text, ""},
        {"UTF-8 mark", "\xEF\xBB\xBF" + text, ""},
        {"UTF-16 LE", Utf16Text(text), "UTF-16 text; save the file as UTF-8 or ANSI"},
        {"UTF-16 BE", Utf16Text(text, true), "UTF-16 text; save the file as UTF-8 or ANSI"},
        {"a NUL inside", nul, "a NUL byte; save the file as UTF-8 or ANSI text"},
    };
    for (const Case &c : cases) {
        write(c.bytes);
        std::string log = CaptureLogOf([] { PortControlsLoad(); });
        if (c.error.empty()) {
            EXPECT_EQ(log, "") << c.name;
            EXPECT_EQ(ControlBindings[0].key, 0) << c.name;
            continue;
        }
        EXPECT_EQ(log, "Ignoring controls file " + cfg() + ": " + c.error + "\n") << c.name;
        // The accepted cases before these left key 0 in the first row, so a match here shows that
        // a refused file brings the defaults back and does not keep the bindings loaded last.
        EXPECT_EQ(memcmp(ControlBindings, k_default_bindings, sizeof ControlBindings), 0) << c.name;
    }
}

TEST_F(ControlsFiles, SaveWritesVersion2AndTakesTableLive)
{
    PortControlsLoad();
    ControlBinding table[CONTROL_ROWS];
    memcpy(table, k_default_bindings, sizeof table);
    // With no key for the editor the window title has to name another way to it, the right click
    // expected below.
    table[ROW_CONTROLS_EDITOR].key = 0;
    table[ROW_FULL_SCREEN].key = 68; // F11
    ASSERT_TRUE(PortControlsSave(table));
    std::ifstream in(cfg(), std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), {});
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins so.
    EXPECT_EQ(saved.rfind("skv-controls-v2\n82 0 11\n81 0 12\n", 0), 0u);
    // The last 16 characters are the last two rows with the line end before them. The editor's row
    // is the last one, and its cleared key is written as 0.
    EXPECT_EQ(saved.substr(saved.size() - 16), "\n41 0 -1\n0 0 -1\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "skv"), fs::directory_iterator()), 1)
        << "no temporary file";
    EXPECT_EQ(std::string(Quon_VideoGetTitle()), "Stakko: The Vantrel   |   Right-click Controls");
    int fs_key, viewer, quit;
    Quon_VideoGetHotkeys(&fs_key, &viewer, &quit);
    EXPECT_EQ(fs_key, 68);
    ControlBinding reread[CONTROL_ROWS];
    EXPECT_EQ(PortControlsParse(saved.data(), saved.size(), reread), 1);
    // Saving makes a table live, so this puts the defaults back for tests that run later in the
    // same process.
    PortControlsSave(k_default_bindings);
}

// Reads the bytes unchanged. A file that cannot be opened reads as an empty text, which then fails
// the comparison that follows.
static std::string text_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Bindings that cannot take the file's place are kept beside it under a name of their own,
// which a later run's first write in the folder leaves alone, and the user is told where; only
// where no such name is free do they stay in the temporary file, which that write removes.
TEST_F(ControlsFiles, ASaveThatCannotReplaceTheFileKeepsTheBindingsAndSaysWhere)
{
    struct Case {
        const char *name;
        int taken; // of controls.cfg.new, controls.cfg.new.1 ...
        bool in_its_temporary;
    } cases[] = {{"a name free", 0, false}, {"every name taken", QUON_KEPT_NAMES, true}};
    for (const Case &c : cases) {
        fs::remove_all(dir.path / "skv");
        // Makes a folder at the file's own name, which no file can replace, so the save is bound
        // to fail. The folder above it is emptied first, to clear away what the previous case
        // left.
        fs::create_directories(cfg());
        for (int n = 0; n < c.taken; n++) std::ofstream(Quon_KeptName(cfg() + ".new", n)) << "user's";
        // Answers with text alone, because it may run in a child process whose variables the test
        // cannot see. A save that claims success or changes the live table adds a word to that
        // text, and the comparisons below then fail.
        auto save = [] {
            PortControlsLoad();
            ControlBinding moved[CONTROL_ROWS];
            memcpy(moved, k_default_bindings, sizeof moved);
            moved[ROW_FULL_SCREEN].key = 68;
            bool saved = true;
            std::string err = CaptureStderrOf([&] { saved = PortControlsSave(moved); });
            if (saved) err += "(saved)";
            if (ControlBindings[ROW_FULL_SCREEN].key != k_default_bindings[ROW_FULL_SCREEN].key) err += "(taken live)";
            return err;
        };
#ifdef _WIN32
        std::string err = save();
#else
        // Saved in a run of its own, so that this one's first write in the folder is a next run's.
        std::string err = InChild(save);
#endif
        const std::string said =
            "[controls] cannot write " + cfg() + ": " + reason_is_a_folder() + "; the new bindings are in ";
        ASSERT_EQ(err.rfind(said, 0), 0u) << c.name << ": " << err;
        const std::string tail = c.in_its_temporary ? ", which the next run removes\n" : "\n";
        // Has to come before the two cuts below, whose lengths are differences of unsigned sizes
        // and would wrap for a shorter message. Being strictly longer also means that a path
        // stands between the two fixed parts.
        ASSERT_GT(err.size(), said.size() + tail.size()) << c.name << ": " << err;
        ASSERT_EQ(err.substr(err.size() - tail.size()), tail) << c.name << ": " << err;
        std::string where = err.substr(said.size(), err.size() - said.size() - tail.size());
        // With a free name the path is exactly the file's name with .new added. A temporary name
        // ends in a part not known here, so just its beginning is compared.
        if (c.in_its_temporary)
            EXPECT_EQ(fs::path(where).filename().string().rfind(TemporaryPrefix("controls.cfg"), 0), 0u) << where;
        else
            EXPECT_EQ(where, cfg() + ".new");
        EXPECT_EQ(fs::path(where).parent_path(), fs::path(cfg()).parent_path()) << c.name;
        std::string kept = text_of(where);
        ControlBinding reread[CONTROL_ROWS];
        ASSERT_EQ(PortControlsParse(kept.data(), kept.size(), reread), 1) << c.name << ": " << kept;
        EXPECT_EQ(reread[ROW_FULL_SCREEN].key, 68) << c.name;
#ifndef _WIN32
        const std::string eeprom = (dir.path / "skv/eeprom.bin").string();
        // Writing another file in the same folder plays the next run's first write. It must clear
        // away the temporary file but leave the bindings kept under a .new name.
        ASSERT_EQ(Quon_UserFileReplace(eeprom.c_str(), "image", 5, nullptr), nullptr);
        EXPECT_EQ(fs::exists(where), !c.in_its_temporary) << c.name << ": the next run's first write";
#endif
    }
}

TEST_F(ControlsFiles, ALinkedFileIsUpdatedAndALinkAtATemporaryNameIsNot)
{
#ifdef _WIN32
    GTEST_SKIP() << k_no_symbolic_links;
#endif
    // The file starts as v1, so the v2 tag found later in real.cfg proves that the save wrote
    // through the link and did not merely leave the old file alone.
    write(with_row(0, k_default_bindings[0], CONTROL_ROWS_V1));
    fs::rename(cfg(), dir / "real.cfg");
    fs::create_symlink(dir / "real.cfg", cfg());
    // Links planted at temporary names of both the link and the file it names.
    std::ofstream(dir / "victim") << "keep me";
    const std::string planted[2] = {(dir.path / "skv" / TemporaryPrefix("controls.cfg")).string() + "00000000",
                                    dir / (TemporaryPrefix("real.cfg") + "00000000")};
    // Both planted links lead to the victim file. A save that opened such a name for writing would
    // overwrite that file, and one that cleared it away would remove the link; both are checked
    // below.
    for (const std::string &name : planted) fs::create_symlink(dir / "victim", name);
    PortControlsLoad();
    ASSERT_TRUE(PortControlsSave(k_default_bindings));
    EXPECT_TRUE(fs::is_symlink(cfg()));
    EXPECT_EQ(text_of(dir / "real.cfg").rfind("skv-controls-v2\n", 0), 0u);
    EXPECT_EQ(text_of(dir / "victim"), "keep me");
    for (const std::string &name : planted) EXPECT_TRUE(fs::is_symlink(name)) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "skv"), fs::directory_iterator()), 2)
        << "the link and the planted link, no temporary file";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 4)
        << "skv, the file, the victim and the planted link, no temporary file";
}

TEST(Bindings, PrimaryOrAlternateKey)
{
    // The lookup reads the live table, which an earlier test may have changed.
    memcpy(ControlBindings, k_default_bindings, sizeof ControlBindings);
    bool keys[512] = {};
    // Without a key state nothing counts as pressed, and the null pointer must not be read.
    EXPECT_FALSE(PortBindingPressed(4, nullptr));
    EXPECT_FALSE(PortBindingPressed(4, keys));
    keys[224] = true; // left Ctrl: player 1's alternate A
    EXPECT_TRUE(PortBindingPressed(4, keys));
    // Row 0 has key 82 and second key 0. Taken as an ordinary index, that 0 would find this entry
    // set and report the row as pressed.
    keys[0] = true; // an unbound alternate never counts
    EXPECT_FALSE(PortBindingPressed(0, keys));
}

TEST(ControlsFile, RandomTextIsReadSafely)
{
    // A fixed seed makes the same 3000 texts on every run, so a failure can be repeated.
    uint32_t state = 99;
    // A linear congruential generator modulo 2^32. Its low bits repeat after short periods, so the
    // upper 16 are used, giving 0 to 65535.
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
    const std::string base = with_row(0, k_default_bindings[0]);
    for (int round = 0; round < 3000; round++) {
        std::string text = base;
        int edits = 1 + static_cast<int>(next() % 6);
        for (int e = 0; e < edits; e++) {
            size_t at = next() % text.size();
            // Overwrites one character with any byte, removes one to four, or inserts one of the
            // 13 characters that a valid file's rows are made of, which keeps some of the texts
            // acceptable.
            switch (next() % 3) {
            case 0: text[at] = static_cast<char>(next()); break;
            case 1: text.erase(at, 1 + next() % 4); break;
            default: text.insert(at, 1, "0123456789- \n"[next() % 13]); break;
            }
            // The next edit takes a remainder by the text's size, which must not be 0.
            if (text.empty()) text = " ";
        }
        ControlBinding table[CONTROL_ROWS];
        int r = PortControlsParse(text.data(), text.size(), table);
        ASSERT_TRUE(r == 0 || r == 1);
        if (!r) continue;
        // An accepted table written back out is accepted again, unchanged.
        std::string again = file_text(table, CONTROL_ROWS, "skv-controls-v2");
        ControlBinding reread[CONTROL_ROWS];
        ASSERT_EQ(PortControlsParse(again.data(), again.size(), reread), 1) << text;
        // Neither table is initialised, so equal bytes also need an accepted parse to have filled
        // in the whole table.
        ASSERT_EQ(memcmp(table, reread, sizeof table), 0);
    }
}
