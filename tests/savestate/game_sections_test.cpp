// The game's variables lie in its two data sections, whatever the build.
#include "game/main/game_main.h"
#include "game/main/game_threads.h"
#include "game/play/grades.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "port/tools/savestate.h"

#include <gtest/gtest.h>

struct Span {
    uint8_t *start;
    uint64_t size;
    bool holds(const void *p, size_t n) const
    {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        return b >= start && b + n <= start + size;
    }
};

TEST(GameSections, HoldTheGameVariablesAndNothingElse)
{
    Span data, bss;
    ASSERT_EQ(PortGameSections(&data.start, &data.size, &bss.start, &bss.size), 0);
    EXPECT_TRUE(data.holds(&PlaySeams, sizeof PlaySeams));
    EXPECT_TRUE(data.holds(LastSectionLevel, sizeof LastSectionLevel));
    EXPECT_TRUE(bss.holds(&FrameCounter, sizeof FrameCounter));
    EXPECT_TRUE(bss.holds(PlayerRecords, sizeof PlayerRecords));
    // Saved as a block of its own.
    EXPECT_FALSE(data.holds(&CurrentGameThread, 8));
    EXPECT_FALSE(bss.holds(&CurrentGameThread, 8));
    // The port's state is not the game's.
    EXPECT_FALSE(bss.holds(game_thread_record(0), 1));
}
