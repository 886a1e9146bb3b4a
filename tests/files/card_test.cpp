// Memory-card requests and the kernel events they raise.
#include "quon/kernel/kernel.h"
#include "quon/libcard/libcard.h"
#include "tests/files/host_fixture.h"

#include <cstring>
#include <filesystem>
#include <string>

// Card calls run with handlers registered for two event classes, and each handler adds one letter
// to a shared string. A test empties the string, makes a call and compares the letters, so the
// events and their order are read as text. Quon_CardStatus then tells which channel was kept.
// Without the clearing, letters from an earlier call would count.
static std::string g_events;
// A handler takes no argument, so its letter is a template parameter: mark<'i'> and mark<'d'> are
// separate functions.
template <char C>
static void mark(void)
{
    g_events += C;
}

// I/O events as i (spec 4) or j (0x100), card events as c or d.
class Cards : public HostFiles {
  protected:
    uint32_t events[4];
    void SetUp() override
    {
        HostFiles::SetUp();
        events[0] = RegisterEvent(EVENT_CARD_IO, 4, EVENT_MODE_HANDLER, mark<'i'>);
        events[1] = RegisterEvent(EVENT_CARD_IO, 0x100, EVENT_MODE_HANDLER, mark<'j'>);
        events[2] = RegisterEvent(EVENT_CARD, 4, EVENT_MODE_HANDLER, mark<'c'>);
        events[3] = RegisterEvent(EVENT_CARD, 0x100, EVENT_MODE_HANDLER, mark<'d'>);
        for (uint32_t d : events) ASSERT_EQ(ActivateEvent(d), 1);
        g_events.clear();
    }
    void TearDown() override
    {
        for (uint32_t d : events) UnregisterEvent(d);
    }
};

TEST_F(Cards, RequestsReportThroughKernelEventsOnChannelsThatExist)
{
    struct Case {
        uint32_t channel;
        int result;
        const char *request, *probe;
    } cases[] = {
        {0x00, 1, "ic", "c"}, {0x01, 1, "jd", "d"}, {0x02, 1, "jd", "d"},     {0x03, 1, "jd", "d"},
        {0x10, 1, "ic", "c"}, {0x11, 1, "jd", "d"}, {0x13, 1, "jd", "d"},     {0x04, 0, "", ""},
        {0x20, 0, "", ""},    {0x14, 0, "", ""},    {0x80000000u, 0, "", ""},
    };
    for (const Case &c : cases) {
        // Gives the status a known value, so a refused channel shows that it left the status
        // alone: after 0x04 it still reads 0x13, while after 0x02 it reads 0x02.
        Quon_CardRequest(0x13); // a known last channel
        g_events.clear();
        EXPECT_EQ(Quon_CardRequest(c.channel), c.result) << c.channel;
        EXPECT_EQ(g_events, c.request) << c.channel;
        g_events.clear();
        EXPECT_EQ(Quon_CardProbe(c.channel), c.result) << c.channel;
        EXPECT_EQ(g_events, c.probe) << c.channel;
        EXPECT_EQ(Quon_CardStatus(), c.result ? c.channel : 0x13u) << c.channel;
    }
}

TEST_F(Cards, AWrittenFrameIsSealedWithItsCheckByte)
{
    uint8_t frame[128];
    memset(frame, 0, sizeof frame);
    frame[0] = 0x12;
    // The check byte is the XOR of the bytes before it: 0x12 ^ 0x12 is 0, and the old 0x77 takes
    // no part. The 0x5A set later gives 0x5A, and 0x01 after that gives 0x5B.
    frame[1] = 0x12;
    frame[127] = 0x77;
    EXPECT_EQ(Quon_CardWriteFrame(0, 5, frame), 1);
    EXPECT_EQ(frame[127], 0);
    EXPECT_EQ(g_events, "cc") << "one pair";

    g_events.clear();
    frame[2] = 0x5A;
    frame[127] = 0;
    EXPECT_EQ(Quon_CardWriteFrame(0x10, 5, frame), 0);
    EXPECT_EQ(frame[127], 0x5A);
    EXPECT_EQ(g_events, std::string(18, 'c')) << "nine pairs";

    g_events.clear();
    frame[3] = 0x01;
    EXPECT_EQ(Quon_CardWriteFrame(0x04, 5, frame), 0);
    EXPECT_EQ(frame[127], 0x5B) << "sealed on a channel that does not exist too";
    EXPECT_EQ(g_events, "");
    EXPECT_EQ(Quon_CardStatus(), 0x10u);
}

TEST_F(Cards, BothCardFoldersAreMade)
{
    Quon_CardMakeFolders();
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "bu00"));
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "bu10"));
}
