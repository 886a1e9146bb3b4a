/*
 * Writes ROM sets into temporary folders, loads them and checks the result code, the text on
 * standard error and the lines of PortRomSetReport. A test describes a set in RomSetOptions or as
 * a member list, a fixture call writes it as a folder, zip or 7z, and load() hands its path to
 * PortRomSetLoad. Installed bytes are then compared in board memory and through KanjiFontBase.
 * That memory and the report outlive a single load, so a report is read straight after its load
 * and the memory is cleared before a comparison that matters. The last tests call the member
 * readers and PortRomSetFind directly.
 */
#include "port/board_memory.h"
#include "port/kanji.h"
#include "port/rom_set.h"
#include "sdklib/kanji_glyph.h"
#include "tests/fixtures/romset.h"
#include "tests/port/rom_test_util.h"
#include "tests/support/reasons.h"
#include "tests/support/special_file.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#ifndef _WIN32
#include <sys/inotify.h>
#endif
#include <sys/stat.h>

namespace fs = std::filesystem;

// These lines are compared whole, line end included, so a change of wording in the loader has to
// be made here too.
static const char k_music_line_program[] = "[music] qox_02.2e is missing from the ROM set; no music\n";
static const char k_music_line_samples[] = "[music] qox-01m.3a is missing from the ROM set; no music\n";
static const char k_music_line_dsp[] =
    "[music] dl-1425.bin is missing (it is in the set or in the separate musicdsp.zip next to it); no music\n";

// Standard error is captured for the length of the load and handed back through err when the
// caller wants it. The report of members at fault is not part of it; that comes from
// PortRomSetReport afterwards. The -9 stands only until the load's own result replaces it.
static int load(const std::string &set, std::string *err = nullptr)
{
    int r = -9;
    std::string e = CaptureStderrOf([&] { r = PortRomSetLoad(set.c_str()); });
    if (err) *err = e;
    return r;
}

// RomSetMemberBytes must give the same bytes for the same name and size each time, because the
// expected content is generated again here instead of being read back from the set that was
// written.
static bool fixed_rom_installed()
{
    auto expect = RomSetMemberBytes("qox-05m.3h", ROM_BANK_SIZE);
    return memcmp(PortBoardToHost(BOARD_FIXED_ROM), expect.data(), expect.size()) == 0;
}

// The set loads with no message, its fixed ROM in place and the BIOS font where the
// text printer reads it.
static void expect_loads_whole(const std::string &set, const std::string &label)
{
    // Without this, bytes left by an earlier successful load would let the comparison below pass
    // even if this load installed nothing.
    memset(BoardMemoryMap, 0, ROM_BANK_SIZE);
    std::string err;
    EXPECT_EQ(load(set, &err), ROM_LOAD_OK) << label;
    EXPECT_EQ(err, "") << label;
    EXPECT_TRUE(fixed_rom_installed()) << label;
    // The BIOS is 0x80000 = 524288 bytes, and the font is a slice of it: KANJI_FONT_SIZE bytes
    // from KANJI_BIOS_FONT_OFFSET, which is what KanjiFontBase must point at after the load.
    auto bios = RomSetMemberBytes("m534002c-59.ic353", 0x80000);
    EXPECT_EQ(memcmp(KanjiFontBase, bios.data() + KANJI_BIOS_FONT_OFFSET, KANJI_FONT_SIZE), 0) << label;
}

// The kind is 1 for a zip, 2 for a 7z and 0 for anything else. It is taken from the ending alone,
// with its dot and in any case: ".zip" counts but "zip" does not, and "set.7z/" does not because
// the separator is then the last character.
TEST(ArchivePath, Kinds)
{
    struct Case {
        const char *path;
        int kind;
    } cases[] = {{"set.zip", 1}, {"SET.ZIP", 1}, {"a.Zip", 1}, {"set.7z", 2}, {"SET.7Z", 2},
                 {"set.7z/", 0}, {"zip", 0},     {".zip", 1},  {"7z", 0},     {"folder", 0}};
    for (const Case &c : cases) EXPECT_EQ(PortIsArchivePath(c.path), c.kind) << c.path;
}

TEST(RomSetLoad, EachFormatLoads)
{
    for (RomSetFormat f : {ROMSET_FOLDER, ROMSET_ZIP, ROMSET_7Z}) {
        TempDir dir;
        // The format is used as the index, so the names must stand in the order of the
        // enumerators: folder, zip, 7z.
        const char *names[] = {"set", "set.zip", "set.7z"};
        std::string set = dir / names[f];
        RomSetOptions o;
        o.format = f;
        ASSERT_EQ(RomSetWrite(set, o), 0);
        expect_loads_whole(set, set);
    }
}

