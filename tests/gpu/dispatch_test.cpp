/*
 * Feeds hand-made command streams to DispatchPackets and checks what reaches the drawing backend.
 * A fake backend records each call as a line of text, and the log is captured to check the
 * warnings. DrawingCalls leaves the buffer flushes out, so a test that cares about flushing
 * compares Fake.calls itself. The recorded calls pile up, so tests that decode several streams
 * clear them before each one.
 */
#include "gpu_fixture.h"

class Dispatch : public GpuTest {};

namespace {

// A stream with one command word per slot, the calls it should cause and a part of the expected
// warning. A null warning means that the log must stay empty.
struct Case {
    const char *what;
    std::vector<uint64_t> slots;
    std::vector<std::string> calls;
    const char *warning;
};

// Returns just the captured log; the calls stay in Fake for the test to read.
std::string Decode(const Case &c)
{
    // Exactly as large as the stream, so a read past it is caught.
    std::vector<uint64_t> slots(c.slots);
    return CaptureLog([&] { DispatchPackets(slots.data(), static_cast<int>(slots.size())); });
}

} // namespace

TEST_F(Dispatch, DecodesEveryKindOfCommand)
{
    // In the fill row 0x02332211 is command 02 with red in the lowest byte: 0x11, 0x22, 0x33 give
    // 17, 34, 51. Positions hold x in the low half and y in the high half, both signed, so
    // 0xFFFFFFFE is -2,-1. Offsets have 11 bits per axis: 0x7FF is -1, 0x400 is -1024 and 0x3FF is
    // 1023. The third no-op has bits set in its upper half alone, which must not matter.
    const Case cases[] = {
        {"no-ops", {0x00000000, 0x01FFFFFF, 0xFFFFFFFF00000000ull}, {}, nullptr},
        {"fill", {0x02332211, 10 | 20 << 16, 30 | 40 << 16}, {"fill 10,20 30x40 rgb 17,34,51"}, nullptr},
        {"fill reads signed halves", {0x02000000, 0xFFFFFFFEu, 5 | 6 << 16}, {"fill -2,-1 5x6 rgb 0,0,0"}, nullptr},
        {"copy", {0x80000000, 1 | 2 << 16, 0xFFF0u | 100 << 16, 8 | 9 << 16}, {"move 1,2 8x9 to -16,100"}, nullptr},
        {"load and store headers are single slots",
         {0xA0000000, 0xE3000401u, 0xC0000000, 0xE4000802u},
         {"areaStart 1,1", "areaEnd 2,2"},
         nullptr},
        {"draw mode", {0xE100061A}, {"drawMode E100061A"}, nullptr},
        {"texture window", {0xE2000000u | 1 | 2 << 5 | 3 << 10 | 31 << 15}, {"textureWindow 1 2 3 31"}, nullptr},
        {"area", {0xE3000000u | 1023 | 511 << 10, 0xE4FFFFFFu}, {"areaStart 1023,511", "areaEnd 1023,1023"}, nullptr},
        {"offset sign-extends 11 bits",
         {0xE5000000u | 0x7FF | 0x400 << 11, 0xE5000000u | 0x3FF | 0x3FF << 11},
         {"offset -1,-1024", "offset 1023,1023"},
         nullptr},
        {"mask", {0xE6000001, 0xE6000002}, {"mask 1 0", "mask 0 1"}, nullptr},
        {"primitives take their own length",
         {0x28000000, 1, 2, 3, 4, 0xE1000001, 0x64000000, 1, 2, 3},
         {"prim 28 n=5", "drawMode E1000001", "prim 64 n=4"},
         nullptr},
        {"unsupported", {0x03000000, 0xE3000000}, {"areaStart 0,0"}, "[DispatchPackets] unsupported command 03"},
        {"E0 and E7 are not registers", {0xE0000000, 0xE7000000}, {}, "unsupported command E7"},
        {"fill cut short", {0xE6000000, 0x02000000, 0}, {"mask 0 0"}, "command 02 needs 3 slots, 2 left"},
        {"copy cut short", {0x80000000, 0, 0}, {}, "command 80 needs 4 slots, 3 left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fake.calls.clear();
        std::string log = Decode(c);
        EXPECT_EQ(DrawingCalls(), c.calls);
        if (c.warning)
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
}

TEST_F(Dispatch, FillsAndCopiesComeAfterThePrimitivesStagedBeforeThem)
{
    // Primitives are staged in a buffer, while fills and copies act directly. The flush before
    // each of them keeps the stream's order; without it the fill would run before the primitive
    // queued ahead of it.
    Decode({"", {0x60000000, 0, 0, 0x02000000, 0, 0, 0x80000000, 0, 0, 0, 0xE3000000}, {}, nullptr});
    std::vector<std::string> calls = {"prim 60 n=3", "flushBuffer",         "fill 0,0 0x0 rgb 0,0,0",
                                      "flushBuffer", "move 0,0 0x0 to 0,0", "areaStart 0,0"};
    EXPECT_EQ(Fake.calls, calls);
}

TEST_F(Dispatch, PrimitiveClaimingMoreThanIsQueuedEndsTheBatch)
{
    // A textured quad needs nine slots; only four are there.
    Case c = {"short quad", {0x2C000000, 1, 2, 3}, {"prim 2C n=4"}, nullptr};
    // The primitive is passed on with the four slots that exist, so its handler must go by the
    // count it is given and not by the command's usual length.
    Decode(c);
    EXPECT_EQ(DrawingCalls(), c.calls);
}

namespace {

// Serves twice: its value is the length the handler returns, and its address is the user pointer
// the handler expects to get back.
int g_answer;
std::vector<int> g_seen_left;

int Answer(const uint64_t *, int left, void *user)
{
    g_seen_left.push_back(left);
    EXPECT_EQ(user, &g_answer);
    return g_answer;
}

} // namespace

// A valid answer lies between 1 and the slots left, here 3, and counts the command's own slot.
// Answer 2 therefore swallows the areaStart and leaves the areaEnd. With 0, 4 or -7 a warning is
// logged and one slot is skipped, so both area commands still run.
TEST_F(Dispatch, CustomCommandsConsumeWhatTheyReturnWhenValid)
{
    ASSERT_EQ(Quon_GpuSetCustomCommand(0x10, Answer, &g_answer), 0);
    struct Row {
        int answer;
        std::vector<std::string> calls;
        const char *warning;
    } rows[] = {
        {1, {"areaStart 1,1", "areaEnd 2,2"}, nullptr},
        {2, {"areaEnd 2,2"}, nullptr},
        {3, {}, nullptr},
        {0, {"areaStart 1,1", "areaEnd 2,2"}, "custom command 10 returned invalid length 0"},
        {4, {"areaStart 1,1", "areaEnd 2,2"}, "custom command 10 returned invalid length 4"},
        {-7, {"areaStart 1,1", "areaEnd 2,2"}, "custom command 10 returned invalid length -7"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.answer);
        g_answer = r.answer;
        g_seen_left.clear();
        Fake.calls.clear();
        std::string log = Decode({"", {0x10000000, 0xE3000401u, 0xE4000802u}, {}, nullptr});
        EXPECT_EQ(DrawingCalls(), r.calls);
        // The handler must be called once per stream, with a count that includes its own slot.
        EXPECT_EQ(g_seen_left, std::vector<int>{3});
        if (r.warning)
            EXPECT_NE(log.find(r.warning), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
}

TEST_F(Dispatch, CustomTableRefusesCommandsPastTheByteAndDropsUserWithoutHandler)
{
    // The table is indexed by the command byte, so 256 is the first number refused.
    EXPECT_EQ(Quon_GpuSetCustomCommand(256, Answer, nullptr), -1);
    EXPECT_EQ(Quon_GpuSetCustomCommand(0xFFFFFFFFu, Answer, nullptr), -1);
    // A null handler is accepted and empties the entry. The user pointer passed with it is not
    // kept, and the command is then reported as unsupported.
    EXPECT_EQ(Quon_GpuSetCustomCommand(0x90, nullptr, &g_answer), 0);
    EXPECT_EQ(GpuQueue.custom[0x90].user, nullptr);
    std::string log = Decode({"", {0x90000000}, {}, nullptr});
    EXPECT_NE(log.find("unsupported command 90"), std::string::npos) << log;
}
