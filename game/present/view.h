#pragma once
// The 3D view: camera settings, projection, the view matrix and the current
// matrix through which the fields and effects place their models. The
// matrices live in the board's 4 KB page, which the save states carry.
#include "game/main/ram_layout.h"
#include "quon/libgte/gte.h"

#include <cstddef>
#include <cstdint>

constexpr int VIEW_STACK_ROOM = (0x1000 - 0x2A4) / 32;

struct ViewWorkArea {
    uint8_t scratch[0x100];
    TransformMatrix view;
    TransformMatrix current;
    TransformMatrix rotation;
    TransformMatrix identity;
    uint8_t reserved_180[32];
    TransformMatrix light_direction;
    TransformMatrix light_colour;
    uint8_t reserved_1e0[16];
    LongVector projection_scale;
    uint8_t pad_1fc[4];
    ShortVector vertex;
    uint8_t pad_208[8];
    uint8_t reserved_210[32];
    int16_t look_at_angles[3];
    uint8_t pad_236[2];
    uint8_t light_colour_bytes[3];
    uint8_t pad_23b;
    uint32_t screen_xy[3];
    uint8_t pad_248[24];
    TransformMatrix translation;
    TransformMatrix projection;
    int16_t stack_spare;
    int16_t stack_depth;
    TransformMatrix stack[VIEW_STACK_ROOM];
};
static_assert(offsetof(ViewWorkArea, view) == 0x100 && offsetof(ViewWorkArea, identity) == 0x160);
static_assert(offsetof(ViewWorkArea, light_direction) == 0x1A0 && offsetof(ViewWorkArea, projection_scale) == 0x1F0);
static_assert(offsetof(ViewWorkArea, vertex) == 0x200 && offsetof(ViewWorkArea, look_at_angles) == 0x230);
static_assert(offsetof(ViewWorkArea, light_colour_bytes) == 0x238 && offsetof(ViewWorkArea, screen_xy) == 0x23C);
static_assert(offsetof(ViewWorkArea, translation) == 0x260 && offsetof(ViewWorkArea, projection) == 0x280);
static_assert(offsetof(ViewWorkArea, stack_depth) == 0x2A2 && sizeof(ViewWorkArea) <= VIEW_WORK_AREA_SIZE);

// Field of view in tenths of a degree, view angle (4096 a turn), distance, height.
struct CameraSettings {
    int16_t projection;
    int16_t angle;
    int16_t distance;
    int16_t height;
};
extern CameraSettings Camera;

ViewWorkArea *view_work_area(void);

void init_view_matrices(void);
void set_default_camera(void);
void set_camera_projection(int32_t fov, int32_t x_scale);
void set_camera_look_at(int32_t ex, int32_t ey, int32_t ez, int32_t tx, int32_t ty, int32_t tz, int32_t roll);
void load_current_matrix(const TransformMatrix *m);
void translate_current_matrix(int32_t x, int32_t y, int32_t z);
void scale_current_matrix(int32_t x, int32_t y, int32_t z);
void rotate_current_matrix(const ShortVector *angles);
void rotate_current_matrix_axis(int32_t angle, char axis);