// Paths are UTF-8 on every system, in the tool that writes a set as in the game that reads it.
TEST(RomSetLoad, SetsUnderNamesOfAnyCharactersLoad)
{
    const char *names[] = {"Pâques ✓", "Pâques ✓.zip", "Pâques ✓.7z"};
    for (RomSetFormat f : {ROMSET_FOLDER, ROMSET_ZIP, ROMSET_7Z}) {
        TempDir dir;
        // Nothing here creates the folder above the set, so RomSetWrite has to make it, and its
        // name puts characters outside ASCII into the folder part of the path as well as into the
        // set's own name.
        std::string set = dir.path.string() + "/Ünïcode ✓/" + names[f];
        RomSetOptions o;
        o.format = f;
        o.bios_sibling = true;
        ASSERT_EQ(RomSetWrite(set, o), 0) << set;
        expect_loads_whole(set, set);
    }
}

// Members are found by their last name component without regard to case: the set asks for
// qox-05m.3h while the archive holds it in capitals two folders down, under SUB/deeper. The
// archive's own ending is in capitals as well, so the choice of reader is tested along with the
// lookup.
TEST(RomSetLoad, CapitalisedNamesInSubFolderOfArchive)
{
    for (RomSetFormat f : {ROMSET_ZIP, ROMSET_7Z}) {
        TempDir dir;
        RomSetOptions o;
        o.format = f;
        o.upper_case = true;
        o.inner_folder = "SUB/deeper";
        std::string set = dir / (f == ROMSET_ZIP ? "upper.ZIP" : "upper.7Z");
        ASSERT_EQ(RomSetWrite(set, o), 0);
        EXPECT_EQ(load(set), ROM_LOAD_OK) << set;
    }
}

TEST(RomSetLoad, CapitalisedNamesInFolder)
{
    TempDir dir;
    RomSetOptions o;
    o.upper_case = true;
    ASSERT_EQ(RomSetWrite(dir / "set", o), 0);
    EXPECT_EQ(load(dir / "set"), ROM_LOAD_OK);
}

// What a load says: its music lines, then the lines naming the members at fault.
static std::string said_by(const std::string &err)
{
    return err + PortRomSetReport();
}

// The sizes sit on or one byte off each limit. The two 4 MiB game ROMs, the samples and the BIOS
// must match exactly: 0x3fffff is 4194303, one short of 4194304. The music program and the DSP
// file have a minimum instead, so 0x20000 = 131072 bytes pass and 0x1ffff = 131071 do not. A fault
// in a music member still gives ROM_LOAD_OK, with a music line and a report line; one in the game
// ROMs or the BIOS fails the load.
TEST(RomSetLoad, SizeRules)
{
    struct Case {
        const char *name;
        uint64_t size;
        int result;
        // Standard error first, then the report, as said_by joins them.
        std::string said;
    } cases[] = {
        {"qox-05m.3h", 0x3fffff, ROM_LOAD_NO_GAME, "  qox-05m.3h: 4194303 bytes, needs 4194304\n"},
        {"qox-06m.4h", 0x400001, ROM_LOAD_NO_GAME, "  qox-06m.4h: 4194305 bytes, needs 4194304\n"},
        {"qoxj_04.2h", 0, ROM_LOAD_OK, ""},
        {"m534002c-59.ic353", 0x80001, ROM_LOAD_NO_BIOS, "  m534002c-59.ic353: 524289 bytes, needs 524288\n"},
        {"m534002c-59.ic353", 0x7ffff, ROM_LOAD_NO_BIOS, "  m534002c-59.ic353: 524287 bytes, needs 524288\n"},
        {"qox_02.2e", 0x20000, ROM_LOAD_OK, ""},
        {"qox_02.2e", 0x1ffff, ROM_LOAD_OK,
         std::string(k_music_line_program) + "  qox_02.2e: 131071 bytes, needs at least 131072\n"},
        {"qox-01m.3a", 0x3fffff, ROM_LOAD_OK,
         std::string(k_music_line_samples) + "  qox-01m.3a: 4194303 bytes, needs 4194304\n"},
        {"dl-1425.bin", 8191, ROM_LOAD_OK,
         std::string(k_music_line_dsp) + "  dl-1425.bin: 8191 bytes, needs at least 8192\n"},
        {"dl-1425.bin", 8192, ROM_LOAD_OK, ""},
    };
    for (const Case &c : cases) {
        TempDir dir;
        RomSetOptions o;
        o.sizes.push_back({c.name, c.size});
        // Here the set is a folder and one member has its size changed; the others keep their
        // right sizes, so the result can come from the named member alone.
        ASSERT_EQ(RomSetWrite(dir / "set", o), 0);
        std::string err;
        EXPECT_EQ(load(dir / "set", &err), c.result) << c.name << " " << c.size;
        EXPECT_EQ(said_by(err), c.said) << c.name << " " << c.size;
    }
}

