/*
 * Tests the block of host memory that stands for the board's address range: address translation,
 * ROM installation, the switchable bank window, saving and loading of state, and a scan of console
 * RAM. PortRomInstall fills the ROM regions and selects bank 0, and bank selection or a state load
 * later refills the window. All of this is global memory that outlives a test, so the fixture
 * installs the ROMs afresh each time and tests that write to console RAM clear it again.
 */
#include "port/board_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

static std::vector<uint8_t> pattern(size_t n, uint8_t salt)
{
    std::vector<uint8_t> v(n);
    // Mixing in the higher index bytes makes the pattern change from one 256-byte page to the
    // next, so a copy from a wrong offset is noticed. A different salt makes two patterns differ
    // at every index.
    for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>((i ^ i >> 8 ^ i >> 16) + salt);
    return v;
}

static uint8_t at(uint32_t address)
{
    return *static_cast<uint8_t *>(PortBoardToHost(address));
}

class BoardMemory : public testing::Test {
  protected:
    std::vector<uint8_t> fixed = pattern(ROM_BANK_SIZE, 1);
    std::vector<uint8_t> banked = pattern(ROM_BANK_SIZE, 2);
    std::vector<uint8_t> area = pattern(100, 3);
    void SetUp() override
    {
        // Selecting the bank that is already current copies nothing. Moving to -1 first makes sure
        // that the install really fills the window, even if the previous test ended on bank 0.
        PortRomSelectBank(-1);
        PortRomInstall(fixed.data(), banked.data(), 1, area.data(), area.size());
    }
};

TEST(BoardTranslation, Boundaries)
{
    // Only 0x1f000000 to 0x1fffffff is mapped into the host block; the addresses on either side
    // come back unchanged.
    EXPECT_EQ(PortBoardToHost(0x1f000000), BoardMemoryMap);
    EXPECT_EQ(PortBoardToHost(0x1fffffff), BoardMemoryMap + BOARD_SIZE - 1);
    EXPECT_EQ(PortBoardToHost(0x20000000), reinterpret_cast<void *>(uintptr_t{0x20000000}));
    EXPECT_EQ(PortBoardToHost(0x1effffff), reinterpret_cast<void *>(uintptr_t{0x1effffff}));
    EXPECT_EQ(PortHostToBoard(BoardMemoryMap), 0x1f000000u);
    // One past the end still converts, so an end pointer gives a usable end address. One byte
    // further is passed through as it is.
    EXPECT_EQ(PortHostToBoard(BoardMemoryMap + BOARD_SIZE), 0x20000000u);
    // Worked out as an integer, because a pointer may not be moved more than one past the end of
    // its array.
    uintptr_t beyond = reinterpret_cast<uintptr_t>(BoardMemoryMap) + BOARD_SIZE + 1;
    EXPECT_EQ(PortHostToBoard(reinterpret_cast<const void *>(beyond)), beyond);
}

TEST_F(BoardMemory, InstallFillsRomsAndSwitches)
{
    EXPECT_EQ(memcmp(PortBoardToHost(BOARD_FIXED_ROM), fixed.data(), ROM_BANK_SIZE), 0);
    EXPECT_EQ(memcmp(PortBoardToHost(BOARD_BANK_WINDOW), banked.data(), ROM_BANK_SIZE), 0);
    EXPECT_EQ(memcmp(PortBoardToHost(BOARD_ROM_AREA), area.data(), 100), 0);
    // The installed area is only 100 bytes long, so the rest must read 0xFF. ASSERT stops at the
    // first wrong byte instead of reporting each one.
    for (uint32_t a = BOARD_ROM_AREA + 100; a < BOARD_ROM_AREA + ROM_AREA_SIZE; a++) ASSERT_EQ(at(a), 0xFF) << a;
    EXPECT_EQ(at(BOARD_SWITCH_WORD1), 0xFF);
    EXPECT_EQ(at(BOARD_SWITCH_WORD1 + 1), 0xFF);
    EXPECT_EQ(at(BOARD_SWITCH_WORD2 + 1), 0xFF);
    EXPECT_EQ(PortRomCurrentBank(), 0);
}

TEST_F(BoardMemory, LargeAreaIsCutAt512K)
{
    std::vector<uint8_t> big = pattern(ROM_AREA_SIZE + 4096, 9);
    PortRomInstall(fixed.data(), banked.data(), 1, big.data(), big.size());
    EXPECT_EQ(memcmp(PortBoardToHost(BOARD_ROM_AREA), big.data(), ROM_AREA_SIZE), 0);
    // The source byte for this address, at index 0x80000, is 8 + 9 = 17, so a copy that ran too
    // far would not leave 0 here.
    EXPECT_EQ(at(0x1fc00000), 0); // the byte after the area is untouched
}

TEST_F(BoardMemory, BankSelection)
{
    // Selecting the current bank copies nothing: a marker in the window survives.
    *static_cast<uint8_t *>(PortBoardToHost(BOARD_BANK_WINDOW)) = 0x5A;
    PortRomSelectBank(0);
    EXPECT_EQ(at(BOARD_BANK_WINDOW), 0x5A);
    // Only one bank was installed, so bank 5 has no data and the window reads 0xFF. The offsets
    // sample its start, both thirds and its last byte.
    PortRomSelectBank(5);
    for (uint32_t off : {0u, 0x155555u, 0x2AAAAAu, 0x3FFFFFu}) EXPECT_EQ(at(BOARD_BANK_WINDOW + off), 0xFF);
    PortRomSelectBank(0);
    EXPECT_EQ(memcmp(PortBoardToHost(BOARD_BANK_WINDOW), banked.data(), ROM_BANK_SIZE), 0);
}

