/*
 * Builds the camera's view matrix and maintains the current matrix, both in a work area looked up
 * in board memory on each call. init_view_matrices must run first: later code copies its identity,
 * reads its y and z scales and relies on the translation matrix keeping an identity rotation.
 * set_camera_projection must precede set_camera_look_at, which multiplies the stored projection
 * into the view. For a model, load_current_matrix starts a chain that the translate, scale and
 * rotate calls extend in place.
 */
#include "game/present/view.h"

#include "port/board_memory.h"
#include "port/view_shims.h"

#include <cstring>

CameraSettings Camera;

ViewWorkArea *view_work_area(void)
{
    return static_cast<ViewWorkArea *>(PortBoardToHost(VIEW_WORK_AREA));
}

static void make_identity(TransformMatrix *m)
{
    memset(m, 0, sizeof *m);
    // Matrix elements are fixed point, with 4096 as 1.0.
    m->m[0][0] = m->m[1][1] = m->m[2][2] = 4096;
}

void init_view_matrices(void)
{
    ViewWorkArea *w = view_work_area();
    w->stack_depth = 0;
    w->projection_scale.y = w->projection_scale.z = 4096;
    make_identity(&w->identity);
    make_identity(&w->translation);
    memset(&w->light_direction, 0, sizeof w->light_direction);
    memset(&w->light_colour, 0, sizeof w->light_colour);
    SetGeometryOffset(160, 120);
}

// The picture's 240 lines span the field of view.
void set_camera_projection(int32_t fov, int32_t x_scale)
{
    ViewWorkArea *w = view_work_area();
    int32_t half = 11;
    // Half the field of view in 4096ths of a turn: 400 (40 degrees) gives 227. The limits keep the
    // sine off zero at the low end and the angle below 1024, a right angle, at the high end.
    if (fov >= 20) half = (fov < 1790 ? fov : 1790) * 2048 / 3600;
    SetScreenDistance(CosFixed(half) * 240 / (2 * SinFixed(half)));
    w->projection_scale.x = x_scale * 4096 / 10;
    w->projection = w->identity;
    ScaleMatrixColumns(&w->projection, &w->projection_scale);
}

// The second operand of a composition enters with 16-bit translations, so the
// eye must stay within -32768..32767.
void set_camera_look_at(int32_t ex, int32_t ey, int32_t ez, int32_t tx, int32_t ty, int32_t tz, int32_t roll)
{
    ViewWorkArea *w = view_work_area();
    int32_t dx = tx - ex, dz = tz - ez;
    int32_t ay = Atan2Fixed(ex - tx, dz);
    int32_t ax = Atan2Fixed(ty - ey, SquareRoot0(dx * dx + dz * dz));
    // Roll is in tenths of a degree on top of a half turn: 0 gives -2048 and 900 gives -3072.
    int32_t az = (-7372800 - roll * 4096) / 3600;
    w->look_at_angles[0] = static_cast<int16_t>(ax);
    w->look_at_angles[1] = static_cast<int16_t>(ay);
    w->look_at_angles[2] = static_cast<int16_t>(az);
    w->view = w->identity;
    RotateMatrixAboutY(ay, &w->view);
    RotateMatrixAboutX(ax, &w->view);
    RotateMatrixAboutZ(az, &w->view);
    w->translation.t[0] = -ex;
    w->translation.t[1] = -ey;
    w->translation.t[2] = -ez;
    // The operand is copied because the result is written back to w->view. Moving the eye to the
    // origin comes before the rotation, and the projection scale is applied last.
    TransformMatrix view = w->view;
    ComposeTransform(&view, &w->translation, &w->view);
    view = w->view;
    ComposeTransform(&w->projection, &view, &w->view);
}

// The target height stays 154 whatever the height setting.
void set_default_camera(void)
{
    Camera = {400, 0, 570, 154};
    set_camera_projection(Camera.projection, 10);
    // Distance and angle are polar coordinates around the y axis; angle 0 puts the eye at (0, 154,
    // 570).
    int32_t ex = Camera.distance * SinFixed(Camera.angle) / 4096;
    int32_t ez = Camera.distance * CosFixed(Camera.angle) / 4096;
    set_camera_look_at(ex, Camera.height, ez, 0, 154, 0, 0);
}

void load_current_matrix(const TransformMatrix *m)
{
    ViewWorkArea *w = view_work_area();
    // A null pointer starts the chain from the identity.
    w->current = m ? *m : w->identity;
}

void translate_current_matrix(int32_t x, int32_t y, int32_t z)
{
    ViewWorkArea *w = view_work_area();
    w->translation.t[0] = x;
    w->translation.t[1] = y;
    w->translation.t[2] = z;
    // The offset is the second operand, so it runs along the axes already rotated and scaled into
    // the current matrix.
    TransformMatrix current = w->current;
    ComposeTransform(&current, &w->translation, &w->current);
}

void scale_current_matrix(int32_t x, int32_t y, int32_t z)
{
    // Scales are percentages: 50 becomes 2048, half of 1.0.
    LongVector v = {x * 4096 / 100, y * 4096 / 100, z * 4096 / 100};
    ScaleMatrixColumns(&view_work_area()->current, &v);
}

// current rotation := current rotation x scratch; the translation stays.
static void multiply_current_by_scratch(void)
{
    // The scratch operand is the work area's rotation matrix, which callers must fill first, not
    // its scratch bytes.
    ViewWorkArea *w = view_work_area();
    SetRotationMatrix(&w->current);
    PortMultiplyRotation(&w->rotation, &w->current);
}

void rotate_current_matrix(const ShortVector *angles)
{
    MatrixFromAnglesZYX(angles, &view_work_area()->rotation);
    multiply_current_by_scratch();
}

void rotate_current_matrix_axis(int32_t angle, char axis)
{
    ViewWorkArea *w = view_work_area();
    if (axis != 'x' && axis != 'y' && axis != 'z') return;
    w->rotation = w->identity;
    if (axis == 'x') RotateMatrixAboutX(angle, &w->rotation);
    if (axis == 'y') RotateMatrixAboutY(angle, &w->rotation);
    if (axis == 'z') RotateMatrixAboutZ(angle, &w->rotation);
    multiply_current_by_scratch();
}