// A missing game member gets a line in the report. A missing BIOS or music member gets none there:
// the BIOS is told by the result code, and a music member by its line on standard error.
TEST(RomSetLoad, MissingMembers)
{
    struct Case {
        const char *omit;
        int result;
        std::string said;
    } cases[] = {
        {"qox-05m.3h", ROM_LOAD_NO_GAME, "  qox-05m.3h: missing\n"},
        {"qoxj_04.2h", ROM_LOAD_NO_GAME, "  qoxj_04.2h: missing\n"},
        {"m534002c-59.ic353", ROM_LOAD_NO_BIOS, ""},
        {"dl-1425.bin", ROM_LOAD_OK, k_music_line_dsp},
        {"qox_02.2e", ROM_LOAD_OK, k_music_line_program},
    };
    for (const Case &c : cases) {
        TempDir dir;
        RomSetOptions o;
        o.omit.push_back(c.omit);
        // Only the omit list of o is carried over; the set is written as a zip, so this covers
        // members absent from an archive, while the block after the loop covers a folder.
        ASSERT_EQ(RomSetWrite(dir / "set.zip", RomSetOptions{ROMSET_ZIP, o.omit, {}, false, "", false}), 0);
        std::string err;
        EXPECT_EQ(load(dir / "set.zip", &err), c.result) << c.omit;
        EXPECT_EQ(said_by(err), c.said) << c.omit;
    }
    TempDir dir;
    RomSetOptions all_music;
    // With all three music members gone the game still loads, and the three lines come in a fixed
    // order: program, samples, DSP.
    all_music.omit = {"qox_02.2e", "qox-01m.3a", "dl-1425.bin"};
    ASSERT_EQ(RomSetWrite(dir / "set", all_music), 0);
    std::string err;
    EXPECT_EQ(load(dir / "set", &err), ROM_LOAD_OK);
    EXPECT_EQ(err, std::string(k_music_line_program) + k_music_line_samples + k_music_line_dsp);
}

