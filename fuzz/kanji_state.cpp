// The text printer's block: a load that is accepted leaves streams that print and flush
// inside the printer's own pools, and a state that saves, loads and saves to the same bytes
// before and after a print and a flush on every stream.
//
// Inputs hold the streams' pointers as if the pools lay at FAKE_BASE, and the target moves
// them to the running pools as a state file's reader would, so seeds written by one run
// still name the pools of the next.
#include "fuzz/fuzz_support.h"
#include "port/kanji.h"
#include "port/kanji_pools.h"
#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"

#include <cstring>

constexpr uint64_t FAKE_BASE = 0x10000000u;
static FuzzBytes g_start(KANJI_STATE_SIZE);

static void save(void *block)
{
    PortKanjiStateSave(static_cast<uint8_t *>(block));
}

static bool load(const void *block)
{
    return PortKanjiStateLoad(block) == 0;
}

static size_t pointer_field(int stream, int which)
{
    return stream * sizeof(KanjiStream) + (which ? offsetof(KanjiStream, text) : offsetof(KanjiStream, sprites));
}

// Moves the streams' pointers from one base of the pools to another.
static void move_pointers(uint8_t *block, uint64_t from, uint64_t to)
{
    for (int s = 0; s < KANJI_STREAMS; s++)
        for (int which = 0; which < 2; which++) {
            uint64_t v;
            memcpy(&v, block + pointer_field(s, which), 8);
            if (v >= from && v - from < sizeof(KanjiPools)) v = v - from + to;
            memcpy(block + pointer_field(s, which), &v, 8);
        }
}

static uint64_t pools_address(void)
{
    return reinterpret_cast<uintptr_t>(&Kanji);
}

void FuzzSetUp(void)
{
    static const GpuKernelHooks hooks = {ResetInterrupts, SetDmaChannelCallback, GetVideoStandard};
    Quon_GpuSetKernelHooks(&hooks);
    ResetGraph(0);
    PortKanjiStateSave(g_start.data());
}

static void print_and_flush_everywhere(void)
{
    for (int s = -1; s < KANJI_STREAMS; s++) {
        PortKanjiPrint(s, "A~pb\x82\xa0\t%d\n", s);
        PortKanjiFlush(s);
    }
    DrawSync(0);
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    PortKanjiOpen(16, 16, 256, 64, 704, 0, 768, 256, 1, 40);
    PortKanjiOpen(16, 100, 64, 32, 704, 256, 768, 257, 0, 8);
    auto add = [&seeds] {
        FuzzBytes block(KANJI_STATE_SIZE);
        PortKanjiStateSave(block.data());
        move_pointers(block.data(), pools_address(), FAKE_BASE);
        seeds.push_back(block);
    };
    add();
    PortKanjiPrint(0, "STAKKO\n~pabc \x88\x9f");
    PortKanjiPrint(1, "12345678");
    add();
    PortKanjiFlush(0);
    add();
    PortKanjiReset(0);
    PortKanjiOpen(0, 0, 320, 240, 640, 0, 768, 258, 1, 300);
    PortKanjiPrint(0, "%0256d", 7);
    PortKanjiFlush(0);
    add();
    PortKanjiStateLoad(g_start.data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A shorter input is padded with zeros.
    static FuzzBytes block(KANJI_STATE_SIZE);
    memset(block.data(), 0, block.size());
    memcpy(block.data(), data, size < block.size() ? size : block.size());
    move_pointers(block.data(), FAKE_BASE, pools_address());
    FUZZ_CHECK(PortKanjiStateLoad(g_start.data()) == 0);
    if (PortKanjiStateLoad(block.data()) != 0) return 0;
    FuzzCheckSaveLoadSave(KANJI_STATE_SIZE, save, load);
    print_and_flush_everywhere();
    FUZZ_CHECK(Kanji.glyphs <= KANJI_FLUSH_GLYPHS);
    FuzzCheckSaveLoadSave(KANJI_STATE_SIZE, save, load);
    return 0;
}
