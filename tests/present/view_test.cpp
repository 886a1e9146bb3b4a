// The camera, the projection and the current-matrix operations of the 3D view.
#include "game/present/view.h"
#include "port/board_memory.h"
#include "quon/libgte/gte.h"

#include <gtest/gtest.h>

#include <cstring>

class View : public testing::Test {
  protected:
    void SetUp() override
    {
        // InitGeometry goes first, so the values init_view_matrices sets are the ones the tests
        // see.
        InitGeometry();
        init_view_matrices();
    }
};

// Where a matrix takes a world point.
static LongVector apply(const TransformMatrix &m, int x, int y, int z)
{
    LongVector out;
    // 4096 stands for 1.0 in the rotation part, while t is in whole units: a term of 2048 * 100 /
    // 4096 adds 50.
    for (int i = 0; i < 3; i++) (&out.x)[i] = m.t[i] + (m.m[i][0] * x + m.m[i][1] * y + m.m[i][2] * z) / 4096;
    return out;
}

static bool is_identity_rotation(const TransformMatrix &m)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            if (m.m[i][j] != (i == j ? 4096 : 0)) return false;
    return true;
}

TEST_F(View, TheWorkAreaSitsInTheBoardPage)
{
    EXPECT_EQ(reinterpret_cast<uint8_t *>(view_work_area()), BoardMemoryMap + 0x800000);
    EXPECT_TRUE(is_identity_rotation(view_work_area()->identity));
    EXPECT_EQ(view_work_area()->projection_scale.y, 4096);
    int32_t x, y;
    ReadGeometryOffset(&x, &y);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 120);
}

TEST_F(View, FieldsOfViewBelowTwoDegreesAndAbove179AreHeldAtTheirLimits)
{
    // 40 degrees: half = 227 units, 120 lines over tan(20 degrees).
    set_camera_projection(400, 10);
    EXPECT_EQ(ReadScreenDistance(), 330);
    EXPECT_TRUE(is_identity_rotation(view_work_area()->projection));
    struct Same {
        int32_t a, b;
    };
    // Angles are in tenths of a degree, so the limits are 20 and 1790. The distance is 120 /
    // tan(half the angle), which has no value at 0. Both angles of a pair must give the same
    // distance.
    for (Same s : {Same{10, 19}, Same{-5, 20}, Same{1790, 5000}, Same{1790, 32767}}) {
        set_camera_projection(s.a, 10);
        int32_t d = ReadScreenDistance();
        set_camera_projection(s.b, 10);
        EXPECT_EQ(ReadScreenDistance(), d) << s.a << " " << s.b;
    }
    // A wider field means a shorter distance: 90 degrees gives about 120, against 330 for 40
    // degrees.
    set_camera_projection(900, 10);
    int32_t wide = ReadScreenDistance();
    set_camera_projection(400, 10);
    EXPECT_GT(ReadScreenDistance(), wide);
}

TEST_F(View, TheXScaleIsInTenths)
{
    set_camera_projection(400, 25);
    const TransformMatrix &p = view_work_area()->projection;
    // 25 tenths is 2.5, and 2.5 * 4096 = 10240. Only x is scaled.
    EXPECT_EQ(p.m[0][0], 10240);
    EXPECT_EQ(p.m[1][1], 4096);
    EXPECT_EQ(p.m[2][2], 4096);
}

// The eye is at (0, 154, 570) and looks towards smaller z, so the depth of a point in the view is
// 570 - z.
TEST_F(View, TheDefaultCameraLooksAtTheFieldsMiddleFrom570Away)
{
    set_default_camera();
    const ViewWorkArea &w = *view_work_area();
    EXPECT_EQ(Camera.projection, 400);
    EXPECT_EQ(Camera.distance, 570);
    EXPECT_EQ(Camera.height, 154);
    EXPECT_EQ(w.look_at_angles[0], 0);
    EXPECT_EQ(w.look_at_angles[2], -2048);
    // The target lies straight ahead, the eye at the origin; up in the world is up on screen.
    LongVector target = apply(w.view, 0, 154, 0);
    EXPECT_EQ(target.x, 0);
    EXPECT_EQ(target.y, 0);
    EXPECT_EQ(target.z, 570);
    LongVector eye = apply(w.view, 0, 154, 570);
    EXPECT_EQ(eye.x, 0);
    EXPECT_EQ(eye.y, 0);
    EXPECT_EQ(eye.z, 0);
    // Screen y grows downwards, so a point 100 above the target has a negative y.
    EXPECT_LT(apply(w.view, 0, 254, 0).y, 0);
    EXPECT_GT(apply(w.view, 100, 154, 0).x, 0);
}