// Something there that cannot be read as the member says what it is; so does a set that
// cannot be read at all.
TEST(RomSetLoad, UnreadableMembersAreNamed)
{
    struct Case {
        const char *label;
        // Puts something unreadable at the path it is given. The set is written without qox-05m.3h
        // first, so that path is still free.
        std::function<void(const fs::path &)> spoil;
        std::string said;
    } cases[] = {
#ifndef _WIN32 // no FIFOs there, and no links to make to a device
        {"fifo", [](const fs::path &p) { mkfifo(p.c_str(), 0600); }, "  qox-05m.3h: not a regular file\n"},
        {"device", [](const fs::path &p) { fs::create_symlink("/dev/zero", p); }, "  qox-05m.3h: not a regular file\n"},
#endif
        {"folder", [](const fs::path &p) { fs::create_directory(p); }, "  qox-05m.3h: not a regular file\n"},
        {"over 64 MiB",
         [](const fs::path &p) {
             std::ofstream(p).close();
             // Growing an empty file sets its length without writing any data. ROM_MEMBER_LIMIT is
             // 64 MiB = 67108864 bytes, so this is the smallest size that is refused.
             fs::resize_file(p, ROM_MEMBER_LIMIT + 1);
         },
         "  qox-05m.3h: 67108865 bytes, more than 64 MiB\n"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        RomSetOptions o;
        o.omit = {"qox-05m.3h"};
        ASSERT_EQ(RomSetWrite(dir / "set", o), 0);
        c.spoil(dir.path / "set/qox-05m.3h");
        EXPECT_EQ(load(dir / "set"), ROM_LOAD_NO_GAME) << c.label;
        EXPECT_EQ(PortRomSetReport(), c.said) << c.label;
    }
    TempDir dir;
    ASSERT_TRUE(MakeSpecialFile(dir / "fifo.zip"));
    // Here the set itself cannot be read, so the report names the set's path in place of a member.
    // Only "fifo.zip" begins with f; of the two absent paths, the one with an archive's ending is
    // reported as a missing file and the other as a missing folder.
    for (const char *set : {"absent", "absent.7z", "fifo.zip"}) {
        EXPECT_EQ(load(dir / set), ROM_LOAD_NO_GAME) << set;
        std::string why = set[0] == 'f'            ? "not a regular file"
                          : PortIsArchivePath(set) ? reason_no_such_file()
                                                   : reason_no_such_folder();
        EXPECT_EQ(PortRomSetReport(), "  " + (dir / set) + ": " + why + "\n") << set;
    }
}

// Writes a set of one member whose bytes all have the value fill. Tests that read the font back
// can then tell by a single byte that it came from this sibling. A failed assertion here leaves
// this helper but not the test that called it.
static void write_sibling(const std::string &path, RomSetFormat format, const char *name, uint64_t size, uint8_t fill)
{
    RomSetMember m{name, std::vector<uint8_t>(size, fill)};
    ASSERT_EQ(RomSetWriteMembers(path, format, {m}), 0);
}

// The set has no BIOS, so it has to come from a set beside it named coh3002c: a zip, a 7z or a
// folder, and the name may be in capitals.
TEST(RomSetLoad, BiosFromSiblingSets)
{
    struct Case {
        const char *sibling;
        RomSetFormat format;
    } cases[] = {{"coh3002c.zip", ROMSET_ZIP},
                 {"coh3002c.7z", ROMSET_7Z},
                 {"coh3002c", ROMSET_FOLDER},
                 {"COH3002C.ZIP", ROMSET_ZIP}};
    for (const Case &c : cases) {
        TempDir dir;
        RomSetOptions o;
        o.omit.push_back("m534002c-59.ic353");
        ASSERT_EQ(RomSetWrite(dir / "set", o), 0);
        write_sibling(dir / c.sibling, c.format, "m534002c-59.ic353", 0x80000, 0xB1);
        EXPECT_EQ(load(dir / "set"), ROM_LOAD_OK) << c.sibling;
        // Any offset inside the font would do, since the whole sibling BIOS holds 0xB1.
        EXPECT_EQ(KanjiFontBase[0x1234], 0xB1) << c.sibling;
    }
}

// Each sibling set that was tried and failed is named with what it held.
TEST(RomSetLoad, SiblingSetsThatFailAreNamed)
{
    TempDir dir;
    RomSetOptions o;
    // At 1000 bytes the set's own BIOS is too short, which sends the search on to the siblings.
    // The zip has no such member and the folder's copy is 0x80001 = 524289 bytes, one too many.
    // The report keeps the order of the search: the set, the zip, the folder.
    o.sizes.push_back({"m534002c-59.ic353", 1000});
    ASSERT_EQ(RomSetWrite(dir / "set", o), 0);
    write_sibling(dir / "coh3002c.zip", ROMSET_ZIP, "other.bin", 16, 0);
    write_sibling(dir / "coh3002c", ROMSET_FOLDER, "m534002c-59.ic353", 0x80001, 0);
    EXPECT_EQ(load(dir / "set"), ROM_LOAD_NO_BIOS);
    EXPECT_EQ(PortRomSetReport(), std::string("  m534002c-59.ic353: 1000 bytes, needs 524288\n"
                                              "  m534002c-59.ic353 in coh3002c.zip: missing\n"
                                              "  m534002c-59.ic353 in coh3002c: 524289 bytes, needs 524288\n"));
}

// One byte short, 0x7ffff = 524287, is enough to make the loader look beside the set, and the
// whole BIOS found there wins. The 0xB2 read from the font shows which copy was taken.
TEST(RomSetLoad, ShortBiosInSetGivesWayToSibling)
{
    TempDir dir;
    RomSetOptions o;
    o.sizes.push_back({"m534002c-59.ic353", 0x7ffff});
    ASSERT_EQ(RomSetWrite(dir / "set.zip", RomSetOptions{ROMSET_ZIP, {}, o.sizes, false, "", false}), 0);
    write_sibling(dir / "coh3002c", ROMSET_FOLDER, "m534002c-59.ic353", 0x80000, 0xB2);
    EXPECT_EQ(load(dir / "set.zip"), ROM_LOAD_OK);
    EXPECT_EQ(KanjiFontBase[0], 0xB2);
}

// One byte too long is treated otherwise than one too short: the load fails at once, although a
// good BIOS lies beside the set. The report has a single line because no sibling was looked at.
TEST(RomSetLoad, LongBiosInSetIsRefusedWithoutTryingSiblings)
{
    TempDir dir;
    RomSetOptions o;
    o.sizes.push_back({"m534002c-59.ic353", 0x80001});
    ASSERT_EQ(RomSetWrite(dir / "set", o), 0);
    write_sibling(dir / "coh3002c", ROMSET_FOLDER, "m534002c-59.ic353", 0x80000, 0xB3);
    EXPECT_EQ(load(dir / "set"), ROM_LOAD_NO_BIOS);
    EXPECT_EQ(PortRomSetReport(), std::string("  m534002c-59.ic353: 524289 bytes, needs 524288\n"));
}

// The set is given as plain "set", a path with no folder part, so its siblings have to be looked
// for in the current folder. The DSP file comes from a folder and the BIOS from a 7z, so both
// searches are covered in one load.
TEST(RomSetLoad, DspFromSiblingAndSetWithoutSeparator)
{
    TempDir dir;
    RomSetOptions o;
    o.omit = {"dl-1425.bin", "m534002c-59.ic353"};
    ASSERT_EQ(RomSetWrite(dir / "set", o), 0);
    write_sibling(dir / "musicdsp", ROMSET_FOLDER, "dl-1425.bin", 8192, 0xD5);
    write_sibling(dir / "coh3002c.7z", ROMSET_7Z, "m534002c-59.ic353", 0x80000, 0xB4);
    fs::path old = fs::current_path();
    fs::current_path(dir.path);
    std::string err;
    int r = load("set", &err);
    // The current folder belongs to the whole process, so it is put back before the checks and
    // before the temporary folder goes out of scope.
    fs::current_path(old);
    EXPECT_EQ(r, ROM_LOAD_OK);
    // An empty text is the proof that the DSP file was found: without it the load would still
    // succeed, but with the DSP music line.
    EXPECT_EQ(err, "");
    EXPECT_EQ(KanjiFontBase[7], 0xB4);
}

// The sibling lies beside "set", not inside it. If the separators of "set//" were kept, the part
// before the last one would still name the set, and the search would look within it and miss the
// BIOS.
TEST(RomSetLoad, TrailingSeparatorsAreDroppedWhenLookingBeside)
{
    TempDir dir;
    RomSetOptions o;
    o.omit = {"m534002c-59.ic353"};
    ASSERT_EQ(RomSetWrite(dir / "set", o), 0);
    write_sibling(dir / "coh3002c", ROMSET_FOLDER, "m534002c-59.ic353", 0x80000, 0xB5);
    EXPECT_EQ(load(dir / "set//"), ROM_LOAD_OK);
}

// Binary mode keeps Windows from turning line feeds into pairs, which would spoil archive bytes
// and the remembered path's line ends; read_bytes opens its file the same way for the same reason.
static void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

static std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Each game member the damage kept from being read is named, with libarchive's reason where
// it gives one (it gives none for a 7z cut short before its header).
static void expect_damage_named(const std::string &set, bool with_reason)
{
    std::istringstream lines(PortRomSetReport());
    int named = 0;
    for (std::string line; std::getline(lines, line); named++) {
        // A report line reads "  member: reason", and a reason may hold further colons, so the
        // first ": " is the one that ends the member's name.
        size_t colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos) << line;
        EXPECT_TRUE(line.starts_with("  qox")) << set << ": " << line;
        std::string why = line.substr(colon + 2);
        if (with_reason) {
            // Longer than the prefix with its colon and space means that some text of libarchive's
            // own follows it.
            EXPECT_GT(why.size(), std::string("in a damaged archive: ").size()) << set << ": " << line;
        }
        EXPECT_TRUE(why.starts_with("in a damaged archive")) << set << ": " << line;
    }
    // An empty report would pass through the loop without a single check, so at least one line is
    // required.
    EXPECT_GT(named, 0) << set;
}

