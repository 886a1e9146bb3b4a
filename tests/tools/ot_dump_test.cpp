/*
 * Builds small packet chains by hand and compares the text PortOtDump writes for them with exact
 * expected lines. The fixture clears two tables of 1050 entries, link hangs packets on entries,
 * and dump collects the output in a string. Chains that start at a packet of their own cover the
 * ways a walk ends: an end mark, a null link and a loop.
 */
#include "port/tools/ot_dump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifdef _WIN32
// Windows has no stream into memory: a temporary file, read back.
static std::string dump(const void *chain, const OrderingTableEntry *const tables[2])
{
    FILE *out = tmpfile();
    PortOtDump(out, chain, tables, 1050);
    // The position after the last write is the length of the text, so it has to be taken before
    // rewind.
    std::string s(static_cast<size_t>(ftell(out)), '\0');
    rewind(out);
    s.resize(fread(s.data(), 1, s.size(), out));
    fclose(out);
    return s;
}
#else
static std::string dump(const void *chain, const OrderingTableEntry *const tables[2])
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    PortOtDump(out, chain, tables, 1050);
    // Closing flushes the stream and settles text and size; the buffer then belongs to the caller,
    // who frees it.
    fclose(out);
    std::string s(text, size);
    free(text);
    return s;
}
#endif

struct Packet {
    PacketHeader head;
    uint32_t words[16];
};

// At most 16 words fit. The ones not given stay zero because the tests value-initialise their
// packets.
static void link(OrderingTableEntry *entry, Packet *packet, uint64_t length, std::initializer_list<uint32_t> words)
{
    packet->head.length = length;
    int i = 0;
    for (uint32_t w : words) packet->words[i++] = w;
    AddPrimitive(entry, packet);
}

class OtDump : public testing::Test {
  protected:
    void SetUp() override
    {
        ClearOTagR(a, 1050);
        ClearOTagR(b, 1050);
    }
    OrderingTableEntry a[1050], b[1050];
    const OrderingTableEntry *tables[2] = {a, b};
};

TEST_F(OtDump, NamesEachPacketByTheEntryItHangsFrom)
{
    Packet quad{}, mode{}, tile{}, big{};
    link(&b[0x419], &quad, 5, {0x28302010, 0x00100020, 0x00300040, 0x00500060, 0x00700080});
    // Linked second but printed first: AddPrimitive puts a packet ahead of those already on the
    // entry. 0x419 is 1049, the entry where the dump starts.
    link(&b[0x419], &tile, 3, {0x60ff0000, 0x00080008, 0x00100010});
    link(&b[0x005], &mode, 1, {0xe100020a, 0x00000000});
    // Of the 13 words 12 are printed: the first as code and colour, then 1 to 0xb. The low byte
    // comes first in rgb, so 0x2c010203 reads 030201.
    link(&b[0x003], &big, 13, {0x2c010203, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(dump(&b[1049], tables),
              "  ot[419] ?+0x0 len  3 code 60 rgb 0000ff : 00080008 00100010\n"
              "  ot[419] ?+0x0 len  5 code 28 rgb 102030 : 00100020 00300040 00500060 00700080\n"
              "  ot[005] ?+0x0 len  1 code e1 rgb 0a0200 : 00000000\n"
              "  ot[003] ?+0x0 len 13 code 2c rgb 030201 : 00000001 00000002 00000003 00000004 00000005 00000006 "
              "00000007 00000008 00000009 0000000a 0000000b\n"
              "  ot[000] ?+0x0 len  4 code 00 rgb 000000 : 00000000 00000000 00000000 00000000\n");
}

TEST_F(OtDump, APacketOutsideBothTablesBeforeAnyEntryHasNoEntry)
{
    Packet lone{};
    lone.head.next = PACKET_END;
    lone.head.length = 2;
    lone.words[0] = 0x40aabbcc;
    lone.words[1] = 0x12345678;
    EXPECT_EQ(dump(&lone, tables), "  ot[ffffffff] ?+0x0 len  2 code 40 rgb ccbbaa : 12345678\n");
}

TEST_F(OtDump, StopsAtANullLink)
{
    Packet first{}, second{};
    first.head = {reinterpret_cast<uint64_t>(&second), 1};
    first.words[0] = 0x60000000;
    second.head = {0, 1};
    second.words[0] = 0x64000000;
    EXPECT_EQ(dump(&first, tables), "  ot[ffffffff] ?+0x0 len  1 code 60 rgb 000000 :\n"
                                    "  ot[ffffffff] ?+0x0 len  1 code 64 rgb 000000 :\n");
}

TEST_F(OtDump, ALoopedChainEndsAfterItsPacketLimit)
{
    Packet loop{};
    loop.head = {reinterpret_cast<uint64_t>(&loop), 1};
    loop.words[0] = 0x60000000;
    std::string text = dump(&loop, tables);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), OT_DUMP_MAX_PACKETS);
}
