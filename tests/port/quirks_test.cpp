/*
 * Checks that name-entry writes made right after PortQuirksInit land in one 52-byte block, which
 * the state calls save and load whole.
 */
#include "game/play/player.h"
#include "port/port_main.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Quirks, NameEntryWritesLandInTheBlockUntilTheGameAimsThePointers)
{
    PortQuirksInit();
    ASSERT_NE(PlayerRecords[0].name_entry, nullptr);
    PlayerRecords[0].name_entry[0] = 0x11;
    PlayerRecords[1].name_entry[25] = 0x22;
    ASSERT_EQ(PortQuirksStateSize(), 52);
    unsigned char block[52];
    PortQuirksStateSave(block);
    EXPECT_EQ(block[0], 0x11);
    // Player 1's 26 bytes follow player 0's, so byte 25 of them is block[51].
    EXPECT_EQ(block[26 + 25], 0x22);
    EXPECT_EQ(PlayerRecords[1].name_entry - PlayerRecords[0].name_entry, 26);

    unsigned char restored[52] = {};
    restored[3] = 0x33;
    PortQuirksStateLoad(restored);
    EXPECT_EQ(PlayerRecords[0].name_entry[3], 0x33);
    EXPECT_EQ(PlayerRecords[0].name_entry[0], 0);
}
