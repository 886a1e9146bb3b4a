#pragma once
// The TMD model locator, bounded by the bytes the caller says the model holds.
#include <cstdint>

// The object's primitive count and its three tables, or -1 (with a message, the
// outputs untouched) when the index is past the model's count or the object's
// tables lie outside the file.
int32_t get_tmd_addr(const void *tmd, uint64_t size, int32_t object, const void **primitives, const void **vertices,
                     const void **normals);
int32_t GetTmdObject(const void *tmd, uint64_t size, int32_t object);
extern const void *TmdPrimitives;
extern const void *TmdVertices;
extern const void *TmdNormals;