TEST(RomSetLoad, DamagedArchivesMeanMissingMembers)
{
    for (RomSetFormat f : {ROMSET_ZIP, ROMSET_7Z}) {
        TempDir dir;
        std::string good = dir / (f == ROMSET_ZIP ? "good.zip" : "good.7z");
        ASSERT_EQ(RomSetWrite(good, RomSetOptions{f, {}, {}, false, "", false}), 0);
        std::vector<uint8_t> bytes = read_bytes(good);
        std::string ext = f == ROMSET_ZIP ? ".zip" : ".7z";
        // The cuts leave nothing at all, ten bytes, which is too few for a header of either
        // format, and the first third, which lacks the index that both formats keep at the end.
        for (size_t cut : {size_t{0}, size_t{10}, bytes.size() / 3}) {
            std::string bad = dir / ("cut" + std::to_string(cut) + ext);
            write_bytes(bad, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
            EXPECT_NE(load(bad), ROM_LOAD_OK) << bad;
            expect_damage_named(bad, f == ROMSET_ZIP);
        }
        // Losing only the archive's tail may leave every member readable; what loads must be intact.
        std::string tail = dir / ("tail" + ext);
        write_bytes(tail, std::vector<uint8_t>(bytes.begin(), bytes.end() - 30));
        // A load that succeeds must have installed the ROM itself; bytes from an earlier load must
        // not stand in for it.
        memset(BoardMemoryMap, 0, ROM_BANK_SIZE);
        if (load(tail) == ROM_LOAD_OK) {
            EXPECT_TRUE(fixed_rom_installed()) << tail;
        }
        std::vector<uint8_t> flipped = bytes;
        // The first 64 bytes are left alone, so the file still starts as an archive of its format,
        // and from there one byte in 997 is changed. XOR with a value other than zero changes the
        // byte whatever it was, so the damage is spread through the whole archive.
        for (size_t i = 64; i < flipped.size(); i += 997) flipped[i] ^= 0x5A;
        write_bytes(dir / ("flipped" + ext), flipped);
        EXPECT_NE(load(dir / ("flipped" + ext)), ROM_LOAD_OK);
        expect_damage_named(dir / ("flipped" + ext), true);
        EXPECT_EQ(load(dir / ("absent" + ext)), ROM_LOAD_NO_GAME);
    }
}

// Lowest byte first, the order of a zip's header fields: 0x400001 is stored as 01 00 40 00. The
// four bytes from at must lie inside the vector, as nothing here checks it.
static void put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A zip whose first member says it holds a byte more than it does, in its local header and
// in the central directory: libarchive's reason for it ends in a line end of its own, which
// must not leave an empty line in the report.
TEST(RomSetLoad, AMemberShorterThanItsSizeSaysIsOneLineOfTheReport)
{
    TempDir dir;
    std::string good = dir / "good.zip", bad = dir / "bad.zip";
    ASSERT_EQ(RomSetWrite(good, RomSetOptions{ROMSET_ZIP, {}, {}, false, "", false}), 0);
    std::vector<uint8_t> bytes = read_bytes(good);
    const uint8_t local[4] = {'P', 'K', 3, 4}, central[4] = {'P', 'K', 1, 2};
    ASSERT_EQ(memcmp(bytes.data(), local, 4), 0) << "the first member's header starts the file";
    // Offset 22 of a local header is the uncompressed size. The data still unpacks to
    // ROM_BANK_SIZE = 4194304 bytes while the header now says 4194305.
    put32(bytes, 22, ROM_BANK_SIZE + 1);
    int patched = 0;
    // A central directory header has 46 fixed bytes, and the bound keeps reads up to offset 45
    // inside the file. Offsets 42 to 45 hold where the member's local header starts; they are all
    // zero just for the member at the start of the file, which is the one patched above. Its
    // uncompressed size is at offset 24.
    for (size_t at = 0; at + 46 <= bytes.size(); at++) {
        if (memcmp(&bytes[at], central, 4) != 0 || bytes[at + 42] | bytes[at + 43] | bytes[at + 44] | bytes[at + 45])
            continue;
        put32(bytes, at + 24, ROM_BANK_SIZE + 1);
        patched++;
    }
    // The scan goes over compressed data too, so a chance match would be patched as well; the
    // count shows that exactly one header was changed.
    ASSERT_EQ(patched, 1);
    write_bytes(bad, bytes);
    EXPECT_EQ(load(bad), ROM_LOAD_NO_GAME);
    EXPECT_EQ(PortRomSetReport(), std::string("  qox-05m.3h: in a damaged archive: ZIP uncompressed data is wrong size "
                                              "(read 4194304, expected 4194305)\n"));
}

// Members the set does not need, before, between and after the ones it does, are passed over
// in either format; a 7z's solid block is read through them.
TEST(RomSetLoad, MembersTheSetDoesNotNeedArePassedOver)
{
    for (RomSetFormat f : {ROMSET_ZIP, ROMSET_7Z}) {
        std::vector<RomSetMember> members = RomSetMembers(RomSetOptions{});
        // This member carries the bytes of qox-06m.4h under another name, so a set that loads
        // whole shows that members are chosen by name and not by content.
        members.insert(members.begin(), RomSetMember{"other-set.bin", RomSetMemberBytes("qox-06m.4h", ROM_BANK_SIZE)});
        // The insertion above has moved the set's members up by one, so position 3 lies between
        // the second and the third of them.
        members.insert(members.begin() + 3, RomSetMember{"extra/junk.bin", std::vector<uint8_t>(1 << 20, 0x6A)});
        members.push_back(RomSetMember{"zz-last.dat", std::vector<uint8_t>(10, 'z')});
        TempDir dir;
        std::string set = dir / (f == ROMSET_ZIP ? "extra.zip" : "extra.7z");
        ASSERT_EQ(RomSetWriteMembers(set, f, members), 0);
        expect_loads_whole(set, set);
        auto bios = RomSetMemberBytes("m534002c-59.ic353", 0x80000);
        uint64_t size = 0;
        // Reads one member out of the same archive without loading a set. The buffer belongs to
        // the caller, who releases it with free.
        uint8_t *only = PortArchiveRead(set.c_str(), "m534002c-59.ic353", &size);
        ASSERT_NE(only, nullptr) << set;
        EXPECT_EQ(size, 0x80000u);
        EXPECT_EQ(memcmp(only, bios.data(), size), 0) << set;
        free(only);
    }
}

// A 7z member the set does not need, in a block of its own ahead of the set's, is passed over
// without being decoded, whatever it declares: here members no decoder knows, of 2 GiB and
// more. One after the set's members is never reached.
TEST(RomSetLoad, SevenZipMembersTheSetDoesNotNeedAreNeverDecoded)
{
    // The sizes lie on both sides of 2 GiB = 2147483648 and past what 32 bits hold: 2047 MiB, 2
    // GiB exactly, and 4 GiB + 5. The second number is the position in the list, where 0 is ahead
    // of the set's members and 7 is behind them.
    struct Case {
        uint64_t size;
        size_t at;
    } cases[] = {{2047ull << 20, 0}, {2048ull << 20, 0}, {(4ull << 30) + 5, 0}, {2048ull << 20, 7}};
    for (const Case &c : cases) {
        std::vector<RomSet7zEntry> entries;
        for (const RomSetMember &m : RomSetMembers(RomSetOptions{})) entries.push_back({m.name, m.data, m.data.size()});
        // Just 100 bytes are stored, whatever size is declared, so the test needs no gigabytes on
        // disk. A reader that trusted the declared size or tried to decode the member would fail
        // the load.
        RomSet7zEntry junk{"junk.bin", std::vector<uint8_t>(100, 'x'), c.size, {0x7F, 0x7F, 0x7F}};
        entries.insert(entries.begin() + static_cast<long>(c.at), junk);
        TempDir dir;
        ASSERT_EQ(RomSetWrite7zStored(dir / "set.7z", entries), 0);
        expect_loads_whole(dir / "set.7z", std::to_string(c.size) + " at " + std::to_string(c.at));
    }
}

#ifndef _WIN32
// How often the file was opened while the set loaded. Each open is followed by its close, so
// the queued events of two opens are never merged into one.
static int opens_while_loading(const std::string &set)
{
    // Non-blocking, so that the read loop below ends with -1 once the queued events are used up
    // instead of waiting for more.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(inotify_add_watch(watch, set.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    expect_loads_whole(set, set);
    int opens = 0;
    // The buffer is read through inotify_event pointers, so it needs that type's alignment.
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
        for (char *p = events; p < events + n;) {
            const inotify_event *e = reinterpret_cast<const inotify_event *>(p);
            if (e->mask & IN_OPEN) opens++;
            // Events vary in length: len counts the name bytes that follow the fixed part, and
            // stepping by the fixed part alone would go wrong when there are any.
            p += sizeof(inotify_event) + e->len;
        }
    }
    close(watch);
    return opens;
}
#endif

