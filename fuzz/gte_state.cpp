// The geometry engine's block: whatever a load takes in, the next command runs on it, and the
// state saves, loads and saves to the same bytes before and after.
#include "fuzz/fuzz_support.h"
#include "quon/libgte/gte.h"

#include <initializer_list>

static int32_t g_size;
static FuzzBytes g_start;

static void save(void *block)
{
    SaveGeometryState(block);
}

static bool load(const void *block)
{
    LoadGeometryState(block);
    return true;
}

void FuzzSetUp(void)
{
    InitGeometry();
    g_size = GeometryStateSize();
    g_start.resize(static_cast<size_t>(g_size));
    SaveGeometryState(g_start.data());
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    LoadGeometryState(g_start.data());
    // After the block, the command word run after the load: a perspective transform, then a
    // triple transform with the saturation and matrix bits set.
    FuzzBytes block = g_start;
    for (uint8_t b : {0x01, 0x00, 0x00, 0x00}) block.push_back(b);
    seeds.push_back(block);
    SetGeometryOffset(160, 120);
    SetScreenDistance(512);
    TransformMatrix m = {{{4096, 0, 0}, {0, 2896, -2896}, {0, 2896, 2896}}, 0, {10, -20, 900}};
    SetRotationMatrix(&m);
    SetTranslationVector(&m);
    ShortVector v[3] = {{100, 0, 0, 0}, {0, 100, 50, 0}, {-100, -30, 0, 0}};
    LoadVertices(&v[0], &v[1], &v[2]);
    PerspectiveTransformTripleCore();
    SaveGeometryState(block.data());
    block[static_cast<size_t>(g_size)] = 0x30;
    block[static_cast<size_t>(g_size) + 1] = 0x04;
    block[static_cast<size_t>(g_size) + 2] = 0x08;
    seeds.push_back(block);
    LoadGeometryState(g_start.data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < static_cast<size_t>(g_size) + 4) return 0;
    LoadGeometryState(data);
    FuzzCheckSaveLoadSave(static_cast<size_t>(g_size), save, load);
    const uint8_t *word = data + g_size;
    ExecuteGeometryCommand(word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24);
    FuzzCheckSaveLoadSave(static_cast<size_t>(g_size), save, load);
    return 0;
}
