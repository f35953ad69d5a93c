#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "demo.h"
#include "face.h"
#include "mat4.h"
#include "object.h"
#include "reference.h"
#include "render.h"
#include "test_case.h"
#include "test_frame.h"

namespace {

enum : uint32_t { red = 0xFF0000, yellow = 0xFFFF00 };

// The cube's vertices in view space at rotation (0, 0, 0).
void cube_at_rest(vect4 out[8]) {
    for (int i = 0; i < 8; i++)
        out[i] = {cube_vertices[i][0], cube_vertices[i][1] + 20, cube_vertices[i][2], 1};
}

TEST(FaceCompare, SortsTheCubeFarToNear) {
    vect4 v[8];
    cube_at_rest(v);
    render_vertices = v;
    face work[12];
    memcpy(work, cube_faces, sizeof work);
    qsort(work, 12, sizeof(face), face_compare);
    // Keys 8300 (far side), 5900 (two far corners), 3500 (one), 1100 (near).
    const std::set<int> groups[] = {{2, 3}, {5, 7, 9, 11}, {4, 6, 8, 10}, {0, 1}};
    int position = 0;
    for (const std::set<int> &group : groups)
        for (size_t k = 0; k < group.size(); k++, position++) {
            int index =
                static_cast<int>(std::find_if(cube_faces, cube_faces + 12,
                                              [&](const face &f) {
                                                  return !memcmp(&f, &work[position], sizeof f);
                                              }) -
                                 cube_faces);
            EXPECT_TRUE(group.count(index)) << "position " << position << " holds face " << index;
        }
}

// qsort needs a consistent order: antisymmetric, 0 for equal keys and for a
// face with itself. The order as first written answered -1 both ways.
TEST(FaceCompare, IsAConsistentOrder) {
    object o = {};
    object_load(&o);
    for (double angle = 0; angle < 6.3; angle += 0.05) {
        mat4 m, r;
        mat4_translation(&o.position, m);
        mat4_rotate_x(angle, r);
        mat4_mul(m, r, m);
        vect4 v[8];
        for (int i = 0; i < 8; i++)
            mat4_apply(m, &o.vertices[i], &v[i]);
        render_vertices = v;
        for (const face &p : cube_faces)
            for (const face &q : cube_faces) {
                int pq = face_compare(&p, &q), qp = face_compare(&q, &p);
                ASSERT_EQ(pq, -qp) << angle;
                ASSERT_TRUE(pq == -1 || pq == 0 || pq == 1);
            }
    }
    vect4 v[8];
    cube_at_rest(v);
    render_vertices = v;
    EXPECT_EQ(face_compare(&cube_faces[0], &cube_faces[1]), 0);  // both 1100
    EXPECT_EQ(face_compare(&cube_faces[4], &cube_faces[4]), 0);
    EXPECT_EQ(face_compare(&cube_faces[2], &cube_faces[0]), -1);  // far first
    EXPECT_EQ(face_compare(&cube_faces[0], &cube_faces[2]), 1);
    free(o.vertices);
    free(o.faces);
}

TEST(FaceCompare, PutsNaNKeysFirst) {
    vect4 v[8];
    cube_at_rest(v);
    v[3].x = NAN;  // in faces 1, 6, 8 and 9
    render_vertices = v;
    EXPECT_EQ(face_compare(&cube_faces[1], &cube_faces[2]), -1);
    EXPECT_EQ(face_compare(&cube_faces[2], &cube_faces[1]), 1);
    EXPECT_EQ(face_compare(&cube_faces[1], &cube_faces[6]), 0);
}

struct Render : testing::Test {
    test_frame frame;
    void SetUp() override {
        test_frame_init(&frame, 640, 480, 4, 0);
        memset(&the_object, 0, sizeof the_object);
        object_load(&the_object);
    }
    // The program never frees the cube's arrays; a test that loads it does.
    void TearDown() override {
        free(the_object.vertices);
        free(the_object.faces);
        memset(&the_object, 0, sizeof the_object);
    }
    void expect_blank(const char *name) {
        EXPECT_EQ(test_frame_compare(&frame, std::vector<uint32_t>(640 * 480, 0), name), 0);
    }
};

// The frame of the demo at rest: exactly the near side's two triangles on
// black. Their keys are equal; the C library's qsort keeps them in loaded
// order, so yellow is drawn last and owns the shared diagonal.
TEST_F(Render, FrameAtRestIsTheNearSide) {
    test_frame_fill(&frame, 0x123456);  // the clear is part of the frame
    demo_draw(0);
    std::vector<uint32_t> expected(640 * 480, 0);
    triangle near_red = {{{236, 156}, {236, 323}, {403, 323}}, red};
    triangle near_yellow = {{{403, 323}, {403, 156}, {236, 156}}, yellow};
    reference_triangle(&near_red, 640, 480, &expected);
    reference_triangle(&near_yellow, 640, 480, &expected);
    EXPECT_EQ(test_frame_compare(&frame, expected, "render_frame_at_rest"), 0);
    // Row 220 of the diagonal: red's span ends and yellow's begins at 301.
    EXPECT_EQ(frame.rows[220][301], yellow) << "diagonal";
    EXPECT_EQ(frame.rows[220][300], red);
    EXPECT_EQ(frame.rows[322][236], red);
    EXPECT_EQ(frame.rows[156][403], yellow);
    EXPECT_EQ(test_frame_guard_damage(&frame), 0);
}

// T * Rx * Ry * Rz with rotation (pi/2, 0, pi/2) maps (x, y, z) to
// (-y, z + 20, -x); the opposite order would give (-z, x + 20, -y).
TEST_F(Render, TurnsAboutZThenYThenX) {
    vect4 corners[3] = {{10, 0.3, 0.2, 1}, {10, 0.2, 5.1, 1}, {10, 5.3, 0.4, 1}};
    face f = {0, 1, 2, red, 0};
    object o = {{0, 20, 0, 1}, {M_PI / 2, 0, M_PI / 2, 0}, 3, corners, 1, &f};
    render_object(&o);

    triangle t;
    for (int i = 0; i < 3; i++) {
        vect4 view = {-corners[i].y, corners[i].z + 20, -corners[i].x, 1};
        ASSERT_EQ(project_point(&view, &t.points[i]), 1);
    }
    t.color = red;
    std::vector<uint32_t> expected(640 * 480, 0);
    reference_triangle(&t, 640, 480, &expected);
    EXPECT_EQ(test_frame_compare(&frame, expected, "render_composition"), 0);
    EXPECT_NE(expected, std::vector<uint32_t>(640 * 480, 0)) << "the face must be visible";
}

TEST_F(Render, ObjectIsUnchangedByFrames) {
    for (int i = 0; i < 2000; i++)
        demo_draw(i * 0.0137);
    EXPECT_EQ(the_object.vertex_count, 8);
    EXPECT_EQ(the_object.face_count, 12);
    for (int i = 0; i < 8; i++) {
        const vect4 &v = the_object.vertices[i];
        EXPECT_EQ(v.x, cube_vertices[i][0]);
        EXPECT_EQ(v.y, cube_vertices[i][1]);
        EXPECT_EQ(v.z, cube_vertices[i][2]);
        EXPECT_EQ(v.w, cube_vertices[i][3]);
    }
    EXPECT_EQ(memcmp(the_object.faces, cube_faces, sizeof cube_faces), 0);
    EXPECT_EQ(the_object.position.y, 20);
    EXPECT_EQ(test_frame_guard_damage(&frame), 0);
}

// Every frame at a sweep of angles draws some of the cube, only in its
// colours, and only within the box that its corners can reach.
TEST_F(Render, FramesStayInTheCubesBox) {
    const std::set<uint32_t> colours = {0, 0xFF0000, 0xFFFF00, 0x0000FF, 0x00FF00, 0xFFFFFF};
    for (double angle = 0; angle < 7; angle += 0.31) {
        demo_draw(angle);
        int64_t drawn = 0;
        for (int32_t y = 0; y < 480; y++)
            for (int32_t x = 0; x < 640; x++) {
                uint32_t p = frame.rows[y][x];
                ASSERT_TRUE(colours.count(p)) << angle;
                if (!p) continue;
                drawn++;
                ASSERT_TRUE(x >= 192 && x <= 447 && y >= 112 && y < 367)
                    << angle << ": " << x << "," << y;
            }
        EXPECT_GT(drawn, 20000) << angle;
    }
}

struct LimitCase {
    const char *name;
    int32_t vertex_count, face_count;
    int32_t bad_corner;
};

class RenderLimits : public Render, public testing::WithParamInterface<LimitCase> {};

// Past the working arrays, nothing is drawn and nothing written beyond them.
TEST_P(RenderLimits, DrawNothing) {
    const LimitCase &c = GetParam();
    std::vector<vect4> vertices(std::max(c.vertex_count, 3), vect4{0, 0, 0, 1});
    vertices[0] = {-5, 0, -5, 1};
    vertices[1] = {5, 0, -5, 1};
    vertices[2] = {0, 0, 5, 1};
    std::vector<face> faces(std::max(c.face_count, 1), face{0, 1, 2, red, 0});
    faces.back().c = c.bad_corner;
    object o = {{0, 0, 0, 1},    {0, 0, 0, 0}, c.vertex_count,
                vertices.data(), c.face_count, faces.data()};
    render_object(&o);
    expect_blank(c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderLimits,
    testing::Values(LimitCase{"vertices_21", 21, 1, 2}, LimitCase{"faces_21", 3, 21, 2},
                    LimitCase{"corner_past_end", 3, 2, 3}, LimitCase{"corner_negative", 3, 2, -1},
                    LimitCase{"no_faces", 3, 0, 2}, LimitCase{"nothing", 0, 0, 0}),
    test_case_name);

// The same face within the limits is drawn: the cases above fail for the
// reason they name.
TEST_F(Render, TwentyOfEachIsDrawn) {
    std::vector<vect4> vertices(20, vect4{0, 0, 0, 1});
    vertices[0] = {-5, 0, -5, 1};
    vertices[1] = {5, 0, -5, 1};
    vertices[2] = {0, 0, 5, 1};
    std::vector<face> faces(20, face{0, 1, 2, red, 0});
    object o = {{0, 0, 0, 1}, {0, 0, 0, 0}, 20, vertices.data(), 20, faces.data()};
    render_object(&o);
    EXPECT_EQ(frame.rows[240][320], red);
}

}  // namespace