// A member the set does not need, first in the solid block that holds the set's members, is
// decoded on the way to them in the one pass; its size decides where the decoded bytes end in
// the reader's buffers.
TEST(RomSetLoad, SevenZipSolidBlockLedByAMemberTheSetDoesNotNeedIsReadOnce)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows tells no program how often another opened a file (inotify does on Linux)";
#else
    // The sizes are 65536, 65537 and 196608 bytes: one block of 64 KiB exactly, one byte over it,
    // and three blocks exactly.
    for (uint64_t padding : {uint64_t{1} << 16, (uint64_t{1} << 16) + 1, uint64_t{3} << 16}) {
        TempDir dir;
        std::string set = dir / "padded.7z";
        RomSetOptions o;
        o.format = ROMSET_7Z;
        o.padding = padding;
        ASSERT_EQ(RomSetWrite(set, o), 0);
        // The BIOS and the music members are in the same archive, so one open covers these as well
        // as the game ROMs; a second pass for any of them would raise the count.
        EXPECT_EQ(opens_while_loading(set), 1) << padding << " bytes first";
    }
#endif
}

// The ending decides how a path is read, not what lies there: the folder holds a whole set, yet it
// is opened as a zip and fails.
TEST(RomSetLoad, FolderNamedLikeArchiveIsReadAsArchive)
{
    TempDir dir;
    ASSERT_EQ(RomSetWrite(dir / "folder.zip", RomSetOptions{}), 0);
    EXPECT_EQ(load(dir / "folder.zip"), ROM_LOAD_NO_GAME);
}

