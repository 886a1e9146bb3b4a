// Finding and loading ROM files through a directory and banks made up per test.
#include "game/cabinet/rom_files.h"
#include "game/cabinet/rom_loaders.h"
#include "game/main/ram_layout.h"
#include "port/board_io.h"
#include "port/board_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// Drives the cabinet's ROM file lookup and loaders against a made-up board whose bytes can be
// computed from their address. Each test writes its directory entries into the fixed ROM before
// install(), then looks names up or loads them. A lookup leaves the chosen file in the shared
// RomRead record, which a following read continues from; the loaders that work in steps keep their
// progress in RomStream or a record of their own. Fills of 0xEE show whether a load wrote where it
// should not.
constexpr uint32_t BANKED = 0x1f400000u;
// Addresses run on past the first bank: BANKED + ROM_BANK_SIZE + 8 is byte 8 of bank 1.
constexpr uint32_t DATA_AREA = 0x5fb80000u;

// A fixed ROM holding only a directory, two banks and a data area, each byte telling
// where it came from.
struct RomFixture : testing::Test {
    std::vector<uint8_t> fixed = std::vector<uint8_t>(ROM_BANK_SIZE, 0);
    std::vector<uint8_t> banked = std::vector<uint8_t>(2 * ROM_BANK_SIZE);
    std::vector<uint8_t> area = std::vector<uint8_t>(ROM_AREA_SIZE);
    int entries = 0;