TEST_F(View, ARollTurnsTheViewAboutItsAxis)
{
    set_camera_projection(400, 10);
    set_camera_look_at(0, 0, 500, 0, 0, 0, 900);
    // -7372800 is -1800 * 4096, half a turn in tenths of a degree, which alone gives the -2048 of
    // a camera without roll. Taking off the roll of 900 leaves -2700 * 4096 / 3600 = -3072, three
    // quarters of a turn, so world x lies along screen y.
    EXPECT_EQ(view_work_area()->look_at_angles[2], (-7372800 - 900 * 4096) / 3600);
    LongVector right = apply(view_work_area()->view, 100, 0, 0);
    EXPECT_NEAR(right.x, 0, 1);
    EXPECT_NEAR(std::abs(right.y), 100, 1);
}

TEST_F(View, TranslationsFollowTheCurrentAxes)
{
    // Null loads the identity. After a quarter turn about z (1024 of 4096) the matrix's x axis
    // points along y, so a move of 100 in x lands in t[1].
    load_current_matrix(nullptr);
    rotate_current_matrix_axis(1024, 'z');
    translate_current_matrix(100, 0, 0);
    const TransformMatrix &c = view_work_area()->current;
    EXPECT_EQ(c.t[0], 0);
    EXPECT_EQ(c.t[1], 100);
    translate_current_matrix(0, 0, 7);
    EXPECT_EQ(c.t[2], 7);
}

TEST_F(View, AnUnknownAxisLeavesTheCurrentMatrixAlone)
{
    // The half scale and the translation make this matrix unlike the identity, so a reset would
    // show.
    TransformMatrix m = {{{4096, 0, 0}, {0, 2048, 0}, {0, 0, 4096}}, 0, {1, 2, 3}};
    load_current_matrix(&m);
    rotate_current_matrix_axis(512, 'w');
    EXPECT_EQ(memcmp(&view_work_area()->current, &m, sizeof m), 0);
    rotate_current_matrix_axis(0, 'y');
    EXPECT_EQ(memcmp(&view_work_area()->current, &m, sizeof m), 0);
}

TEST_F(View, RotationsComposeOnTheRightAndKeepTheTranslation)
{
    TransformMatrix m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, 0, {10, 20, 30}};
    load_current_matrix(&m);
    ShortVector quarter_about_x = {1024, 0, 0, 0};
    rotate_current_matrix(&quarter_about_x);
    rotate_current_matrix_axis(1024, 'y');
    // First about y, then about x: x -> -z -> y.
    const TransformMatrix &c = view_work_area()->current;
    // In the other order the point would stay on x and then turn into z, leaving p.z 100 off.
    LongVector p = apply(c, 100, 0, 0);
    EXPECT_EQ(c.t[0], 10);
    EXPECT_EQ(c.t[2], 30);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(std::abs(p.y - 20), 100);
    EXPECT_EQ(p.z, 30);
}

TEST_F(View, ScalesArePercentOfEachColumn)
{
    load_current_matrix(nullptr);
    scale_current_matrix(50, 200, 100);
    const TransformMatrix &c = view_work_area()->current;
    // 4096 * 50 / 100 = 2048; 100 percent leaves a column as it was.
    EXPECT_EQ(c.m[0][0], 2048);
    EXPECT_EQ(c.m[1][1], 8192);
    EXPECT_EQ(c.m[2][2], 4096);
}
