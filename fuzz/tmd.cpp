// The TMD locator: for every object index, the tables it hands out lie inside the model.
#include "sdklib/tmd.h"
#include "fuzz/fuzz_support.h"

#include <cstring>

static void put32(FuzzBytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// `objects` objects each with its own vertices, normals and primitives after the records.
static FuzzBytes make_tmd(uint32_t objects)
{
    // Offsets in a record count from byte 12, just after the header. With 3 objects the records
    // take 84 bytes, so object 1 has its vertices at 148, normals at 164 and primitives at 180,
    // within its own 64 bytes.
    FuzzBytes b;
    put32(b, 0x41);
    put32(b, 0);
    put32(b, objects);
    uint32_t tables = 28 * objects;
    for (uint32_t o = 0; o < objects; o++) {
        uint32_t at = tables + o * 64;
        uint32_t record[7] = {at, 2, at + 16, 2, at + 32, 2, 0};
        for (uint32_t word : record) put32(b, word);
    }
    for (uint32_t i = 0; i < objects * 64; i++) b.push_back(static_cast<uint8_t>(i));
    return b;
}

void FuzzSetUp(void) {}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    seeds.push_back(make_tmd(1));
    seeds.push_back(make_tmd(3));
    FuzzBytes before = make_tmd(1);
    uint32_t back = static_cast<uint32_t>(-12);
    memcpy(before.data() + 12, &back, 4); // vertices at the start of the file
    seeds.push_back(before);
}

static bool inside(const uint8_t *data, size_t size, const void *p, uint64_t bytes)
{
    const uint8_t *q = static_cast<const uint8_t *>(p);
    // The pointer is placed within the data before the subtraction, and the length is compared
    // with what remains, so no sum can overflow. An empty table may sit exactly at the end.
    return q >= data && q <= data + size && bytes <= static_cast<uint64_t>(data + size - q);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 12) return 0;
    uint32_t count;
    memcpy(&count, data + 8, 4);
    uint32_t objects = count < 64 ? count : 64;
    // Also tries -1 and the index equal to the capped count; the cap of 64 bounds the work for a
    // huge count.
    for (int32_t o = -1; o <= static_cast<int32_t>(objects); o++) {
        const void *p = nullptr, *v = nullptr, *n = nullptr;
        int32_t primitives = get_tmd_addr(data, size, o, &p, &v, &n);
        if (primitives < 0) continue;
        uint32_t record[6];
        memcpy(record, data + 12 + 28 * o, sizeof record);
        // Vertices and normals take 8 bytes each, primitives are counted in 4-byte words, and the
        // 64-bit products cannot wrap.
        FUZZ_CHECK(inside(data, size, v, 8ull * record[1]));
        FUZZ_CHECK(inside(data, size, n, 8ull * record[3]));
        FUZZ_CHECK(inside(data, size, p, 4ull * record[5]));
    }
    return 0;
}