    RomFixture()
    {
        // The i * 7 part repeats every 256 bytes, so the extra 100 from byte 1 << 22 on tells the
        // second bank from the first: banked[0] is 1, banked[1 << 22] is 101.
        for (size_t i = 0; i < banked.size(); i++) banked[i] = static_cast<uint8_t>(i * 7 + (i >> 22) * 100 + 1);
        for (size_t i = 0; i < area.size(); i++) area[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    // Appends one 32-byte entry. It starts zeroed, so a short name is padded with NULs; name_bytes
    // is for a name that fills its field and leaves no NUL. The name must fit, as nothing here
    // checks it.
    void add(const char *name, uint32_t address, uint32_t size, size_t name_bytes = 0)
    {
        RomDirectoryEntry e = {};
        memcpy(e.name, name, name_bytes ? name_bytes : strlen(name));
        e.address = address;
        e.size = size;
        memcpy(&fixed[ROM_DIRECTORY_OFFSET + 32 * entries++], &e, sizeof e);
    }
    void install()
    {
        PortRomInstall(fixed.data(), banked.data(), 2, area.data(), area.size());
        // Registers belong to the board and not to the fixture, so they are cleared of what an
        // earlier lookup set.
        for (uint32_t i = 0; i < 4; i++) PortBoardRegisterWrite(i, 0);
        copy_rom_directory();
    }
    // The bytes a banked file at board address a holds.
    std::vector<uint8_t> banked_bytes(uint32_t a, uint32_t size)
    {
        return std::vector<uint8_t>(banked.begin() + (a - BANKED), banked.begin() + (a - BANKED) + size);
    }
};

TEST_F(RomFixture, LookupsCompareWholeNamesWithinTheirBytes)
{
    add("TIM/BLOK.TIM", BANKED + 0x100, 64);
    add("ABCDEFGHIJKLMNOPQRSTUVWX", BANKED + 0x200, 8, 24); // fills its 24 bytes, no NUL
    add("TIM/LAST.TIM", BANKED + 0x300, 8);
    install();
    // The answer is 0 or -1 and no index: TIM/LAST.TIM is the third entry and still gives 0. The
    // 25-letter name agrees with all 24 stored bytes, so a comparison that stopped there would
    // accept it.
    struct Case {
        const char *name;
        int found;
    } cases[] = {
        {"TIM/BLOK.TIM", 0},
        {"tim/blok.tim", -1},
        {"TIM/BLOK.TI", -1},
        {"TIM/BLOK.TIMX", -1},
        {"ABCDEFGHIJKLMNOPQRSTUVWX", 0},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", -1},
        {"ABCDEFGHIJKLMNOPQRSTUVW", -1},
        {"TIM/LAST.TIM", 0},
        {"", -1},
    };
    for (const Case &c : cases) EXPECT_EQ(find_rom_file(c.name), c.found) << c.name;
}

TEST_F(RomFixture, AnEmptyNameEndsTheDirectory)
{
    add("A.BIN", BANKED, 4);
    // Copies no bytes, so the name stays zeroed and ends the search before B.BIN.
    add("", BANKED, 4);
    add("B.BIN", BANKED, 4);
    install();
    uint8_t buffer[8];
    EXPECT_EQ(load_rom_file_into(buffer, sizeof buffer, "A.BIN"), 4);
    EXPECT_EQ(load_rom_file_into(buffer, sizeof buffer, "B.BIN"), -1);
}

TEST_F(RomFixture, EmptyDirectoryFindsNothing)
{
    install();
    uint8_t buffer[16] = {};
    for (const char *name : {"TIM/BLOK.TIM", "MAIN.BIN", ""}) EXPECT_EQ(load_rom_file_into(buffer, 16, name), -1);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0);
}

TEST_F(RomFixture, LookupSetsTheBoardRegistersAndKeepsTheOldOnes)
{
    add("A.BIN", BANKED, 4);
    install();
    // Register 0 gets 2 in bits 4 to 7: 0xff becomes 0x2f. Registers 2 and 3 get 0x67 as their low
    // byte and bit 0x200 set: 0x3ff becomes 0x367. Other bits stay, and register 1 is neither
    // changed nor saved.
    struct Case {
        uint32_t before[4];
        uint32_t after[4];
    } cases[] = {
        {{0, 0, 0, 0}, {0x20, 0, 0x267, 0x267}},
        {{0xff, 7, 0x3ff, 0x100}, {0x2f, 7, 0x367, 0x367}},
        {{0x12345670, 1, 0xfffffd00, 0x200}, {0x12345620, 1, 0xffffff67, 0x267}},
    };
    for (const Case &c : cases) {
        for (uint32_t i = 0; i < 4; i++) PortBoardRegisterWrite(i, c.before[i]);
        // The name is absent on purpose: the registers are saved and set even when the lookup
        // fails.
        find_rom_file("NOT.THERE");
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(PortBoardRegisterRead(i), c.after[i]) << i;
        EXPECT_EQ(RomRead.saved_registers[0], c.before[0]);
        EXPECT_EQ(RomRead.saved_registers[1], c.before[2]);
        EXPECT_EQ(RomRead.saved_registers[2], c.before[3]);
    }
}

TEST_F(RomFixture, FilesAreReadAcrossTheBankBoundary)
{
    // ENDS.BIN lies wholly in bank 0 and still leaves bank 1 selected, because the reader moves on
    // once it reaches the window's end. ODD.BIN takes 3 bytes from bank 0 and 4 from bank 1, so
    // neither part is a whole word.
    struct Case {
        const char *name;
        uint32_t address, size;
        int32_t bank_after;
    } cases[] = {
        {"INSIDE.BIN", BANKED + 0x1000, 0x2000, 0},
        {"CROSS.BIN", BANKED + ROM_BANK_SIZE - 16, 64, 1},  // 4 words here, the rest from bank 1
        {"ENDS.BIN", BANKED + ROM_BANK_SIZE - 64, 64, 1},   // ends exactly at the window's end
        {"SECOND.BIN", BANKED + ROM_BANK_SIZE + 8, 100, 1}, // inside bank 1
        {"ODD.BIN", BANKED + ROM_BANK_SIZE - 3, 7, 1},
    };
    for (const Case &c : cases) add(c.name, c.address, c.size);
    install();
    for (const Case &c : cases) {
        std::vector<uint8_t> buffer(c.size + 8, 0xEE);
        ASSERT_EQ(load_rom_file_into(buffer.data(), c.size, c.name), static_cast<int32_t>(c.size)) << c.name;
        std::vector<uint8_t> want = banked_bytes(c.address, c.size);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), buffer.begin())) << c.name;
        for (size_t i = c.size; i < buffer.size(); i++) EXPECT_EQ(buffer[i], 0xEE) << c.name << " byte " << i;
        EXPECT_EQ(RomRead.bank, c.bank_after) << c.name;
        EXPECT_EQ(PortRomCurrentBank(), c.bank_after) << c.name;
    }
}