// An empty file is found, so the result must differ from the null that means missing: a buffer
// comes back with size 0, and the caller frees it. Starting size at 99 shows that it is written.
// The name asked for differs from the file's in case.
TEST(RomSetRead, EmptyFileGivesOneByteBuffer)
{
    TempDir dir;
    fs::create_directory(dir.path / "set");
    write_bytes(dir / "set/empty.bin", {});
    uint64_t size = 99;
    uint8_t *p = PortReadRomFile((dir / "set").c_str(), "EMPTY.BIN", &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, 0u);
    free(p);
}

TEST(RomSetRead, OversizedMembersCountAsMissing)
{
    TempDir dir;
    fs::create_directory(dir.path / "set");
    std::ofstream(dir / "set/huge.bin").close();
    fs::resize_file(dir.path / "set/huge.bin", ROM_MEMBER_LIMIT + 1);
    uint64_t size;
    EXPECT_EQ(PortReadRomFile((dir / "set").c_str(), "huge.bin", &size), nullptr);

    // Both members match "huge.bin" when case is ignored. The first is one byte over the limit and
    // is passed over, so the 16-byte one behind it is returned.
    RomSetMember big{"huge.bin", std::vector<uint8_t>(ROM_MEMBER_LIMIT + 1)};
    RomSetMember small{"HUGE.BIN", std::vector<uint8_t>(16, 7)};
    ASSERT_EQ(RomSetWriteMembers(dir / "big.zip", ROMSET_ZIP, {big, small}), 0);
    uint8_t *p = PortArchiveRead((dir / "big.zip").c_str(), "huge.bin", &size);
    ASSERT_NE(p, nullptr) << "the next matching member wins";
    EXPECT_EQ(size, 16u);
    free(p);

    ASSERT_EQ(RomSetWriteMembers(dir / "only.zip", ROMSET_ZIP, {big}), 0);
    // With no second match the member's data stays null and its reason is left in why, while the
    // call itself returns null. The outcome has to be read from the member, not from the return
    // value.
    RomMember only = {"huge.bin", nullptr, 0, {}};
    EXPECT_EQ(PortArchiveReadMembers((dir / "only.zip").c_str(), &only, 1), nullptr);
    EXPECT_EQ(only.data, nullptr);
    EXPECT_STREQ(only.why, "67108865 bytes, more than 64 MiB");
}

