/*
 * Locates one object's primitive, vertex and normal tables inside a TMD held in memory.
 * get_tmd_addr copies out the header and the object's record, checks both against the given size,
 * passes each table to table_fits, and stores the three pointers last. GetTmdObject runs the same
 * lookup into the three globals, so they point into the model of the last successful call and that
 * model must outlive their use.
 */
#include "sdklib/tmd.h"

#include "quon/libgpu/libgpu.h"
#include "quon/log/log.h"

#include <cstring>

#define READER_TRACE(...) Quon_Log(LOG_INFO, "sdklib\\src\\libgpu\\tmd", __LINE__, __func__, __VA_ARGS__)

const void *TmdPrimitives;
const void *TmdVertices;
const void *TmdNormals;

// Sizes in bytes: object 2's record starts at 12 + 2 * 28 = 68. A primitive takes at least 4
// bytes, so its table check is a lower bound.
enum { TMD_HEADER = 12, TMD_OBJECT = 28, TMD_ITEM = 8, TMD_PRIMITIVE_MIN = 4 };

struct TmdObjectRecord {
    int32_t vertexOffset;
    uint32_t vertexCount;
    int32_t normalOffset;
    uint32_t normalCount;
    int32_t primitiveOffset;
    uint32_t primitiveCount;
    int32_t scale;
};
static_assert(sizeof(TmdObjectRecord) == TMD_OBJECT);

// A table of count items of at least `item` bytes, at a signed offset from the object
// table: it may lie before the table as long as it stays inside the file.
static bool table_fits(int32_t offset, uint32_t count, uint64_t item, uint64_t size)
{
    // With size 100 and offset 28 the table starts at 40 and 60 bytes remain, so 7 items of 8 fit
    // and 8 do not. The sums are 64-bit, so a large count cannot wrap.
    int64_t start = TMD_HEADER + static_cast<int64_t>(offset);
    if (start < 0 || static_cast<uint64_t>(start) > size) return false;
    return count * item <= size - static_cast<uint64_t>(start);
}

int32_t get_tmd_addr(const void *tmd, uint64_t size, int32_t object, const void **primitives, const void **vertices,
                     const void **normals)
{
    const uint8_t *p = static_cast<const uint8_t *>(tmd);
    uint32_t head[3];
    if (!p || size < TMD_HEADER) {
        QUON_LOGE("TMD of %llu bytes has no header", (unsigned long long)size);
        return -1;
    }
    memcpy(head, p, sizeof head);
    // The count in the header is the file's own claim, so the record itself must fit too: object 0
    // needs 12 + 28 = 40 bytes.
    if (object < 0 || static_cast<uint32_t>(object) >= head[2] ||
        TMD_HEADER + (static_cast<uint64_t>(object) + 1) * TMD_OBJECT > size) {
        QUON_LOGE("TMD object %d is past the model's %u objects (%llu bytes)", object, head[2],
                  (unsigned long long)size);
        return -1;
    }
    TmdObjectRecord o;
    memcpy(&o, p + TMD_HEADER + static_cast<uint64_t>(object) * TMD_OBJECT, sizeof o);
    if (GetGraphDebug() >= 2) {
        READER_TRACE("analizing TMD...\n");
        READER_TRACE("\tid=%08X, flags=%d, nobj=%d, objid=%d\n", head[0], (int)head[1], (int)head[2], object);
        READER_TRACE("\tvert=%08X, nvert=%d\n", (unsigned)o.vertexOffset, (int)o.vertexCount);
        READER_TRACE("\tnorm=%08X, nnorm=%d\n", (unsigned)o.normalOffset, (int)o.normalCount);
        READER_TRACE("\tprim=%08X, nprim=%d\n", (unsigned)o.primitiveOffset, (int)o.primitiveCount);
    }
    if (!table_fits(o.vertexOffset, o.vertexCount, TMD_ITEM, size) ||
        !table_fits(o.normalOffset, o.normalCount, TMD_ITEM, size) ||
        !table_fits(o.primitiveOffset, o.primitiveCount, TMD_PRIMITIVE_MIN, size)) {
        QUON_LOGE("TMD object %d claims tables past the model's %llu bytes", object, (unsigned long long)size);
        return -1;
    }
    const uint8_t *table = p + TMD_HEADER;
    *primitives = table + o.primitiveOffset;
    *vertices = table + o.vertexOffset;
    *normals = table + o.normalOffset;
    return static_cast<int32_t>(o.primitiveCount);
}

int32_t GetTmdObject(const void *tmd, uint64_t size, int32_t object)
{
    return get_tmd_addr(tmd, size, object, &TmdPrimitives, &TmdVertices, &TmdNormals);
}