TEST_F(RomFixture, DataAreaFilesAreReadWithoutBanks)
{
    add("AREA.BIN", DATA_AREA + 0x100, 40);
    add("AREA_END.BIN", DATA_AREA + ROM_AREA_SIZE - 8, 8);
    // One byte more than the area has left, where AREA_END.BIN just fits.
    add("PAST_END.BIN", DATA_AREA + ROM_AREA_SIZE - 8, 9);
    add("FAR.BIN", 0x7ffffff0u, 8);
    install();
    uint8_t buffer[64];
    ASSERT_EQ(load_rom_file_into(buffer, sizeof buffer, "AREA.BIN"), 40);
    EXPECT_EQ(memcmp(buffer, &area[0x100], 40), 0);
    EXPECT_EQ(RomRead.bank, 257);
    // Offset 0x1234 holds 0x6D in bank 0 and 0xD1 in bank 1, so 0xFF can have come from neither.
    EXPECT_EQ(*static_cast<uint8_t *>(PortBoardToHost(BANKED + 0x1234)), 0xFF) << "no such bank";
    ASSERT_EQ(load_rom_file_into(buffer, sizeof buffer, "AREA_END.BIN"), 8);
    EXPECT_EQ(memcmp(buffer, &area[ROM_AREA_SIZE - 8], 8), 0);
    memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(load_rom_file_into(buffer, sizeof buffer, "PAST_END.BIN"), -1);
    EXPECT_EQ(load_rom_file_into(buffer, sizeof buffer, "FAR.BIN"), -1);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0xEE);
}

TEST_F(RomFixture, AFileLargerThanItsRoomIsRefusedWhole)
{
    uint32_t room = ram_room_from(RAM_LOAD_BUFFER);
    ASSERT_EQ(room, RAM_NAME_ENTRY_0 - RAM_LOAD_BUFFER);
    add("FITS.BIN", BANKED, room);
    add("TOO_BIG.BIN", BANKED, room + 1);
    // Added to the address in 32 bits, this size wraps to just below BANKED. As an int32_t it is
    // also -1, the same as a refusal, so the untouched buffer is the real proof.
    add("HUGE.BIN", BANKED, 0xffffffffu);
    install();
    uint8_t *load = ConsoleRamImage + RAM_LOAD_BUFFER;
    memset(load, 0xEE, room + 16);
    EXPECT_EQ(load_rom_file(load, "TOO_BIG.BIN"), -1);
    EXPECT_EQ(load_rom_file(load, "HUGE.BIN"), -1);
    for (uint32_t i = 0; i < room + 16; i++) ASSERT_EQ(load[i], 0xEE) << i;
    EXPECT_EQ(load_rom_file(load, "FITS.BIN"), static_cast<int32_t>(room));
    EXPECT_EQ(load[room], 0xEE);
    uint8_t outside[8];
    EXPECT_EQ(load_rom_file(outside, "FITS.BIN"), -1) << "a buffer outside the image has no known room";
}

// Entries made of random bytes: every load stays inside its buffer and the board.
TEST_F(RomFixture, MalformedEntriesReadAndWriteNothingOutside)
{
    std::mt19937 random(1234);
    for (int i = 0; i < ROM_DIRECTORY_ENTRIES; i++) {
        RomDirectoryEntry e;
        for (size_t k = 0; k < sizeof e; k++) reinterpret_cast<uint8_t *>(&e)[k] = static_cast<uint8_t>(random());
        // A zero first byte would end the directory and hide the entries behind it.
        e.name[0] = static_cast<char>('A' + i % 26);
        // Steers many entries near the real ranges, some past their ends. Where i divides by 15
        // the data area wins, as its line comes later.
        if (i % 3 == 0) e.address = BANKED + random() % (2 * ROM_BANK_SIZE + 0x100000);
        if (i % 5 == 0) e.address = DATA_AREA + random() % (ROM_AREA_SIZE + 0x1000);
        if (i % 2 == 0) e.size = random() % 0x2000;
        memcpy(&fixed[ROM_DIRECTORY_OFFSET + 32 * i], &e, sizeof e);
    }
    install();
    std::vector<uint8_t> buffer(0x2000);
    for (int i = 0; i < ROM_DIRECTORY_ENTRIES; i++) {
        RomDirectoryEntry e;
        memcpy(&e, &fixed[ROM_DIRECTORY_OFFSET + 32 * i], sizeof e);
        // A random name may fill its field without a NUL, so its length is bounded first.
        std::string name(e.name, strnlen(e.name, ROM_NAME_SIZE));
        load_rom_file_into(buffer.data(), static_cast<uint32_t>(buffer.size()), name.c_str());
        load_rom_file(ConsoleRamImage + RAM_DEMO_INPUT, name.c_str());
    }
}

