/*
 * Checks the cube mesh from two directions: object_load must fill an object from the tables, and
 * the tables must hold the expected numbers. The last test works out each face's normal from its
 * corner indices, so a wrong winding shows up even if a table and its expected copy are edited
 * together. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "object.h"
#include "vect4.h"

namespace {

TEST(ObjectLoad, FillsTheCube) {
    object o;
    // All-ones bytes read as NaN in a floating-point field and as -1 in a signed integer, so an
    // unwritten field cannot pass for an expected 0, 1, 8 or 12.
    memset(&o, 0xFF, sizeof o);  // every field must be written
    object_load(&o);
    EXPECT_EQ(o.vertex_count, 8);
    EXPECT_EQ(o.face_count, 12);
    EXPECT_EQ(o.position.x, 0);
    EXPECT_EQ(o.position.y, 20);
    EXPECT_EQ(o.position.z, 0);
    EXPECT_EQ(o.position.w, 1);
    EXPECT_EQ(o.rotation.x, 0);
    EXPECT_EQ(o.rotation.y, 0);
    EXPECT_EQ(o.rotation.z, 0);
    EXPECT_EQ(o.rotation.w, 0);
    for (int i = 0; i < 8; i++) {
        const vect4 &v = o.vertices[i];
        EXPECT_EQ(v.x, cube_vertices[i][0]) << i;
        EXPECT_EQ(v.y, cube_vertices[i][1]) << i;
        EXPECT_EQ(v.z, cube_vertices[i][2]) << i;
        EXPECT_EQ(v.w, cube_vertices[i][3]) << i;
    }
    EXPECT_EQ(memcmp(o.faces, cube_faces, sizeof cube_faces), 0);
    EXPECT_NE(o.faces, cube_faces);  // a copy the object owns
    // The EXPECT checks above do not return early, so the arrays are released even after a
    // mismatch.
    free(o.vertices);
    free(o.faces);
}

TEST(CubeTables, VerticesAreTheCornersInOrder) {
    const double expected[8][4] = {{-10, -10, 10, 1}, {-10, -10, -10, 1}, {10, -10, -10, 1},
                                   {10, -10, 10, 1},  {10, 10, 10, 1},    {10, 10, -10, 1},
                                   {-10, 10, -10, 1}, {-10, 10, 10, 1}};
    EXPECT_EQ(memcmp(cube_vertices, expected, sizeof expected), 0);
}

TEST(CubeTables, FacesAreTheTable) {
    const face expected[12] = {
        {0, 1, 2, 0xFF0000, 0}, {2, 3, 0, 0xFFFF00, 0}, {4, 5, 6, 0x0000FF, 0},
        {6, 7, 4, 0xFF0000, 0}, {0, 7, 1, 0x00FF00, 0}, {7, 6, 1, 0xFFFFFF, 0},
        {2, 4, 3, 0xFFFF00, 0}, {5, 4, 2, 0x0000FF, 0}, {0, 3, 7, 0xFF0000, 0},
        {4, 7, 3, 0x00FF00, 0}, {1, 6, 2, 0x0000FF, 0}, {5, 2, 6, 0xFFFF00, 0}};
    EXPECT_EQ(memcmp(cube_faces, expected, sizeof expected), 0);
}

// The visibility test depends on the winding: every face's normal is 400
// long along one axis, points away from the centre, and each side has two
// faces with all their corners on it.
TEST(CubeTables, FacesAreWoundOutwardTwoPerSide) {
    // Indexed by axis, then 0 for the negative side and 1 for the positive.
    int per_side[3][2] = {};
    for (const face &f : cube_faces) {
        vect4 a, b, c, e1, e2, n;
        vect4 *corners[3] = {&a, &b, &c};
        int32_t index[3] = {f.a, f.b, f.c};
        for (int k = 0; k < 3; k++)
            *corners[k] = {cube_vertices[index[k]][0], cube_vertices[index[k]][1],
                           cube_vertices[index[k]][2], 1};
        vect4_sub(&b, &a, &e1);
        vect4_sub(&c, &a, &e2);
        vect4_cross(&e1, &e2, &n);
        EXPECT_EQ(vect4_length(&n), 400);
        // With w at 0, only x, y and z count in the dot product. Face 0 has edges (0, 0, -20) and
        // (20, 0, -20), normal (0, -400, 0) and centroid y -10, which gives 4000.
        vect4 centroid = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3, 0};
        EXPECT_GT(vect4_dot(&n, &centroid), 0) << "face " << f.a << f.b << f.c;
        const double ncomp[3] = {n.x, n.y, n.z};
        for (int axis = 0; axis < 3; axis++) {
            // Face 0 gets past this only for axis 1, side 0, where its corners must all have y =
            // -10.
            if (ncomp[axis] == 0) continue;
            int side = ncomp[axis] > 0;
            per_side[axis][side]++;
            const double coord[3][3] = {{a.x, b.x, c.x}, {a.y, b.y, c.y}, {a.z, b.z, c.z}};
            for (double v : coord[axis])
                EXPECT_EQ(v, side ? 10 : -10);
        }
        EXPECT_EQ(f.spare, 0);
    }
    for (auto &axis : per_side)
        for (int count : axis)
            EXPECT_EQ(count, 2);
}

}  // namespace
