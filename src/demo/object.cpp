#include "object.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

object the_object;

const double cube_vertices[8][4] = {
    {-10, -10, 10, 1}, {-10, -10, -10, 1}, {10, -10, -10, 1}, {10, -10, 10, 1},
    {10, 10, 10, 1},   {10, 10, -10, 1},   {-10, 10, -10, 1}, {-10, 10, 10, 1},
};

// Two triangles per side, in different colours; each wound so that
// (b - a) x (c - a) points out of the cube.
const face cube_faces[12] = {
    {0, 1, 2, 0xFF0000, 0},  // y = -10
    {2, 3, 0, 0xFFFF00, 0},  //
    {4, 5, 6, 0x0000FF, 0},  // y = 10
    {6, 7, 4, 0xFF0000, 0},  //
    {0, 7, 1, 0x00FF00, 0},  // x = -10
    {7, 6, 1, 0xFFFFFF, 0},  //
    {2, 4, 3, 0xFFFF00, 0},  // x = 10
    {5, 4, 2, 0x0000FF, 0},  //
    {0, 3, 7, 0xFF0000, 0},  // z = 10
    {4, 7, 3, 0x00FF00, 0},  //
    {1, 6, 2, 0x0000FF, 0},  // z = -10
    {5, 2, 6, 0xFFFF00, 0},  //
};

// Start-up has no way back from here (object_load returns nothing), so a
// failed allocation ends the process as the rest of start-up does.
static void *object_alloc(size_t size) {
    void *p = malloc(size);
    if (!p) {
        fputs("Out of memory\n", stderr);
        exit(1);
    }
    return p;
}

void object_load(object *o) {
    o->vertex_count = 8;
    o->vertices = static_cast<vect4 *>(object_alloc(8 * sizeof(vect4)));
    for (int i = 0; i < 8; i++)
        o->vertices[i] = {cube_vertices[i][0], cube_vertices[i][1], cube_vertices[i][2],
                          cube_vertices[i][3]};
    o->position = {0, 20, 0, 1};
    o->rotation = {0, 0, 0, 0};
    o->face_count = 12;
    o->faces = static_cast<face *>(object_alloc(sizeof cube_faces));
    memcpy(o->faces, cube_faces, sizeof cube_faces);
}
