/*
 * Checks the arithmetic of 4x4 matrices and four-component vectors on small literal inputs, and
 * pins down how each operation treats w. Matrix results are compared element by element, against a
 * second computation or the identity; points go through a table of matrix builders. Several tests
 * also pass an operand as the output, which must give the same result as a separate one.
 * Comparison is exact except for x, y and z of transformed points, where rotation leaves rounding
 * residue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "mat4.h"
#include "test_case.h"
#include "vect4.h"

namespace {

// A full matrix with no symmetry, so a transposed or misplaced element shows.
void fill_counting(double first, mat4 m) {
    // With first = 1 the row starts 1, 0.5, 1, 2.5. Whole values of first give multiples of one
    // half below 100, so products and their sums are exact and the tests can compare with
    // EXPECT_EQ whatever the order of addition.
    for (int i = 0; i < 16; i++)
        m[i] = first + i * i * 0.5 - i;
}

// Elements are stored row by row: index 6 is reported as (1, 2). A zero of either sign passes,
// which matters where a rotation by 0 negates a sine.
void expect_same_matrix(const mat4 a, const mat4 b) {
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(a[i], b[i]) << "element (" << i / 4 << ", " << i % 4 << ")";
}

TEST(Mat4Mul, OutputMayBeEitherOperand) {
    mat4 a, b, separate, into_a, into_b;
    fill_counting(1, a);
    fill_counting(-7, b);
    mat4_mul(a, b, separate);
    // Work on copies, since a and b are needed again below. A product stored straight into its
    // output would overwrite elements it still has to read.
    memcpy(into_a, a, sizeof a);
    mat4_mul(into_a, b, into_a);
    memcpy(into_b, b, sizeof b);
    mat4_mul(a, into_b, into_b);
    expect_same_matrix(into_a, separate);
    expect_same_matrix(into_b, separate);
    // And it is the row-by-column product, not its transpose.
    EXPECT_EQ(separate[1], a[0] * b[1] + a[1] * b[5] + a[2] * b[9] + a[3] * b[13]);
}

TEST(Mat4Mul, IdentityOnEitherSide) {
    mat4 a, id, out;
    fill_counting(3, a);
    mat4_identity(id);
    mat4_mul(id, a, out);
    expect_same_matrix(out, a);
    mat4_mul(a, id, out);
    expect_same_matrix(out, a);
}

TEST(Mat4Rotate, ZeroIsTheIdentity) {
    mat4 id, m;
    mat4_identity(id);
    for (auto rotate : {mat4_rotate_x, mat4_rotate_y, mat4_rotate_z}) {
        fill_counting(5, m);  // every element must be written
        rotate(0, m);
        expect_same_matrix(m, id);
    }
}

struct ApplyCase {
    const char *name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*build)(mat4 m);
    vect4 in, expected;
};

class Mat4Apply : public testing::TestWithParam<ApplyCase> {};

// The sign of sin differs between the axes; a quarter turn shows which way
// each one goes. cos(pi/2) leaves a residue of about 6e-17.
TEST_P(Mat4Apply, MovesThePoint) {
    const ApplyCase &c = GetParam();
    mat4 m;
    c.build(m);
    vect4 out, in_place = c.in;
    mat4_apply(m, &c.in, &out);
    mat4_apply(m, &in_place, &in_place);
    EXPECT_NEAR(out.x, c.expected.x, 1e-15);
    EXPECT_NEAR(out.y, c.expected.y, 1e-15);
    EXPECT_NEAR(out.z, c.expected.z, 1e-15);
    EXPECT_EQ(out.w, c.expected.w);
    // Compares bytes, so even a zero of the other sign would count as a difference.
    EXPECT_EQ(memcmp(&in_place, &out, sizeof out), 0) << "in place differs";
}

// A positive quarter turn about z takes x to +y, but about x it takes y to -z and about y it takes
// x to +z, both opposite to the right-hand rule.
INSTANTIATE_TEST_SUITE_P(Cases, Mat4Apply,
                         testing::Values(ApplyCase{"rotate_z_quarter",
                                                   [](mat4 m) { mat4_rotate_z(M_PI / 2, m); },
                                                   {1, 0, 0, 1},
                                                   {0, 1, 0, 1}},
                                         ApplyCase{"rotate_x_quarter",
                                                   [](mat4 m) { mat4_rotate_x(M_PI / 2, m); },
                                                   {0, 1, 0, 1},
                                                   {0, 0, -1, 1}},
                                         ApplyCase{"rotate_y_quarter",
                                                   [](mat4 m) { mat4_rotate_y(M_PI / 2, m); },
                                                   {1, 0, 0, 1},
                                                   {0, 0, 1, 1}},
                                         ApplyCase{"translation",
                                                   [](mat4 m) {
                                                       vect4 t = {3, 4, 5, 1};
                                                       mat4_translation(&t, m);
                                                   },
                                                   {1, 1, 1, 1},
                                                   {4, 5, 6, 1}},
                                         // The translation's w goes into element (3, 3) as it is.
                                         ApplyCase{"translation_w2",
                                                   [](mat4 m) {
                                                       // Only w differs from the case above: x, y and z
                                                       // stay 4, 5, 6 and w becomes 2 * 1 = 2, so applying
                                                       // a matrix does not divide by w.
                                                       vect4 t = {3, 4, 5, 2};
                                                       mat4_translation(&t, m);
                                                   },
                                                   {1, 1, 1, 1},
                                                   {4, 5, 6, 2}}),
                         test_case_name);

TEST(Vect4, SubtractsWToo) {
    // Both points have w = 1, so their difference gets w = 0.
    vect4 u = {1, 2, 3, 1}, v = {1, 1, 1, 1}, out;
    vect4_sub(&u, &v, &out);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 1);
    EXPECT_EQ(out.z, 2);
    EXPECT_EQ(out.w, 0);
    vect4_sub(&u, &v, &u);  // out may be an operand
    EXPECT_EQ(memcmp(&u, &out, sizeof out), 0);
}

TEST(Vect4, LengthAndDotIgnoreW) {
    // sqrt(9 + 16) = 5, and below 4 + 10 + 18 = 32; counting w would add 81 under the root and
    // 10000 to the dot product.
    vect4 v = {3, 4, 0, 9};
    EXPECT_EQ(vect4_length(&v), 5);
    vect4 a = {1, 2, 3, 100}, b = {4, 5, 6, 100};
    EXPECT_EQ(vect4_dot(&a, &b), 32);
}

TEST(Vect4, NormalizeMultipliesByTheReciprocal) {
    vect4 v = {3, 4, 0, 7};
    vect4_normalize(&v);
    // 3 * 0.2 is the double just above 0.6, which 3 / 5 would give.
    EXPECT_EQ(v.x, 0.6000000000000001);
    EXPECT_NE(v.x, 0.6);
    // 4 * 0.2 and 4 / 5 give the same double, so only x tells the two methods apart.
    EXPECT_EQ(v.y, 0.8);
    EXPECT_EQ(v.z, 0);
    EXPECT_EQ(v.w, 7);
}

TEST(Vect4, NormalizeLetsNaNThrough) {
    // The length is NaN, which is not zero and so passes the assertion that stops a zero length.
    vect4 v = {NAN, 1, 0, 1};
    vect4_normalize(&v);
    EXPECT_TRUE(std::isnan(v.x));
}

TEST(Vect4, CrossIsRightHandedAndLeavesW) {
    // The 9s must be overwritten, while the 5 in w must survive.
    vect4 x = {1, 0, 0, 0}, y = {0, 1, 0, 0}, out = {9, 9, 9, 5};
    vect4_cross(&x, &y, &out);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, 1);
    EXPECT_EQ(out.w, 5);
    vect4_cross(&y, &x, &out);
    EXPECT_EQ(out.z, -1);
}

// w does not count toward the length, so (0, 0, 0, 1) has none; the report
// is the C library's, naming the condition and the function.
TEST(Vect4DeathTest, NormalizeOfZeroLengthFailsTheAssertion) {
    vect4 v = {0, 0, 0, 1};
    // The call runs in a child process and needs a build with assertions enabled, without NDEBUG.
    // The pattern may match anywhere in the output, so a longer path before src/demo is accepted,
    // as is any line number.
    EXPECT_DEATH(vect4_normalize(&v),
                 "src/demo/vect4\\.cpp:[0-9]+: .*vect4_normalize.*Assertion `vect4_length\\(v\\)' "
                 "failed");
}

}  // namespace