// The folder alone is already five characters over ROM_PATH_MAX before the member's name is added,
// and the reader answers as for a missing file.
TEST(RomSetRead, OverlongPathIsMissing)
{
    std::string set = "/tmp/" + std::string(ROM_PATH_MAX, 'x');
    uint64_t size;
    EXPECT_EQ(PortReadRomFile(set.c_str(), "qox-05m.3h", &size), nullptr);
}

TEST(RomSetFind, CommandLineMessages)
{
    TempDir dir;
    // Moves the preference folder into the temporary one, so that the remembered path is looked
    // for and written there and not in the home of whoever runs the tests.
    SetPreferenceHome(dir.path);
    RomSetOptions no_bios;
    no_bios.omit = {"m534002c-59.ic353"};
    ASSERT_EQ(RomSetWrite(dir / "nobios", no_bios), 0);
    std::string err = CaptureStderrOf([&] { EXPECT_EQ(PortRomSetFind((dir / "nobios").c_str()), -1); });
    EXPECT_EQ(err, "The board BIOS m534002c-59.ic353 is missing. Put it in the ROM set, or keep the separate "
                   "coh3002c.zip (or .7z, or a coh3002c folder) next to the set.\n");
    err = CaptureStderrOf([&] { EXPECT_EQ(PortRomSetFind((dir / "nothing").c_str()), -1); });
    EXPECT_EQ(err, "No ROM set in " + (dir / "nothing") + " (need qox-05m.3h, qox-06m.4h, qoxj_04.2h)\n  " +
                       (dir / "nothing") + ": " + reason_no_such_folder() + "\n");
    RomSetOptions short_rom;
    // 1 << 20 is 1048576 bytes, a quarter of the 4194304 needed.
    short_rom.sizes = {{"qox-06m.4h", 1 << 20}};
    ASSERT_EQ(RomSetWrite(dir / "short.zip", RomSetOptions{ROMSET_ZIP, {}, short_rom.sizes, false, "", false}), 0);
    err = CaptureStderrOf([&] { EXPECT_EQ(PortRomSetFind((dir / "short.zip").c_str()), -1); });
    EXPECT_EQ(err, "No ROM set in " + (dir / "short.zip") +
                       " (need qox-05m.3h, qox-06m.4h, qoxj_04.2h)\n  qox-06m.4h: 1048576 bytes, needs 4194304\n");
    // A whole set in an archive named otherwise, as a download may leave it.
    ASSERT_EQ(RomSetWrite(dir / "set.zip.part", RomSetOptions{ROMSET_ZIP, {}, {}, false, "", false}), 0);
    err = CaptureStderrOf([&] { EXPECT_EQ(PortRomSetFind((dir / "set.zip.part").c_str()), -1); });
    EXPECT_EQ(err, "No ROM set in " + (dir / "set.zip.part") + " (need qox-05m.3h, qox-06m.4h, qoxj_04.2h)\n  " +
                       (dir / "set.zip.part") +
                       ": a file whose name ends in neither .zip nor .7z, the only names read as archives: if it is "
                       "an archive of the set, give it the ending .zip or .7z\n");
    // None of the failed sets above may be remembered, or the next start without a path would try
    // one of them.
    EXPECT_FALSE(fs::exists(dir.path / "skv/rom_path.txt"));
}

TEST(RomSetFind, RemembersGoodPathAndRecallsItWithLineEnds)
{
    TempDir dir;
    SetPreferenceHome(dir.path);
    ASSERT_EQ(RomSetWrite(dir / "set.zip", RomSetOptions{ROMSET_ZIP, {}, {}, false, "", false}), 0);
    EXPECT_EQ(PortRomSetFind((dir / "set.zip").c_str()), 0);
    std::vector<uint8_t> remembered = read_bytes(dir / "skv/rom_path.txt");
    EXPECT_EQ(std::string(remembered.begin(), remembered.end()), dir / "set.zip");

    write_bytes(dir / "skv/rom_path.txt", {});
    // Line ends behind the path, as a text editor may leave them, must be dropped on recall;
    // otherwise the name would not match the file.
    std::string text = (dir / "set.zip") + "\r\n\r\n";
    write_bytes(dir / "skv/rom_path.txt", std::vector<uint8_t>(text.begin(), text.end()));
    // The first load has already installed this ROM, so it is cleared to prove that the recalled
    // set is really loaded again.
    memset(BoardMemoryMap, 0, ROM_BANK_SIZE);
    // A null path means that none was given on the command line, so the remembered one is used.
    EXPECT_EQ(PortRomSetFind(nullptr), 0);
    EXPECT_TRUE(fixed_rom_installed());
    remembered = read_bytes(dir / "skv/rom_path.txt");
    EXPECT_EQ(std::string(remembered.begin(), remembered.end()), text) << "a recalled path is not rewritten";
}
