// The "gte" save-state block: the register file as it lies (see GeometryRegisters).

#include "quon/libgte/gte_internal.h"

#include <cstring>

int32_t GeometryStateSize()
{
    return GEOMETRY_STATE_SIZE;
}

void SaveGeometryState(void *block)
{
    std::memcpy(block, &g_gte, GEOMETRY_STATE_SIZE);
}

void LoadGeometryState(const void *block)
{
    std::memcpy(&g_gte, block, GEOMETRY_STATE_SIZE);
    g_gte.unused = 0;
}
