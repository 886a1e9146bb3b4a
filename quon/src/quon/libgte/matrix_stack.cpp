// Saved copies of the whole rotation record (rotation, pad, translation).

#include "quon/libgte/gte_internal.h"
#include "quon/log/log.h"

// Saves and restores the rotation record in last-in, first-out order. depth is both the number of
// saved entries and the index of the next free one, and starts at 0. A push when full or a pop
// when empty logs an error and changes nothing.
struct MatrixStack {
    TransformMatrix entry[MATRIX_STACK_SIZE];
    int32_t depth;
};

static MatrixStack g_matrix_stack;

void PushMatrix()
{
    if (g_matrix_stack.depth >= MATRIX_STACK_SIZE) {
        QUON_LOGE("Can't push matrix,stack(max 20) is full!");
        return;
    }
    g_matrix_stack.entry[g_matrix_stack.depth++] = g_gte.rotation;
}

void PopMatrix()
{
    if (g_matrix_stack.depth <= 0) {
        QUON_LOGE("Can't pop matrix,stack is empty!");
        return;
    }
    g_gte.rotation = g_matrix_stack.entry[--g_matrix_stack.depth];
}