TEST_F(RomFixture, ChunkedReadGivesTheSameBytes)
{
    add("CROSS.BIN", BANKED + ROM_BANK_SIZE - 1500, 3001);
    install();
    std::vector<uint8_t> buffer(3001);
    ASSERT_EQ(find_rom_file("CROSS.BIN"), 0);
    // A room one byte short is refused, and the selection survives it: the next read needs no new
    // lookup. It takes 1500 bytes from bank 0 and 1501 from bank 1.
    EXPECT_EQ(read_rom_file_chunked(buffer.data(), 3000), -1);
    ASSERT_EQ(read_rom_file_chunked(buffer.data(), 3001), 3001);
    EXPECT_EQ(buffer, banked_bytes(BANKED + ROM_BANK_SIZE - 1500, 3001));
    EXPECT_EQ(RomRead.bank, 1);
}

// Steps a fresh stream record until it finishes or gives up, which is IDLE, and returns the steps
// taken. The cap of 10 turns a stuck loader into a failed check instead of a hang.
static int run_stream(uint32_t *destination, const char *name)
{
    RomStream = {};
    RomStream.state = ROM_STREAM_OPEN;
    RomStream.destination = destination;
    RomStream.name = name;
    int frames = 0;
    while (RomStream.state != ROM_STREAM_DONE && RomStream.state != ROM_STREAM_IDLE && frames < 10) {
        rom_stream_step_fixed();
        frames++;
    }
    return frames;
}

TEST_F(RomFixture, StreamLoaderWidensEachUnitOverFrames)
{
    add("STREAM.BIN", BANKED + 0x10, 70001);
    add("FAR.BIN", BANKED + ROM_BANK_SIZE, 8);
    install();
    uint32_t *out = reinterpret_cast<uint32_t *>(ConsoleRamImage + 0x300000);
    EXPECT_EQ(run_stream(out, "STREAM.BIN"), 3) << "open, 32768 units, the last 2233";
    EXPECT_EQ(RomStream.state, ROM_STREAM_DONE);
    std::vector<uint8_t> want = banked_bytes(BANKED + 0x10, 70001);
    // A unit is two bytes, low one first, widened to 32 bits. The first is 0x7871, from bytes 0x71
    // and 0x78.
    for (int i = 0; i < 35000; i++) ASSERT_EQ(out[i], static_cast<uint32_t>(want[2 * i] | want[2 * i + 1] << 8)) << i;
    // The odd last byte makes a unit of its own with a zero high byte.
    EXPECT_EQ(out[35000], want[70000]);

    // A record fills no more than its destination's room.
    uint32_t *demo = reinterpret_cast<uint32_t *>(ConsoleRamImage + RAM_DEMO_INPUT);
    memset(ConsoleRamImage + RAM_DEMO_END, 0xEE, 16);
    run_stream(demo, "STREAM.BIN");
    EXPECT_EQ(RomStream.state, ROM_STREAM_DONE);
    EXPECT_EQ(ConsoleRamImage[RAM_DEMO_END], 0xEE);

    EXPECT_EQ(run_stream(out, "FAR.BIN"), 1);
    EXPECT_EQ(RomStream.state, ROM_STREAM_IDLE) << "the record reads the first bank only";
}

// The SDK's file calls of this system open every name and read nothing.
TEST(HostFileLoader, EndsAtTheFirstEmptyRead)
{
    HostFileLoader h = {};
    h.state = ROM_STREAM_OPEN;
    h.destination = ConsoleRamImage + RAM_LOAD_BUFFER;
    h.name = "DATA.BIN";
    host_file_step(&h);
    EXPECT_EQ(h.state, ROM_STREAM_COPYING);
    EXPECT_EQ(h.room, RAM_NAME_ENTRY_0 - RAM_LOAD_BUFFER);
    // The first step opened the file and set the room; this one reads nothing, which counts as the
    // end of the file.
    host_file_step(&h);
    EXPECT_EQ(h.state, ROM_STREAM_DONE);
    EXPECT_EQ(h.open, 0);
    EXPECT_EQ(h.destination, ConsoleRamImage + RAM_LOAD_BUFFER);
}
