// Sound RAM: the allocation table, transfer starts, FIFO bursts and the bits of
// one voice each.
#include "tests/sound/sound_fixture.h"

#include "quon/spu/spu.h"

#include <cstring>
#include <memory>

// Drives the sound RAM allocator, the transfer path and the per-voice bit registers through the
// library's calls, then checks table entries, traced register writes or the processor's RAM. The
// allocation scenarios run as data: a list of steps is replayed against a fresh table, which is
// compared up to its end entry. The transfer tests set a start address, write bytes and read the
// result back from the trace or from RAM. Comparing whole tables needs this equality, and it stays
// outside the unnamed namespace so that argument-dependent lookup finds it for SoundRamEntry.
bool operator==(const SoundRamEntry &a, const SoundRamEntry &b)
{
    return a.start == b.start && a.size == b.size;
}

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the namespace of
// SoundRamEntry. Hex keeps the flag bits readable beside the address they are combined with.
void PrintTo(const SoundRamEntry &e, std::ostream *os)
{
    *os << std::hex << "{0x" << e.start << ", 0x" << e.size << "}";
}

namespace {

// One library call. The result is compared for 'a' only, so the 0 in each 'f' step is a filler.
struct Step {
    char op; // 'a' allocate size, 'f' free address
    uint32_t value;
    int32_t result; // of an allocation
};

struct AllocationCase {
    const char *name;
    // Counts table entries, the end entry included: a capacity of 4 holds three blocks and the
    // end.
    int capacity;
    std::vector<Step> steps;
    std::vector<SoundRamEntry> table; // entry 0 to the end entry afterwards
};

// Copies entries up to and including the first one that carries the end flag without the free
// flag. What lies behind it is left out of the comparison, since it may still hold the fill
// pattern or old entries. The capacity bounds the walk if no end entry is found.
std::vector<SoundRamEntry> TableUpToEnd(const SoundRamEntry *t, int capacity)
{
    std::vector<SoundRamEntry> out;
    for (int i = 0; i < capacity; i++) {
        out.push_back(t[i]);
        if ((t[i].start & (SOUND_RAM_END | SOUND_RAM_FREE)) == SOUND_RAM_END) break;
    }
    return out;
}

TEST_F(SoundTest, AllocationTableScenarios)
{
    // ALL is everything from the first block's address to the end of RAM: 0x80000 - 0x1010 =
    // 0x7EFF0.
    const uint32_t END = SOUND_RAM_END, FREE = SOUND_RAM_FREE, ALL = 0x7EFF0;
    // The end entry carries the address and size of the untouched rest. In the split case the hole
    // at 0x1110 has 0x200 bytes; taking 0x80 leaves a free entry at 0x1190 with 0x180. With only 4
    // entries there is no room for that rest, so those 0x180 bytes vanish from the table while the
    // end entry stays as it was.
    const AllocationCase cases[] = {
        {"first block, freed", 32, {{'a', 0x10000, 0x1010}, {'f', 0x1010, 0}}, {{END | 0x1010, ALL}}},
        {"first block kept", 32, {{'a', 0x10000, 0x1010}}, {{0x1010, 0x10000}, {END | 0x11010, 0x6EFF0}}},
        {"rounded to 8", 32, {{'a', 13, 0x1010}}, {{0x1010, 16}, {END | 0x1020, ALL - 16}}},
        {"below 8 refused", 32, {{'a', 7, -1}, {'a', 0, -1}}, {{END | 0x1010, ALL}}},
        {"more than the RAM refused", 32, {{'a', ALL + 8, -1}}, {{END | 0x1010, ALL}}},
        {"last block folds into the end",
         32,
         {{'a', 0x100, 0x1010}, {'a', 0x200, 0x1110}, {'f', 0x1110, 0}},
         {{0x1010, 0x100}, {END | 0x1110, ALL - 0x100}}},
        {"a hole is taken first and split",
         32,
         {{'a', 0x100, 0x1010}, {'a', 0x200, 0x1110}, {'a', 0x100, 0x1310}, {'f', 0x1110, 0}, {'a', 0x80, 0x1110}},
         {{0x1010, 0x100}, {0x1110, 0x80}, {FREE | 0x1190, 0x180}, {0x1310, 0x100}, {END | 0x1410, ALL - 0x400}}},
        {"a block too large for the hole goes to the end",
         32,
         {{'a', 0x100, 0x1010}, {'a', 0x100, 0x1110}, {'a', 0x100, 0x1210}, {'f', 0x1110, 0}, {'a', 0x180, 0x1310}},
         {{0x1010, 0x100}, {FREE | 0x1110, 0x100}, {0x1210, 0x100}, {0x1310, 0x180}, {END | 0x1490, ALL - 0x480}}},
        {"neighbouring holes merge",
         32,
         {{'a', 0x100, 0x1010}, {'a', 0x200, 0x1110}, {'a', 0x100, 0x1310}, {'f', 0x1010, 0}, {'f', 0x1110, 0}},
         {{FREE | 0x1010, 0x300}, {0x1310, 0x100}, {END | 0x1410, ALL - 0x400}}},
        {"everything freed in any order",
         32,
         {{'a', 0x100, 0x1010}, {'a', 0x200, 0x1110}, {'f', 0x1010, 0}, {'f', 0x1110, 0}},
         {{END | 0x1010, ALL}}},
        {"a full table refuses",
         4,
         {{'a', 0x100, 0x1010}, {'a', 0x100, 0x1110}, {'a', 0x100, 0x1210}, {'a', 0x100, -1}},
         {{0x1010, 0x100}, {0x1110, 0x100}, {0x1210, 0x100}, {END | 0x1310, ALL - 0x300}}},
        {"a full table drops a split's rest",
         4,
         {{'a', 0x100, 0x1010}, {'a', 0x200, 0x1110}, {'a', 0x100, 0x1310}, {'f', 0x1110, 0}, {'a', 0x80, 0x1110}},
         {{0x1010, 0x100}, {0x1110, 0x80}, {0x1310, 0x100}, {END | 0x1410, ALL - 0x400}}},
        {"the whole RAM, then nothing more, then freed",
         32,
         {{'a', ALL, 0x1010}, {'a', 8, -1}, {'f', 0x1010, 0}},
         {{END | 0x1010, ALL}}},
        {"an unknown address frees nothing",
         32,
         {{'a', 0x100, 0x1010}, {'f', 0x1018, 0}},
         {{0x1010, 0x100}, {END | 0x1110, ALL - 0x100}}},
    };
    for (const AllocationCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The fill pattern shows up in the comparison if the setup or a step fails to write an
        // entry it should.
        std::vector<SoundRamEntry> table(c.capacity, SoundRamEntry{0xDEAD, 0xBEEF});
        // The library works in the caller's array, which is why the results can be read from it
        // below. The array must outlive the steps.
        ASSERT_EQ(SoundRamTableSetup(c.capacity, table.data()), c.capacity);
        for (const Step &s : c.steps) {
            if (s.op == 'a')
                EXPECT_EQ(SoundRamAlloc(s.value), s.result) << std::hex << s.value;
            else
                SoundRamFree(s.value);
        }
        EXPECT_EQ(TableUpToEnd(table.data(), c.capacity), c.table);
    }
    EXPECT_EQ(SoundRamTableSetup(0, nullptr), 0);
}

TEST_F(SoundTest, TransferStartsAreAlignedAndBounded)
{
    // Addresses round up to 8, as 0x1013 to 0x1018. 0x7FFF9 would round to 0x80000, past the RAM,
    // and gives 0. 0x100F is refused although it would round to the valid 0x1010, so the lower
    // bound applies to the address as given.
    const struct {
        uint32_t address, result;
    } cases[] = {{0x1013, 0x1018}, {0x1010, 0x1010}, {0x7FFF8, 0x7FFF8}, {0x7FFF9, 0},
                 {0x100F, 0},      {0x100, 0},       {0x2001, 0x2008}};
    for (const auto &c : cases) {
        // A known good start goes in first, so a refused address can be seen to leave the earlier
        // one in force.
        SoundRamSetTransferStart(0x3000);
        EXPECT_EQ(SoundRamSetTransferStart(c.address), c.result) << std::hex << c.address;
        uint8_t byte = 0;
        TraceClear();
        SoundRamWrite(&byte, 1);
        // The register takes the address in units of 8 bytes: 0x1018 becomes 0x203, and after a
        // refusal the earlier 0x3000 gives 0x600.
        uint16_t expected = c.result ? (uint16_t)(c.result >> 3) : 0x3000 >> 3;
        EXPECT_EQ(TraceWritesTo(0x1A6), (std::vector<uint16_t>{expected})) << std::hex << c.address;
    }
}

TEST_F(SoundTest, AFifoTransferGoesInBurstsOf32Words)
{
    // Two full bursts of 64 bytes plus one odd byte, which still costs a whole word: 32, 32 and 1
    // words.
    const uint32_t length = 129;
    std::unique_ptr<uint8_t[]> source(new uint8_t[length]); // exact size: a read past it shows
    for (uint32_t i = 0; i < length; i++) source[i] = (uint8_t)(i * 7 + 1);
    SoundRamSetTransferMode(1);
    ASSERT_EQ(SoundRamSetTransferStart(0x2000), 0x2000u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SoundRamWrite(source.get(), length), length);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    SoundRamSetTransferMode(0);
    std::vector<int> bursts;
    int run = 0;
    // A burst is a run of data writes to 0x1A8 closed by a write to 0x1AA. Writes to 0x1AA with no
    // data before them are skipped, so the setup around the transfer adds no empty bursts.
    for (const RegisterWrite &w : g_trace.writes) {
        if (w.offset == 0x1A8) run++;
        if (w.offset == 0x1AA && run) {
            bursts.push_back(run);
            run = 0;
        }
    }
    EXPECT_EQ(bursts, (std::vector<int>{32, 32, 1}));
    // The odd last byte travels in the low half of its word with a zero above it.
    EXPECT_EQ(TraceWritesTo(0x1A8).back(), source[128]);
    EXPECT_EQ(Quon_SpuRead(0x1AA) & 0x30, 0);
    // One byte longer than the source, so the zero that pads the last word is checked too.
    uint8_t ram[130];
    Quon_SpuRamRead(0x2000, ram, sizeof ram);
    EXPECT_EQ(std::memcmp(ram, source.get(), length), 0);
    EXPECT_EQ(ram[129], 0);
}

TEST_F(SoundTest, VoiceBitsSetAndClear)
{
    // The registers are named to the call by halfword index: 202 * 2 = 0x194 and 203 * 2 = 0x196.
    Quon_SpuWrite(0x194, 0x8000);
    Quon_SpuWrite(0x196, 0x1200);
    // The result joins the low register with the low 8 bits of the high one: 0x01 and 0x8001 give
    // 0x018001. The 0x12 in the upper byte is kept in the register but left out of the result.
    EXPECT_EQ(SoundVoiceBitsSet(1, 0x010001, 202, 203), 0x018001u);
    EXPECT_EQ(Quon_SpuRead(0x194), 0x8001);
    EXPECT_EQ(Quon_SpuRead(0x196), 0x1201);
    EXPECT_EQ(SoundVoiceBitsSet(0, 0x000001, 202, 203), 0x018000u);
    EXPECT_EQ(Quon_SpuRead(0x194), 0x8000);
    // A mode other than 0 or 1 changes nothing and reports the present bits.
    EXPECT_EQ(SoundVoiceBitsSet(7, 0xFFFFFF, 202, 203), 0x018000u);
    EXPECT_EQ(Quon_SpuRead(0x196), 0x1201);
    EXPECT_EQ(SoundSetNoiseVoices(0, 0xFFFFFF), 0u);
}

TEST_F(SoundTest, TheReverbStaysOffOverAllocatedMemory)
{
    ASSERT_EQ(SoundRamAlloc(0x100), 0x1010);
    EXPECT_EQ(SoundSetReverbEnabled(1), 1);
    EXPECT_EQ(Quon_SpuRead(0x1AA) & 0x80, 0x80);
    EXPECT_EQ(SoundSetReverbEnabled(0), 0);
    EXPECT_EQ(Quon_SpuRead(0x1AA) & 0x80, 0);
    // A block reaching the work area at the end of RAM keeps the reverb off.
    ASSERT_GT(SoundRamAlloc(0x7EFF0 - 0x100), 0);
    EXPECT_EQ(SoundSetReverbEnabled(1), 0);
    EXPECT_EQ(Quon_SpuRead(0x1AA) & 0x80, 0);
    EXPECT_EQ(SoundSetReverbEnabled(2), 0);
}

TEST_F(SoundTest, AResetWithoutKeepingRamPlantsTheSilentBlock)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(SoundChipReset(0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    uint8_t block[16];
    // These 16 bytes lie directly below 0x1010, the first address the allocator hands out, so no
    // allocated block overlaps them.
    Quon_SpuRamRead(0x1000, block, sizeof block);
    for (uint8_t b : block) EXPECT_EQ(b, 7);
    for (uint32_t v = 0; v < 24; v++) EXPECT_EQ(Quon_SpuRead(16 * v + 4), 0x3FFF);
    EXPECT_EQ(Quon_SpuRead(0x1AA), 0xC000);
}

} // namespace