TEST_F(BoardMemory, StateBlockRoundTrip)
{
    // The console RAM window starts at 0x1318 in the block: 4888 + 487424 (0x77000) = 492312.
    ASSERT_EQ(PortHwRamStateSize(), 492312);
    uint8_t *scratch = static_cast<uint8_t *>(PortBoardToHost(BOARD_SCRATCHPAD));
    scratch[0] = 0x11;
    scratch[SCRATCHPAD_SIZE - 1] = 0x22;
    *static_cast<uint8_t *>(PortBoardToHost(BOARD_INPUT_COINS)) = 0xFE;
    *static_cast<uint8_t *>(PortBoardToHost(BOARD_SOUND_LATCH)) = 0x42;
    KernelThreadArea[767] = 0x33;
    ConsoleRamImage[CONSOLE_RAM_WINDOW_START] = 0x44;
    ConsoleRamImage[CONSOLE_RAM_WINDOW_START + CONSOLE_RAM_WINDOW_SIZE - 1] = 0x55;
    // Bank 3 has no data, but its number must still be saved and restored.
    PortRomSelectBank(3);

    // The fill value shows which bytes the save leaves alone.
    std::vector<uint8_t> block(PortHwRamStateSize(), 0xEE);
    PortHwRamStateSave(block.data());
    EXPECT_EQ(block[0x0000], 0x11);
    EXPECT_EQ(block[0x0fff], 0x22);
    EXPECT_EQ(block[0x1005], 0xFE);
    EXPECT_EQ(block[0x100c], 0x42);
    EXPECT_EQ(block[0x100e], 0xEE); // reserved bytes are not written
    EXPECT_EQ(block[0x1010], 3);
    EXPECT_EQ(block[0x1014 + 767], 0x33);
    EXPECT_EQ(block[0x1318], 0x44);
    EXPECT_EQ(block[block.size() - 1], 0x55);

    // Clears the live copies and leaves bank 3, so that whatever is found after the load can only
    // have come from the block.
    memset(scratch, 0, SCRATCHPAD_SIZE);
    memset(ConsoleRamImage + CONSOLE_RAM_WINDOW_START, 0, CONSOLE_RAM_WINDOW_SIZE);
    KernelThreadArea[767] = 0;
    PortRomSelectBank(0);
    PortHwRamStateLoad(block.data());
    EXPECT_EQ(scratch[0], 0x11);
    EXPECT_EQ(KernelThreadArea[767], 0x33);
    EXPECT_EQ(ConsoleRamImage[CONSOLE_RAM_WINDOW_START + CONSOLE_RAM_WINDOW_SIZE - 1], 0x55);
    EXPECT_EQ(PortRomCurrentBank(), 3);
    EXPECT_EQ(at(BOARD_BANK_WINDOW), 0xFF);
    memset(ConsoleRamImage, 0, CONSOLE_RAM_SIZE);
}

TEST_F(BoardMemory, StateLoadBankRules)
{
    std::vector<uint8_t> block(PortHwRamStateSize());
    PortHwRamStateSave(block.data()); // bank 0
    *static_cast<uint8_t *>(PortBoardToHost(BOARD_BANK_WINDOW)) = 0x5A;
    PortHwRamStateLoad(block.data());
    EXPECT_EQ(at(BOARD_BANK_WINDOW), 0x5A) << "an equal bank index must not copy the window";

    int32_t index = -1;
    // The bank number is a 4-byte integer at offset 0x1010; memcpy patches it without relying on
    // the alignment of the byte vector.
    memcpy(&block[0x1010], &index, 4);
    PortHwRamStateLoad(block.data());
    EXPECT_EQ(at(BOARD_BANK_WINDOW + 0x3FFFFF), 0xFF);
    index = 1; // one past the count
    memcpy(&block[0x1010], &index, 4);
    PortHwRamStateLoad(block.data());
    EXPECT_EQ(at(BOARD_BANK_WINDOW), 0xFF);
}

TEST(RamScan, FirstLastAndCountOutsideWindow)
{
    memset(ConsoleRamImage, 0, CONSOLE_RAM_SIZE);
    long first = 1, last = 1, count = 1;
    EXPECT_EQ(PortRamScan(&first, &last, &count), 0);
    // With nothing found, first comes back as 0x801000 and last as 0, so first greater than last
    // means an empty result.
    EXPECT_EQ(first, 0x801000);
    EXPECT_EQ(last, 0);
    // This is the first byte of the window, which the scan skips. The window ends at 0x1c9000 +
    // 0x77000 = 0x240000, so the byte set there below is the first one after it and is counted.
    ConsoleRamImage[0x1c9000] = 1;
    EXPECT_EQ(PortRamScan(nullptr, nullptr, nullptr), 0);
    ConsoleRamImage[0x240000] = 1;
    ConsoleRamImage[0x10] = 1;
    EXPECT_EQ(PortRamScan(&first, &last, nullptr), 2);
    EXPECT_EQ(first, 0x10);
    EXPECT_EQ(last, 0x240000);
    memset(ConsoleRamImage, 0, CONSOLE_RAM_SIZE);
    EXPECT_EQ(PortRamWindowSize(), 0x77000);
    EXPECT_EQ(PortRamWindow(), ConsoleRamImage + 0x1c9000);
}
