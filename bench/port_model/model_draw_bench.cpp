// Drawing a model of many faces per frame, in the game's own data (in place) and
// from console RAM (copied into the arena), with the table cleared each frame.
#include "port/board_memory.h"
#include "port/model_render.h"
#include "quon/libgte/gte.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

// The three 8-byte vertices fit inside a record in both layouts: 68 + 24 = 92 of 104 bytes, and 44
// + 24 = 68 of 76.
enum { FACES = 2000, HOST_RECORD = 104, HOST_VERTEX = 68, CONSOLE_RECORD = 76, CONSOLE_VERTEX = 44 };

static void set_up_geometry()
{
    InitGeometry();
    SetGeometryOffset(160, 120);
    SetScreenDistance(256);
    // 4096 is 1.0 in the matrix's fixed point, so this is the identity with no translation and
    // model coordinates are view coordinates.
    TransformMatrix m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, 0, {0, 0, 0}};
    SetRotationMatrix(&m);
    SetTranslationVector(&m);
}

// Flat triangles (kind 0x20) spread over the screen and over depth.
static void fill_records(uint8_t *records, int stride, int vertex)
{
    // A grid of 40 columns and 50 rows, with z in 1000..6999. Face 41 starts at (-950, -960,
    // 2517). As 37 shares no factor with 6000, no two of the 2000 faces have the same depth.
    for (int i = 0; i < FACES; i++) {
        int16_t x = static_cast<int16_t>((i % 40) * 50 - 1000), y = static_cast<int16_t>((i / 40) * 40 - 1000);
        int16_t z = static_cast<int16_t>(1000 + (i * 37) % 6000);
        ShortVector v[3] = {
            {x, y, z, 0}, {static_cast<int16_t>(x + 40), y, z, 0}, {x, static_cast<int16_t>(y + 40), z, 0}};
        memcpy(records + i * stride + vertex, v, sizeof v);
    }
}

static void header(uint8_t *at, uint16_t count)
{
    const uint16_t code = 0x20;
    memcpy(at, &count, 2);
    memcpy(at + 2, &code, 2);
}

static void BM_HostModel(benchmark::State &state)
{
    set_up_geometry();
    // The host list has an 8-byte header before its records, where the console list has 4;
    // header() fills only the first four bytes and the rest stay zero.
    std::vector<uint8_t> list(8 + FACES * HOST_RECORD + 8, 0);
    header(list.data(), FACES);
    fill_records(list.data() + 8, HOST_RECORD, HOST_VERTEX);
    auto *ot = reinterpret_cast<OrderingTableEntry *>(ConsoleRamImage + MODEL_OT_BUFFER0);
    for (auto _ : state) {
        // Clearing inside the loop keeps each pass from adding to the previous pass's chains.
        PortClearOTagHook(ot, 1050);
        PortModelDraw(list.data(), ot, 0);
    }
    state.SetItemsProcessed(state.iterations() * FACES);
}
BENCHMARK(BM_HostModel);

static void BM_ConsoleModel(benchmark::State &state)
{
    set_up_geometry();
    uint8_t *list = ConsoleRamImage + 0x100000;
    // This memory is shared and may hold old data, so the fields that header() and fill_records()
    // leave alone are zeroed first.
    memset(list, 0, 4 + FACES * CONSOLE_RECORD);
    header(list, FACES);
    fill_records(list + 4, CONSOLE_RECORD, CONSOLE_VERTEX);
    auto *ot = reinterpret_cast<OrderingTableEntry *>(ConsoleRamImage + MODEL_OT_BUFFER1);
    for (auto _ : state) {
        PortClearOTagHook(ot, 1050);
        PortModelDraw(list, ot, 1);
    }
    state.SetItemsProcessed(state.iterations() * FACES);
}
BENCHMARK(BM_ConsoleModel);

BENCHMARK_MAIN();
