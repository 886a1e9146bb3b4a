// The model renderer's block: a load that is accepted leaves arena fills that the next draw
// extends without writing past an arena, and a state that saves, loads and saves to the same
// bytes before and after that draw.
#include "fuzz/fuzz_support.h"
#include "port/board_memory.h"
#include "port/model_render.h"
#include "quon/libgte/gte.h"

#include <cstring>

static FuzzBytes g_saved(MODEL_STATE_SIZE);
// A console-format list of two flat triangles (kind 0x24), one each way round.
static const uint32_t k_list_at = 0x100000;
static OrderingTableEntry *const g_ot = reinterpret_cast<OrderingTableEntry *>(ConsoleRamImage + MODEL_OT_BUFFER0);

static void save(void *block)
{
    PortModelStateSave(block);
}

static bool load(const void *block)
{
    return PortModelStateLoad(block) == 0;
}

static void put_triangle(uint8_t *record, int turn)
{
    const int16_t corners[3][3] = {{-50, -50, 0}, {50, -50, 0}, {0, 50, 0}};
    for (int c = 0; c < 3; c++) {
        ShortVector v = {corners[c][0], corners[c][1], corners[c][2], 0};
        if (turn) v.x = static_cast<int16_t>(-v.x);
        memcpy(record + 64 + 8 * c, &v, sizeof v);
    }
    record[3] = 0x20; // flat triangle packet code
}

void FuzzSetUp(void)
{
    InitGeometry();
    SetGeometryOffset(160, 120);
    SetScreenDistance(256);
    TransformMatrix m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, 0, {0, 0, 600}};
    SetRotationMatrix(&m);
    SetTranslationVector(&m);
    uint8_t *list = ConsoleRamImage + k_list_at;
    const uint16_t head[2] = {2, 0x24};
    memcpy(list, head, sizeof head);
    put_triangle(list + 4, 0);
    put_triangle(list + 4 + 96, 1);
    PortClearOTagHook(g_ot, 1024);
}

static void draw(void)
{
    PortModelDraw(ConsoleRamImage + k_list_at, g_ot, 0);
    PortModelDraw(ConsoleRamImage + k_list_at, g_ot, 1);
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    PortClearOTagHook(g_ot, 1024);
    PortModelStateSave(g_saved.data());
    seeds.emplace_back(g_saved.begin(), g_saved.begin() + 16);
    for (int frames = 0; frames < 3; frames++) {
        draw();
        int used = PortModelStateSave(g_saved.data());
        seeds.emplace_back(g_saved.begin(), g_saved.begin() + used);
    }
    PortClearOTagHook(g_ot, 1024);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The block is as long as its owner says; a shorter input is padded with zeros.
    static FuzzBytes block(MODEL_STATE_SIZE);
    memset(block.data(), 0, block.size());
    memcpy(block.data(), data, size < block.size() ? size : block.size());
    ClearOTagR(g_ot, 1024);
    if (PortModelStateLoad(block.data()) != 0) return 0;
    FuzzCheckSaveLoadSave(MODEL_STATE_SIZE, save, load);
    draw();
    FUZZ_CHECK(PortModelArenaFill(0) <= MODEL_ARENA_SIZE && PortModelArenaFill(1) <= MODEL_ARENA_SIZE);
    FuzzCheckSaveLoadSave(MODEL_STATE_SIZE, save, load);
    return 0;
}
