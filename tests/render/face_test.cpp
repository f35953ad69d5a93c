#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "face.h"
#include "mat4.h"
#include "object.h"
#include "test_case.h"
#include "test_frame.h"

namespace {

struct ProjectCase {
    const char *name;
    vect4 v;
    int result;
    screen_point expected;
};

class ProjectPoint : public testing::TestWithParam<ProjectCase> {};

// Truncation toward zero, no clipping, and a mirror image behind the viewer.
TEST_P(ProjectPoint, Projects) {
    const ProjectCase &c = GetParam();
    screen_point out = {-12345, -54321};
    EXPECT_EQ(project_point(&c.v, &out), c.result);
    EXPECT_EQ(out.x, c.expected.x);
    EXPECT_EQ(out.y, c.expected.y);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectPoint,
    testing::Values(ProjectCase{"centre", {0, 0, 0, 1}, 1, {320, 240}},
                    ProjectCase{"near_top_right", {10, 10, 10, 1}, 1, {403, 156}},
                    ProjectCase{"near_bottom_left", {-10, 10, -10, 1}, 1, {236, 323}},
                    // -0.6 truncates to 0, where the floor would give -1.
                    ProjectCase{"toward_zero", {-32.06, 0, 0, 1}, 1, {0, 240}},
                    ProjectCase{"viewer_plane", {5, -50, 5, 1}, 0, {-12345, -54321}},
                    ProjectCase{"off_screen", {1, -49.5, 0, 1}, 1, {1320, 240}},
                    ProjectCase{"behind_viewer", {0, -60, 5, 1}, 1, {320, 490}},
                    // Past the int32 range: saturated, far off the frame buffer.
                    ProjectCase{"huge", {1e12, 0, -1e12, 1}, 1, {INT32_MAX, INT32_MAX}},
                    ProjectCase{"huge_negative", {-1e12, 0, 1e12, 1}, 1, {INT32_MIN, INT32_MIN}},
                    ProjectCase{"not_a_number", {NAN, 0, NAN, 1}, 1, {INT32_MIN, INT32_MIN}}),
    test_case_name);

struct VisibleCase {
    const char *name;
    vect4 corners[3];
    int visible;
};

class FaceVisible : public testing::TestWithParam<VisibleCase> {};

// A face in the plane z = h seen from the viewer at z = 0: counter-clockwise
// from above when h < 0. In the viewer's plane it is edge-on.
TEST_P(FaceVisible, Decides) {
    const VisibleCase &c = GetParam();
    face f = {0, 1, 2, 0xFF0000, 0};
    EXPECT_EQ(face_visible(c.corners, &f), c.visible);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaceVisible,
    testing::Values(
        VisibleCase{"edge_on", {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, 0},
        VisibleCase{"just_below", {{0, 0, -1e-9, 1}, {1, 0, -1e-9, 1}, {0, 1, -1e-9, 1}}, 1},
        VisibleCase{"just_below_turned", {{0, 0, -1e-9, 1}, {0, 1, -1e-9, 1}, {1, 0, -1e-9, 1}}, 0},
        VisibleCase{"just_above", {{0, 0, 1e-9, 1}, {1, 0, 1e-9, 1}, {0, 1, 1e-9, 1}}, 0},
        // A NaN d is not rejected.
        VisibleCase{"not_a_number", {{0, 0, 0, 1}, {1, 0, 0, 1}, {NAN, 1, 0, 1}}, 1},
        // No normal and no area: nothing to draw, and no assertion.
        VisibleCase{"coincident", {{0, 0, -1, 1}, {0, 0, -1, 1}, {0, 1, -1, 1}}, 0}),
    test_case_name);

// The cube moved by its position only: only the near side faces the viewer;
// the lateral sides are turned away under perspective.
TEST(FaceVisible, OnlyTheNearSideOfTheCubeAtRest) {
    mat4 m;
    vect4 position = {0, 20, 0, 1}, v[8];
    mat4_translation(&position, m);
    for (int i = 0; i < 8; i++) {
        vect4 p = {cube_vertices[i][0], cube_vertices[i][1], cube_vertices[i][2], 1};
        mat4_apply(m, &p, &v[i]);
    }
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(face_visible(v, &cube_faces[i]), i < 2 ? 1 : 0) << "face " << i;
}

TEST(DrawFace, SkipsAFaceWithACornerInTheViewersPlane) {
    test_frame frame;
    test_frame_init(&frame, 640, 480, 0, 0);
    // Turned toward the viewer, but corner c cannot be projected.
    vect4 v[3] = {{-5, 0, -5, 1}, {5, 0, -5, 1}, {0, -50, 5, 1}};
    face f = {0, 1, 2, 0xFF0000, 0};
    ASSERT_EQ(face_visible(v, &f), 1);
    draw_face(v, &f);
    EXPECT_EQ(test_frame_compare(&frame, std::vector<uint32_t>(640 * 480, 0), "draw_face_plane"),
              0);
}

}  // namespace
