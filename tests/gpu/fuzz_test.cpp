// Random word streams into the dispatcher and random chains into the queue.
// Every buffer is allocated to its exact size, so the sanitizer build catches
// any read past what was handed over.
#include "gpu_fixture.h"

#include <cstring>
#include <memory>
#include <random>

class Fuzz : public GpuTest {};

namespace {

const uint8_t k_interesting[] = {0x00, 0x01, 0x02, 0x03, 0x1F, 0x20, 0x24, 0x28, 0x2C, 0x30, 0x34, 0x38,
                                 0x3C, 0x40, 0x48, 0x4C, 0x50, 0x58, 0x5C, 0x60, 0x64, 0x68, 0x7C, 0x7F,
                                 0x80, 0x9F, 0xA0, 0xC0, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xFF};

std::mt19937 g_random;

uint64_t RandomSlot(void)
{
    uint32_t word = static_cast<uint32_t>(g_random());
    if (g_random() % 4 != 0) {
        uint8_t c = k_interesting[g_random() % sizeof k_interesting];
        word = (word & 0x00FFFFFFu) | uint32_t(c) << 24;
    }
    uint64_t high = g_random() % 8 == 0 ? uint64_t(g_random()) << 32 : 0;
    return high | word;
}

int g_custom_calls;

// A handler that answers anything, sane or not, after reading what it was given.
int Wild(const uint64_t *slot, int left, void *)
{
    g_custom_calls++;
    uint64_t sum = 0;
    for (int k = 0; k < left; k++) sum += slot[k];
    (void)sum;
    return static_cast<int>(g_random() % (left + 6)) - 3;
}

} // namespace

TEST_F(Fuzz, RandomStreamsStayInsideWhatWasQueued)
{
    for (unsigned c : {0x03u, 0x1Fu, 0x9Fu, 0xE0u, 0xFFu}) Quon_GpuSetCustomCommand(c, Wild, nullptr);
    g_random.seed(20261219);
    g_custom_calls = 0;
    std::string log = CaptureLog([] {
        for (int round = 0; round < 4000; round++) {
            int count = 1 + static_cast<int>(g_random() % 48);
            std::unique_ptr<uint64_t[]> slots(new uint64_t[count]);
            for (int k = 0; k < count; k++) slots[k] = RandomSlot();
            DispatchPackets(slots.get(), count);
        }
    });
    EXPECT_GT(g_custom_calls, 0);
    EXPECT_NE(log.find("returned invalid length"), std::string::npos);
    EXPECT_NE(log.find("needs"), std::string::npos) << "some fills or copies were cut short";
}

namespace {

// A packet of either body form with a random command, sized exactly; one
// claiming more than the queue holds has no body at all.
std::unique_ptr<uint8_t[]> RandomPacket(void)
{
    uint64_t length = g_random() % 40;
    if (g_random() % 50 == 0) length = 16385 + g_random() % 100000;
    uint8_t command = static_cast<uint8_t>(RandomSlot() >> 24);
    size_t body = length > GPU_QUEUE_SLOTS ? 0 : length * (PacketIsSlotted(command) ? 8 : 4);
    std::unique_ptr<uint8_t[]> p(new uint8_t[sizeof(PacketHeader) + body]);
    for (size_t k = 0; k < body; k += 4) {
        uint32_t word = static_cast<uint32_t>(RandomSlot());
        memcpy(p.get() + sizeof(PacketHeader) + k, &word, 4);
    }
    if (body > 0) p[19] = command;
    PacketHeader head = {PACKET_END, length};
    memcpy(p.get(), &head, sizeof head);
    return p;
}

} // namespace

TEST_F(Fuzz, RandomChainsNeverOverfillTheQueue)
{
    g_random.seed(7);
    BeginLogCapture();
    for (int round = 0; round < 300; round++) {
        std::vector<std::unique_ptr<uint8_t[]>> packets;
        int n = 1 + static_cast<int>(g_random() % 600);
        for (int k = 0; k < n; k++) packets.push_back(RandomPacket());
        for (int k = 0; k + 1 < n; k++) {
            uint64_t next = reinterpret_cast<uintptr_t>(packets[k + 1].get());
            memcpy(packets[k].get(), &next, sizeof next);
        }
        GPU_Enqueue(packets[0].get());
        EXPECT_LE(GpuQueue.count, GPU_QUEUE_SLOTS);
        if (round % 3 == 0) DrawSync(0);
    }
    DrawSync(0);
    std::string log = EndLogCapture();
    EXPECT_EQ(GpuQueue.count, 0);
    EXPECT_NE(log.find("GPU queue full, flushing"), std::string::npos);
    EXPECT_NE(log.find("likely corrupted"), std::string::npos);
}
