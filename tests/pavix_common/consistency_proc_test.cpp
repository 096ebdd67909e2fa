// The consistency procedures: ranks, mapped positions, rotations and moves, rounding and the equirectangular frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "pavix_common/consistency_proc.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Array;
using Kovo::BitSet;
using Kovo::Buffer;
using Kovo::JsonParser;
using Kovo::LENGTH;
using Kovo::Set;
using Kovo::String;
using Kovo::TimePoint;
using Kovo::XmlParser;
using Pavix::ConsistencyProc;
using kovo_test::HeapBalance;
using kovo_test::HeapFault;
using kovo_test::read_file;
using kovo_test::text_of;
using kovo_test::write_file;
namespace fs = std::filesystem;

using VECTOR = Kovo::Vector<double>;
using INDEX = Array<__int64, ARGC<2>>;
using PAIR = Array<double, ARGC<2>>;
using TRIPLE = Array<double, ARGC<3>>;

// The condition that fails when a NaN goes through an absolute value: a comparison with NaN is
// false, so the result does not count as at least 0.
constexpr char ABS_FAILURE[] = "ret >= _ARG1 (0)";
constexpr char INDEX_FAILURE[] = "index >= 0 && index < size ()";
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN ();

// Goes through c_str (), so text after an embedded NUL would be lost.
String<char> str (const std::string &text) { return String<char> (text.c_str ()); }

// Copies byte by byte into a string of exactly the text's size, which also keeps bytes above 0x7F
// as they are.
String<unsigned char> u8 (const std::string &text) {
  String<unsigned char> ret (LENGTH (text.size ()));
  for (std::size_t i = 0; i < text.size (); i++)
    ret.get (LENGTH (i)) = (unsigned char) (text[i]);
  return ret;
}

// The view is built from the address of the string's bytes. The tests keep that string in a named
// variable for as long as the parser made from the view is used.
Buffer<unsigned char, ARGC<-4>> view_of (const std::string &bytes) {
  const auto *const data = reinterpret_cast<const unsigned char (*)[]> (bytes.data ());
  return Buffer<unsigned char, ARGC<-4>> (ARGVP0, data, LENGTH (bytes.size ()));
}

// The fourth component 1 marks a position, which translations move. With z left at 0 the point
// lies in the xy plane, as the triangle and segment cases need.
VECTOR point (const double &x, const double &y, const double &z = 0) { return VECTOR (x, y, z, 1); }

// The fourth component 0 marks a direction: a pose matrix rotates it, and the translation drops
// out.
VECTOR direction (const double &x, const double &y, const double &z) { return VECTOR (x, y, z, 0); }

std::vector<double> values_of (const VECTOR &v) { return {v[0], v[1], v[2], v[3]}; }

std::vector<__int64> values_of (const INDEX &v) { return {v[0], v[1]}; }

std::vector<double> row_of (const Kovo::Matrix<double> &m, const LENGTH &y) {
  return {m.get (y, 0), m.get (y, 1), m.get (y, 2), m.get (y, 3)};
}

void expect_near (const std::vector<double> &got, const std::vector<double> &want, const double &tolerance) {
  // The sizes are compared first because the loop indexes want by the length of got. On a mismatch
  // ASSERT_EQ leaves this helper, while the calling test goes on.
  ASSERT_EQ (got.size (), want.size ());
  for (std::size_t i = 0; i < got.size (); i++)
    EXPECT_NEAR (got[i], want[i], tolerance) << "component " << i;
}

// ---------------------------------------------------------------------------
// Elapsed-time text

TEST (TimeCostText, Forms) {
  // A tick is 100 nanoseconds: ten million of them make a second and ten thousand a millisecond.
  constexpr LENGTH SECOND = 10000000;
  constexpr LENGTH MILLISECOND = 10000;
  constexpr LENGTH MINUTE = 60 * SECOND;
  constexpr LENGTH HOUR = 60 * MINUTE;
  // 75.5 seconds are one minute and 15.500 seconds, so the text is "1m:15.500s". Hours appear when
  // there are some, minutes always; milliseconds are padded to three digits, minutes and seconds
  // are not padded. A negative span has one minus sign in front of the whole text.
  const struct {
    LENGTH ticks;
    const char *text;
  } cases[] = {
      {75 * SECOND + 500 * MILLISECOND, "1m:15.500s"},
      {2 * HOUR + 3 * MINUTE + 4 * SECOND + 5 * MILLISECOND, "2h:3m:4.005s"},
      {42 * MILLISECOND, "0m:0.042s"},
      {HOUR, "1h:0m:0.000s"},
      {59 * MINUTE + 59 * SECOND + 999 * MILLISECOND, "59m:59.999s"},
      {0, "0m:0.000s"},
      {25 * HOUR, "25h:0m:0.000s"},
      // Below a millisecond nothing shows; the digits truncate, never round.
      {MILLISECOND - 1, "0m:0.000s"},
      {10 * SECOND + 999 * MILLISECOND + MILLISECOND - 1, "0m:10.999s"},
      {1234567 * HOUR + 59 * MINUTE + 59 * SECOND + 999 * MILLISECOND, "1234567h:59m:59.999s"},
      // A clock set back between the readings.
      {-(75 * SECOND + 500 * MILLISECOND), "-1m:15.500s"},
      {-(HOUR + 7 * MILLISECOND), "-1h:0m:0.007s"},
  };
  for (const auto &test_case : cases) {
    SCOPED_TRACE (test_case.text);
    // For a negative span the first reading is moved up by its size, so neither reading falls
    // below zero: for -75.5 seconds the clock goes from 755000000 ticks to 0.
    const LENGTH start = test_case.ticks < 0 ? -test_case.ticks : 0;
    const String<char> text = ConsistencyProc::time_cost_text (TimePoint (start), TimePoint (start + test_case.ticks));
    EXPECT_EQ (text_of (text), test_case.text);
    // The room of 64 characters and the NUL.
    EXPECT_EQ (text.size (), 65);
  }
  // The span counts, not the readings.
  EXPECT_EQ (text_of (ConsistencyProc::time_cost_text (TimePoint (123456789), TimePoint (123456789 + 42 * MILLISECOND))),
             "0m:0.042s");
}

// ---------------------------------------------------------------------------
// Inverse order

Array<__int64, ARGC<-2>> array_of (const std::vector<__int64> &items) {
  Array<__int64, ARGC<-2>> ret ((LENGTH (items.size ())));
  for (std::size_t i = 0; i < items.size (); i++)
    ret[LENGTH (i)] = items[i];
  return ret;
}

std::vector<__int64> vector_of (const Array<__int64, ARGC<-2>> &items) {
  std::vector<__int64> ret;
  for (const auto &i : items)
    ret.push_back (i);
  return ret;
}

TEST (InverseOrder, RanksFromTheBase) {
  // The item at index i of the order names a position, and that position receives base + i;
  // positions not named keep -1. With the order {2, 0}, length 4 and base 1, position 2 gets 1 and
  // position 0 gets 2, which gives {2, -1, 1, -1}. In {1, 1} position 1 first gets 1 and then 2.
  const struct {
    std::vector<__int64> order;
    LENGTH length;
    LENGTH base;
    std::vector<__int64> result;
  } cases[] = {
      {{2, 0}, 4, 1, {2, -1, 1, -1}},
      {{}, 3, 1, {-1, -1, -1}},
      {{}, 0, 1, {}},
      {{0, 1, 2}, 3, 0, {0, 1, 2}},
      // A position named twice keeps its later rank.
      {{1, 1}, 2, 1, {-1, 2}},
      {{3, 2, 1, 0}, 4, 10, {13, 12, 11, 10}},
  };
  for (const auto &test_case : cases) {
    const auto ranks = ConsistencyProc::inverse_order (array_of (test_case.order), test_case.length, test_case.base);
    EXPECT_EQ (ranks.length (), test_case.length);
    EXPECT_EQ (vector_of (ranks), test_case.result);
  }
}

TEST (InverseOrder, PositionOutsideTheResultFails) {
  // The failing calls have already allocated arrays by then, and these must be released on the way
  // out.
  HeapBalance balance;
  // A result of length 4 has the positions 0 to 3, so 4 is just outside. A result of length 0 has
  // no position, not even 0.
  EXPECT_FAILS (INDEX_FAILURE, ConsistencyProc::inverse_order (array_of ({0, 4}), 4, 1));
  EXPECT_FAILS (INDEX_FAILURE, ConsistencyProc::inverse_order (array_of ({-1}), 4, 1));
  EXPECT_FAILS (INDEX_FAILURE, ConsistencyProc::inverse_order (array_of ({0}), 0, 1));
}

// ---------------------------------------------------------------------------
// Identifier arrays to bits

std::vector<LENGTH> bits_of (const BitSet<> &bits) {
  // Lists the indices of the set bits in ascending order, so that a whole bit set can be compared
  // with a literal list.
  std::vector<LENGTH> ret;
  for (LENGTH i = 0; i < bits.size (); i++)
    if (bits.get (i))
      ret.push_back (i);
  return ret;
}

TEST (ComputeReadArrayFromJson, SetsTheMappedPositions) {
  // The index below maps 3 to 0, 9 to 2 and 11 to -1. For [3, 7, "x", 9] the bits 0 and 2 are set,
  // and bit 5, set before the call, has to survive in each case.
  const struct {
    const char *json;
    std::vector<LENGTH> bits;
  } cases[] = {
      // 7 is not in the index and "x" reads as -1, which is not either.
      {"[3, 7, \"x\", 9]", {0, 2, 5}},
      {"[]", {5}},
      // Strings holding whole numbers read as the numbers; other kinds read as -1.
      {"[\"9\", null, [3], {\"a\": 3}, true, 3.0, \"3 \"]", {2, 5}},
      // Positions are only set, and twice is once.
      {"[3, 3, 9, 11]", {0, 2, 5}},
      // An identifier mapped to -1 names no position.
      {"[11]", {5}},
  };
  Set<__int64> positions;
  positions.add (3, 0);
  positions.add (9, 2);
  positions.add (11, -1);
  for (const auto &test_case : cases) {
    SCOPED_TRACE (test_case.json);
    // A named string, because the parser works on a view made from its bytes during the rest of
    // this turn.
    const std::string json (test_case.json);
    const JsonParser parser (view_of (json));
    BitSet<> bits (6);
    // Set beforehand to show that the call adds to the bits and does not clear them first.
    bits.get (5) = true;
    ConsistencyProc::compute_read_array_from_json (parser.child_array (), positions, bits);
    EXPECT_EQ (bits_of (bits), test_case.bits);
  }
}

TEST (ComputeReadArrayFromJson, PositionOutsideTheBitsFails) {
  const std::string json ("[1, 2]");
  const JsonParser parser (view_of (json));
  Set<__int64> positions;
  positions.add (1, 0);
  // Position 4 is one past the last of the 4 bits. Unlike -1, which is skipped, it fails, and bit
  // 0 set by the earlier element stays set.
  positions.add (2, 4);
  BitSet<> bits (4);
  EXPECT_FAILS ("ix >= 0 && ix < group.size ()",
                ConsistencyProc::compute_read_array_from_json (parser.child_array (), positions, bits));
  // The elements before it were taken.
  EXPECT_EQ (bits_of (bits), std::vector<LENGTH> ({0}));
}

// ---------------------------------------------------------------------------
// Tolerances

TEST (Tolerance, AbsoluteThresholdOfOneInABillion) {
  EXPECT_TRUE (ConsistencyProc::is_zero (1e-10));
  EXPECT_TRUE (ConsistencyProc::is_zero (-1e-10));
  EXPECT_TRUE (ConsistencyProc::is_zero (0.0));
  // The threshold itself no longer counts as zero: the magnitude has to be below 1e-9.
  EXPECT_FALSE (ConsistencyProc::is_zero (1e-9));
  EXPECT_FALSE (ConsistencyProc::is_zero (-1e-9));
  // Negative means below zero and not within the tolerance: -1e-9 qualifies, while -1e-10 counts
  // as zero.
  EXPECT_TRUE (ConsistencyProc::is_negative (-1e-9));
  EXPECT_TRUE (ConsistencyProc::is_negative (-1.0));
  EXPECT_FALSE (ConsistencyProc::is_negative (-1e-10));
  EXPECT_FALSE (ConsistencyProc::is_negative (0.0));
  EXPECT_FALSE (ConsistencyProc::is_negative (1e-9));
  // A NaN is neither answered with true nor with false; both questions fail.
  EXPECT_FAILS (ABS_FAILURE, ConsistencyProc::is_zero (NOT_A_NUMBER));
  EXPECT_FAILS (ABS_FAILURE, ConsistencyProc::is_negative (NOT_A_NUMBER));
}

// ---------------------------------------------------------------------------
// Quaternions and poses

TEST (RotationMatrix, ExactForms) {
  // The zero quaternion has no norm to divide by and gives the identity.
  const auto zero = ConsistencyProc::compute_rotation_matrix (0, 0, 0, 0);
  // The arguments are x, y, z and w. For z alone the first diagonal entry is 1 - 2 * z * z / norm
  // squared = 1 - 2 = -1, a half turn. With z = 2 it is 1 - 2 * 4 / 4, the same.
  const auto about_z = ConsistencyProc::compute_rotation_matrix (0, 0, 1, 0);
  const auto about_z_unnormalized = ConsistencyProc::compute_rotation_matrix (0, 0, 2, 0);
  const auto scalar_only = ConsistencyProc::compute_rotation_matrix (0, 0, 0, 3);
  const std::vector<std::vector<double>> IDENTITY = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  const std::vector<std::vector<double>> HALF_TURN = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (LENGTH y = 0; y < 4; y++) {
    EXPECT_EQ (row_of (zero, y), IDENTITY[y]);
    EXPECT_EQ (row_of (about_z, y), HALF_TURN[y]);
    EXPECT_EQ (row_of (about_z_unnormalized, y), HALF_TURN[y]);
    EXPECT_EQ (row_of (scalar_only, y), IDENTITY[y]);
  }
}

TEST (RotationMatrix, QuarterTurnsMoveTheAxes) {
  // The sine of 45 degrees, which is also its cosine. Half of the quarter turn's angle goes into
  // the quaternion, so x, y or z and w are equal here.
  const double sine_45 = std::sqrt (0.5);
  // (axis * sin 45°, cos 45°): a quarter turn, counter-clockwise about the axis.
  const struct {
    double x, y, z, w;
    std::vector<double> from, to;
  } cases[] = {
      {sine_45, 0, 0, sine_45, {0, 1, 0, 0}, {0, 0, 1, 0}},
      {0, sine_45, 0, sine_45, {0, 0, 1, 0}, {1, 0, 0, 0}},
      {0, 0, sine_45, sine_45, {1, 0, 0, 0}, {0, 1, 0, 0}},
      // Not of unit length: the norm divides out.
      {0, 0, 5, 5, {1, 0, 0, 0}, {0, 1, 0, 0}},
  };
  for (const auto &test_case : cases) {
    const auto rotation = ConsistencyProc::compute_rotation_matrix (test_case.x, test_case.y, test_case.z, test_case.w);
    const auto moved = rotation * VECTOR (test_case.from[0], test_case.from[1], test_case.from[2], test_case.from[3]);
    // The tolerance is needed since the square root of 0.5 is rounded, so the products do not come
    // out as exactly 0 and 1.
    expect_near (values_of (moved), test_case.to, 1e-15);
  }
  EXPECT_FAILS (ABS_FAILURE, ConsistencyProc::compute_rotation_matrix (NOT_A_NUMBER, 0, 0, 1));
}

TEST (PoseMatrix, RotatesThenMoves) {
  // The seven numbers are the quaternion x, y, z, w followed by the translation. This one is a
  // half turn about z, then a move by (1, 2, 3).
  const auto pose = ConsistencyProc::compute_pose_matrix ({0, 0, 1, 0, 1, 2, 3});
  EXPECT_EQ (row_of (pose, 0), (std::vector<double> {-1, 0, 0, 1}));
  EXPECT_EQ (row_of (pose, 1), (std::vector<double> {0, -1, 0, 2}));
  EXPECT_EQ (row_of (pose, 2), (std::vector<double> {0, 0, 1, 3}));
  EXPECT_EQ (row_of (pose, 3), (std::vector<double> {0, 0, 0, 1}));
  // The half turn takes (1, 0, 0) to (-1, 0, 0), and the move then gives (0, 2, 3). Moving first
  // would give (-2, -2, 3).
  EXPECT_EQ (values_of (pose * point (1, 0, 0)), (std::vector<double> {0, 2, 3, 1}));
  // A direction is rotated only.
  EXPECT_EQ (values_of (pose * direction (1, 0, 0)), (std::vector<double> {-1, 0, 0, 0}));
  // No rotation at all is the identity rotation.
  const auto unrotated = ConsistencyProc::compute_pose_matrix ({0, 0, 0, 0, 4, 5, 6});
  EXPECT_EQ (values_of (unrotated * point (1, 1, 1)), (std::vector<double> {5, 6, 7, 1}));
  // The rotation and the translation of a general pose, against the matrices they come from.
  const auto general = ConsistencyProc::compute_pose_matrix ({0.1, -0.2, 0.3, 0.9, -1.5, 2.25, 0.125});
  // The rotation stands on the right of the product because it applies to the vector first. The
  // rows are compared exactly, so the pose has to come out to the same doubles as this product.
  const auto expected = Kovo::Matrix<double>::make_translation (-1.5, 2.25, 0.125) *
                   ConsistencyProc::compute_rotation_matrix (0.1, -0.2, 0.3, 0.9);
  for (LENGTH y = 0; y < 4; y++)
    EXPECT_EQ (row_of (general, y), row_of (expected, y));
}

// ---------------------------------------------------------------------------
// Pixels and (u, v)

TEST (PixelConversions, WorkedExamples) {
  // A pixel stands for its centre: (0 + 0.5) / 2048 = 0.000244140625.
  const PAIR first = ConsistencyProc::compute_pixel_to_uv (0, 0, {2048, 2048});
  EXPECT_EQ (first[0], 0.000244140625);
  EXPECT_EQ (first[1], 0.000244140625);
  // An image of size 0 gives 0 for both coordinates instead of a division by zero.
  const PAIR empty = ConsistencyProc::compute_pixel_to_uv (5, 7, {0, 0});
  EXPECT_EQ (empty[0], 0.0);
  EXPECT_EQ (empty[1], 0.0);
  // The last pixel's centre.
  const PAIR last = ConsistencyProc::compute_pixel_to_uv (3, 1, {4, 2});
  // (3 + 0.5) / 4 = 0.875, and (1 + 0.5) / 2 = 0.75 for the row.
  EXPECT_EQ (last[0], 0.875);
  EXPECT_EQ (last[1], 0.75);

  const INDEX IMAGE_SIZE = {4096, 2048};
  // The result is held to at most the size less 1e-9, so that u = 1 still belongs to the last
  // column: the floor of 4096 - 1e-9 is 4095.
  EXPECT_EQ (values_of (ConsistencyProc::compute_uv_to_pixel (1, 1, IMAGE_SIZE)),
             (std::vector<double> {4096 - 1e-9, 2048 - 1e-9, 0, 1}));
  EXPECT_EQ (values_of (ConsistencyProc::compute_uv_to_pixel_index (1, 1, IMAGE_SIZE)),
             (std::vector<__int64> {4095, 2047}));
  // Values below 0 are held at 0 and values above 1 at the upper limit, each coordinate on its
  // own: here u becomes 0 while v gives 0.5 * 2048 = 1024.
  EXPECT_EQ (values_of (ConsistencyProc::compute_uv_to_pixel (-0.1, 0.5, IMAGE_SIZE)),
             (std::vector<double> {0, 1024, 0, 1}));
  EXPECT_EQ (values_of (ConsistencyProc::compute_uv_to_pixel (7, -3, IMAGE_SIZE)),
             (std::vector<double> {4096 - 1e-9, 0, 0, 1}));
  EXPECT_EQ (values_of (ConsistencyProc::compute_uv_to_pixel_index (0.5, 0.0, IMAGE_SIZE)),
             (std::vector<__int64> {2048, 0}));
  // Every u, v lands inside the image.
  for (const double u : {-1e9, -0.5, 0.0, 1e-300, 0.25, 0.999999999999, 1.0, 1.5, 1e300})
    for (const double v : {-2.0, 0.0, 0.5, 1.0, 3.0}) {
      // A small size that differs in width and height, so swapped limits would show. The inputs
      // run from far below 0 to far above 1.
      const INDEX pixel = ConsistencyProc::compute_uv_to_pixel_index (u, v, {3, 5});
      EXPECT_TRUE (pixel[0] >= 0 && pixel[0] < 3) << u;
      EXPECT_TRUE (pixel[1] >= 0 && pixel[1] < 5) << v;
    }
}

TEST (PixelConversions, FloorRoundAndCentre) {
  // Floor goes towards minus infinity, so -0.5 gives -1. Rounding sends halves upwards: -2.5 gives
  // -2 and 2.5 gives 3, where rounding away from zero would give -3. 1.4999999999999998 is the
  // last double below 1.5 and must round to 1.
  const struct {
    double x, y;
    std::vector<__int64> floor, round;
  } cases[] = {
      {-0.5, 0.5, {-1, 0}, {0, 1}},
      {-2.5, 2.5, {-3, 2}, {-2, 3}},
      {0.0, -0.0, {0, 0}, {0, 0}},
      {1.4999999999999998, -1.5, {1, -2}, {1, -1}},
      {-1e-300, 4095.999999999, {-1, 4095}, {0, 4096}},
  };
  for (const auto &test_case : cases) {
    // The same numbers go through both overloads, the vector and the pair, which have to agree.
    SCOPED_TRACE (test_case.x);
    EXPECT_EQ (values_of (ConsistencyProc::compute_floor_index (point (test_case.x, test_case.y))), test_case.floor);
    EXPECT_EQ (values_of (ConsistencyProc::compute_floor_index (PAIR {test_case.x, test_case.y})), test_case.floor);
    EXPECT_EQ (values_of (ConsistencyProc::compute_round_index (point (test_case.x, test_case.y))), test_case.round);
    EXPECT_EQ (values_of (ConsistencyProc::compute_round_index (PAIR {test_case.x, test_case.y})), test_case.round);
  }
  // Adds half a pixel also for negative indices: -2 + 0.5 = -1.5.
  EXPECT_EQ (values_of (ConsistencyProc::compute_pixel_center (3, -2)), (std::vector<double> {3.5, -1.5, 0, 1}));
}

// ---------------------------------------------------------------------------
// Directions and (u, v)

std::vector<double> uv_to_direction (const double &u, const double &v) {
  // Unpacks the result into a plain vector, so that expect_near can compare it component by
  // component.
  const TRIPLE unit = ConsistencyProc::compute_uv_to_direction ({u, v});
  return {unit[0], unit[1], unit[2]};
}

std::vector<double> direction_to_uv (const double &x, const double &y, const double &z) {
  const PAIR uv = ConsistencyProc::compute_direction_to_uv ({x, y, z});
  return {uv[0], uv[1]};
}

TEST (PanoramaDirections, FrameOfTheEquirectangularImage) {
  // u runs around the z axis and v down from +z to -z. The middle of the image looks along -y, a
  // quarter of the width to its left along +x, and both side edges meet at +y. At v = 0.25 the
  // direction is 45 degrees from the pole, hence the two square roots of 0.5.
  const struct {
    double u, v;
    std::vector<double> direction;
  } cases[] = {
      {0.5, 0.5, {0, -1, 0}},
      {0.25, 0.5, {1, 0, 0}},
      {0.75, 0.5, {-1, 0, 0}},
      {0.0, 0.5, {0, 1, 0}},
      {1.0, 0.5, {0, 1, 0}},
      // The poles, whatever u is.
      {0.3, 0.0, {0, 0, 1}},
      {0.9, 0.0, {0, 0, 1}},
      {0.3, 1.0, {0, 0, -1}},
      {0.5, 0.25, {0, -std::sqrt (0.5), std::sqrt (0.5)}},
  };
  for (const auto &test_case : cases) {
    SCOPED_TRACE (testing::Message () << test_case.u << ", " << test_case.v);
    expect_near (uv_to_direction (test_case.u, test_case.v), test_case.direction, 1e-15);
  }
}

TEST (PanoramaDirections, DirectionToUvWorkedExamples) {
  // On the poles x and y are both zero and u hangs on the sign of the zero in y: with 0 it is 0,
  // with -0.0 it is 0.5. The zero direction counts as having z = 0, hence v = 0.5 and no failure.
  const struct {
    double x, y, z;
    std::vector<double> uv;
  } cases[] = {
      {0, -1, 0, {0.5, 0.5}},
      {1, 0, 0, {0.25, 0.5}},
      {-1, 0, 0, {0.75, 0.5}},
      {0, 0, 2, {0, 0}},
      {0, -0.0, 1, {0.5, 0}},
      {0, 0, -1, {0, 1}},
      // The zero direction: its reciprocal length counts as 0.
      {0, 0, 0, {0, 0.5}},
      // Length does not matter.
      {0, -1e-3, 0, {0.5, 0.5}},
      {3e5, 0, 0, {0.25, 0.5}},
  };
  for (const auto &test_case : cases) {
    SCOPED_TRACE (testing::Message () << test_case.x << ", " << test_case.y << ", " << test_case.z);
    expect_near (direction_to_uv (test_case.x, test_case.y, test_case.z), test_case.uv, 1e-15);
  }
}

TEST (PanoramaDirections, SeamAndSignedZeros) {
  // +y lies on the seam: a signed zero in x chooses its side.
  EXPECT_NEAR (direction_to_uv (0, 1, 0)[0], 0, 1e-15);
  // The left and the right edge show the same direction, so u is 0 for a positive zero in x and 1
  // for a negative one.
  EXPECT_NEAR (direction_to_uv (-0.0, 1, 0)[0], 1, 1e-15);
  // Just right of +x's side of the seam is the left edge, just past it the right edge.
  const double left = direction_to_uv (1e-9, 1, 0)[0];
  const double right = direction_to_uv (-1e-9, 1, 0)[0];
  // An angle of about 1e-9 radians divided by a full turn is about 1.6e-10, which is above 0 and
  // below 1e-9.
  EXPECT_GT (left, 0.0);
  EXPECT_LT (left, 1e-9);
  EXPECT_LT (right, 1.0);
  EXPECT_GT (right, 1 - 1e-9);
  for (const double x : {1e-9, -1e-9, 0.0, -0.0, 0.5, -0.5})
    for (const double z : {-1.0, 0.0, 1.0}) {
      const auto uv = direction_to_uv (x, 1, z);
      // u = 1 is a possible result, so the range is closed at both ends. The step to a pixel index
      // holds such a value inside the image.
      EXPECT_TRUE (uv[0] >= 0 && uv[0] <= 1) << x;
      EXPECT_TRUE (uv[1] >= 0 && uv[1] <= 1) << z;
    }
  EXPECT_FAILS (ABS_FAILURE, ConsistencyProc::compute_direction_to_uv ({NOT_A_NUMBER, 0, 1}));
}

TEST (PanoramaDirections, RoundTripInsideTheImage) {
  // The grid leaves out the borders: on the poles u is lost, and on the seam u = 0 and u = 1 are
  // one direction, so neither could be expected back.
  for (LENGTH i = 1; i < 64; i++)
    for (LENGTH j = 1; j < 32; j++) {
      // Fractions with a power of two below the line are exact in binary, so the differences
      // measured come from the conversions alone.
      const double u = double (i) / 64;
      const double v = double (j) / 32;
      const auto unit = uv_to_direction (u, v);
      // Unit length.
      EXPECT_NEAR (unit[0] * unit[0] + unit[1] * unit[1] + unit[2] * unit[2], 1, 1e-15);
      const auto uv = direction_to_uv (unit[0], unit[1], unit[2]);
      EXPECT_NEAR (uv[0], u, 1e-14);
      EXPECT_NEAR (uv[1], v, 1e-14);
    }
}

// ---------------------------------------------------------------------------
// Planes, triangles and segments

TEST (LinePlaneIntersection, MeetsThePlaneOrStays) {
  // The plane is the normal and an offset d with normal * p + d = 0: the normal (0, 0, 1) and -2
  // mean z = 2. From a height of 5 the vertical line meets it at (0, 0, 2).
  const VECTOR origin = point (0, 0, 5);
  const VECTOR normal = direction (0, 0, 1);
  EXPECT_EQ (values_of (ConsistencyProc::compute_line_plane_intersection (origin, direction (0, 0, -1), normal, -2)),
             (std::vector<double> {0, 0, 2, 1}));
  // Either direction along the line reaches the plane.
  EXPECT_EQ (values_of (ConsistencyProc::compute_line_plane_intersection (origin, direction (0, 0, 2), normal, -2)),
             (std::vector<double> {0, 0, 2, 1}));
  // Parallel: the point itself.
  EXPECT_EQ (values_of (ConsistencyProc::compute_line_plane_intersection (origin, direction (1, 0, 0), normal, -2)),
             values_of (origin));
  // A slanted line against the plane x + y = 1.
  const auto slanted =
      ConsistencyProc::compute_line_plane_intersection (point (0, 0, 7), direction (1, 1, 0), direction (1, 1, 0), -1);
  // The points on the line are (t, t, 7), and t + t - 1 = 0 gives t = 0.5. The z of 7 is kept, as
  // the plane does not depend on it.
  EXPECT_EQ (values_of (slanted), (std::vector<double> {0.5, 0.5, 7, 1}));
}

TEST (TriangleNormal, UnitOrZero) {
  // The corners run counter-clockwise seen from +z, so the normal points there. Exchanging two
  // corners, as in the next case, turns it around.
  EXPECT_EQ (values_of (ConsistencyProc::compute_triangle_normal (point (0, 0), point (1, 0), point (0, 1))),
             (std::vector<double> {0, 0, 1, 0}));
  EXPECT_EQ (values_of (ConsistencyProc::compute_triangle_normal (point (0, 0), point (0, 1), point (1, 0))),
             (std::vector<double> {0, 0, -1, 0}));
  // The edges are made unit before the cross product: long thin triangles stay exact.
  expect_near (values_of (ConsistencyProc::compute_triangle_normal (point (0, 0, 0), point (1e6, 0, 0), point (0, 0, 3))),
               {0, -1, 0, 0}, 0);
  // Degenerate: a repeated corner, three corners on a line.
  EXPECT_EQ (values_of (ConsistencyProc::compute_triangle_normal (point (1, 1), point (1, 1), point (0, 3))),
             (std::vector<double> {0, 0, 0, 0}));
  // The edges are parallel, so their cross product is zero. The result is the zero vector, not a
  // failure and not a NaN.
  EXPECT_EQ (values_of (ConsistencyProc::compute_triangle_normal (point (0, 0), point (1, 1), point (3, 3))),
             (std::vector<double> {0, 0, 0, 0}));
  // Three directions work as well; a point mixed with a direction does not.
  EXPECT_EQ (values_of (ConsistencyProc::compute_triangle_normal (direction (0, 0, 0), direction (1, 0, 0),
                                                                  direction (0, 1, 0))),
             (std::vector<double> {0, 0, 1, 0}));
  // An edge is the difference of two corners and needs a fourth component of 0. Two points give 1
  // - 1 = 0 and two directions 0 - 0 = 0, but a point and a direction leave 1 or -1.
  EXPECT_FAILS ("mVector[3] == REAL (0)",
                ConsistencyProc::compute_triangle_normal (point (0, 0), direction (1, 0, 0), point (0, 1)));
}

TEST (PointInTriangle, StrictlyInsideInTheXyPlane) {
  // The z of the point is not ignored, although the test concerns the xy plane. At (0.25, 0.25) a
  // height of 1e7 leaves a z part of about 2.5e-8, above the tolerance of 1e-9; a height of 1e10
  // leaves 2.5e-11, which counts as zero and therefore as outside.
  const struct {
    VECTOR p;
    bool inside;
  } cases[] = {
      {point (0.25, 0.25), true},
      {point (0.1, 0.8), true},
      // On an edge, at a corner, outside.
      {point (0.5, 0), false},
      {point (0, 0.5), false},
      {point (0.5, 0.5), false},
      {point (1, 0), false},
      {point (0, 0), false},
      {point (1, 1), false},
      {point (-0.25, 0.25), false},
      // Seen from the corners: a point 1e-12 off the edge is inside; at 1e-17
      // the angle is below DBL_EPSILON, the normal is zero and the point is on the edge.
      {point (0.5, 1e-12), true},
      {point (0.5, 1e-17), false},
      // Above the triangle the normals tilt: their z parts of about 0.25 / height
      // are tested against 1e-9.
      {point (0.25, 0.25, 1e7), true},
      {point (0.25, 0.25, 1e10), false},
  };
  for (const auto &test_case : cases) {
    SCOPED_TRACE (testing::Message () << test_case.p[0] << ", " << test_case.p[1] << ", " << test_case.p[2]);
    // The winding does not matter.
    EXPECT_EQ (ConsistencyProc::compute_point_in_triangle (test_case.p, point (0, 0), point (1, 0), point (0, 1)),
               test_case.inside);
    // The same triangle with two corners exchanged, which turns all the normals around; what
    // counts is that they agree with each other.
    EXPECT_EQ (ConsistencyProc::compute_point_in_triangle (test_case.p, point (0, 0), point (0, 1), point (1, 0)),
               test_case.inside);
  }
  // Every point of a degenerate triangle is outside.
  EXPECT_FALSE (ConsistencyProc::compute_point_in_triangle (point (0.5, 0.5), point (0, 0), point (1, 1), point (2, 2)));
  // Two equal corners leave no area, so there is no inside.
  EXPECT_FALSE (ConsistencyProc::compute_point_in_triangle (point (0.5, 0.5), point (0, 0), point (0, 0), point (0, 1)));
}

TEST (SegmentCross, StrictCrossingsOnly) {
  // A crossing counts when the segments pass through each other at a point inside both, as the
  // first pair does at (1, 1). Touching with an end, overlapping on one line and segments of zero
  // length give false.
  const struct {
    VECTOR a, b, c, d;
    bool cross;
  } cases[] = {
      {point (0, 0), point (2, 2), point (0, 2), point (2, 0), true},
      {point (0, 0), point (2, 0), point (1, -1), point (1, 1), true},
      // An end on the other segment, ends touching, a T.
      {point (0, 0), point (2, 0), point (1, 0), point (1, 1), false},
      {point (0, 0), point (1, 0), point (1, 0), point (2, 1), false},
      {point (0, 0), point (2, 0), point (1, 1), point (1, 0), false},
      // Collinear, parallel, apart, zero length.
      {point (0, 0), point (1, 0), point (2, 0), point (3, 0), false},
      {point (0, 0), point (2, 0), point (1, 0), point (3, 0), false},
      {point (0, 0), point (1, 0), point (0, 1), point (1, 1), false},
      {point (0, 0), point (1, 1), point (2, 0), point (3, -1), false},
      {point (1, 0), point (1, 0), point (0, 0), point (2, 0), false},
      {point (1, -1), point (1, -1), point (0, 0), point (2, 0), false},
  };
  for (LENGTH i = 0; i < LENGTH (std::size (cases)); i++) {
    const auto &segments = cases[i];
    SCOPED_TRACE (i);
    // The order of the segments and of their ends does not matter.
    EXPECT_EQ (ConsistencyProc::compute_segment_cross (segments.a, segments.b, segments.c, segments.d), segments.cross);
    EXPECT_EQ (ConsistencyProc::compute_segment_cross (segments.c, segments.d, segments.a, segments.b), segments.cross);
    EXPECT_EQ (ConsistencyProc::compute_segment_cross (segments.b, segments.a, segments.d, segments.c), segments.cross);
  }
}

// ---------------------------------------------------------------------------
// Settings and data documents

// A "_Morlane" document setting one key of one process.
std::string morlane (const std::string &body, const std::string &type = "") {
  // Without a type the attribute is left out altogether. Its presence and its word decide how the
  // element merges with the same element of another settings document.
  const std::string attribute = type.empty () ? "" : " type=\"" + type + "\"";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<_Morlane" + attribute + ">\n" + body + "\n</_Morlane>\n";
}

std::string element (const std::string &name, const std::string &body) { return "<" + name + ">" + body + "</" + name + ">"; }

// The value goes in unescaped, so a quote, an ampersand or a less-than sign in it would break the
// document.
std::string key (const std::string &name, const std::string &value) { return "<" + name + " value=\"" + value + "\"/>"; }

// The one setting most cases vary; easy_setting reads it back.
std::string easy (const std::string &value) { return element ("EasyFreeSpaceProcess", key ("mThreadConcurrency", value)); }

// Serves as the default handed to value (). No document written here sets -99, so getting it back
// means the setting was absent or unusable.
constexpr LENGTH NOT_SET = -99;

// A setting along its element path, or NOT_SET.
LENGTH setting (const XmlParser &document, const std::vector<std::string> &path) {
  XmlParser node = document.child (u8 ("_Morlane"));
  // A missing element does not stop the walk: its child is again a node that does not exist, and
  // the default comes out at the end.
  for (const auto &i : path)
    node = node.child (u8 (i));
  return node.value (NOT_SET);
}

LENGTH easy_setting (const XmlParser &document) {
  return setting (document, {"EasyFreeSpaceProcess", "mThreadConcurrency"});
}

// The slash at the end belongs to the folder text that the loaders take; the test that spells the
// path with dots adds its own.
std::string folder_text (const fs::path &folder) { return folder.string () + "/"; }

// Folders for the working and the current folder of one test, removed with
// everything in them afterwards; the current folder is restored.
class SettingFolders : public ::testing::Test {
 protected:
  void SetUp () override {
    mWork = mRoot / "work";
    mCurrent = mRoot / "current";
    fs::create_directories (mWork);
    fs::create_directories (mCurrent);
    // Noted before the change of folder, since TearDown has to bring the process back there for
    // the tests that follow.
    mOldCurrent = fs::current_path ();
    fs::current_path (mCurrent);
    // The third place where settings are looked for, the folder of the running program.
    mHostFile = fs::path (text_of (Kovo::FileSystemProc::module_path ())) / "setting.xml";
  }

  void TearDown () override {
    // The process must be out of the temporary folder before mTemp is destroyed along with the
    // fixture and removes it.
    fs::current_path (mOldCurrent);
  }

  XmlParser load () const { return ConsistencyProc::load_Morlane_setting_xml (str (folder_text (mWork))); }

  // Removed after TearDown has left it for the old current folder.
  kovo_test::TempFolder mTemp {"consistency-proc-"};
  // Taken from mTemp, which therefore has to be declared above it: members are initialized in the
  // order of declaration.
  const fs::path mRoot = mTemp.path ();
  fs::path mWork;
  fs::path mCurrent;
  fs::path mOldCurrent;
  fs::path mHostFile;
};

// The host program's folder holds no settings file here: the cases that
// place one there run in a private copy of this program (below).
class LocalSettings : public SettingFolders {
 protected:
  void SetUp () override {
    // Comes first because it sets mHostFile, which the check below needs. If the check fails, the
    // test body does not run.
    SettingFolders::SetUp ();
    ASSERT_FALSE (fs::exists (mHostFile)) << "a stray " << mHostFile << " would be read in every case";
  }
};

TEST_F (LocalSettings, NoCandidateGivesAnEmptyRoot) {
  const XmlParser document = load ();
  // With no settings file at all the document exists but holds nothing, so callers can ask it for
  // settings and get their defaults.
  EXPECT_TRUE (document.exist ());
  EXPECT_FALSE (document.child (u8 ("_Morlane")).exist ());
  EXPECT_EQ (easy_setting (document), NOT_SET);
}

TEST_F (LocalSettings, WorkingFolderAlone) {
  write_file (mWork / "setting.xml",
              morlane (easy ("12") + element ("SkyboxProcess", element ("SKYBOX_V10", key ("mThreadConcurrency", "3")))));
  const XmlParser document = load ();
  EXPECT_EQ (easy_setting (document), 12);
  EXPECT_EQ (setting (document, {"SkyboxProcess", "SKYBOX_V10", "mThreadConcurrency"}), 3);
  // Names are compared whole: SKYBOX_V10 is there, yet SKYBOX_V1 counts as absent.
  EXPECT_EQ (setting (document, {"SkyboxProcess", "SKYBOX_V1", "mThreadConcurrency"}), NOT_SET);
  // The merged element is the root's only member.
  EXPECT_TRUE (document.child (u8 ("_Morlane")).exist ());
}

TEST_F (LocalSettings, CurrentFolderWhenTheWorkingFolderHasNone) {
  write_file (mCurrent / "setting.xml", morlane (easy ("5")));
  EXPECT_EQ (easy_setting (load ()), 5);
}

TEST_F (LocalSettings, EarlierFileWins) {
  const std::string working = element ("SKYBOX_V1", key ("mThreadConcurrency", "8"));
  // The current folder offers V1 = 4 and V2 = 6, the working folder just V1 = 8. Whether V2 comes
  // through tells a merge by whole members from a merge level by level.
  const std::string current = element ("SKYBOX_V1", key ("mThreadConcurrency", "4")) +
                          element ("SKYBOX_V2", key ("mThreadConcurrency", "6"));
  const std::vector<std::string> V1_PATH = {"SkyboxProcess", "SKYBOX_V1", "mThreadConcurrency"};
  const std::vector<std::string> V2_PATH = {"SkyboxProcess", "SKYBOX_V2", "mThreadConcurrency"};
  // Untyped: each member of "_Morlane" comes whole from the first file that has it.
  write_file (mWork / "setting.xml", morlane (easy ("8") + element ("SkyboxProcess", working)));
  write_file (mCurrent / "setting.xml", morlane (easy ("4") + element ("SkyboxProcess", current) + element ("Other", "")));
  {
    const XmlParser document = load ();
    EXPECT_EQ (easy_setting (document), 8);
    EXPECT_EQ (setting (document, V1_PATH), 8);
    // The working folder's SkyboxProcess was taken as it stands, so V2 of the later file is lost
    // with the rest of its SkyboxProcess.
    EXPECT_EQ (setting (document, V2_PATH), NOT_SET);
    EXPECT_TRUE (document.child (u8 ("_Morlane")).child (u8 ("Other")).exist ());
  }
  // Objects: same-named members merge level by level, the earlier file first.
  write_file (mWork / "setting.xml", morlane (easy ("8") + element ("SkyboxProcess", working), "object"));
  write_file (mCurrent / "setting.xml", morlane (easy ("4") + element ("SkyboxProcess", current), "object"));
  {
    const XmlParser document = load ();
    EXPECT_EQ (easy_setting (document), 8);
    EXPECT_EQ (setting (document, V1_PATH), 8);
    // Typed as objects the two SkyboxProcess elements are joined: V1 keeps the earlier 8, and V2
    // is added from the later file.
    EXPECT_EQ (setting (document, V2_PATH), 6);
  }
}

// A file of type "final" cannot merge with another of that type: reading
// one file twice would fail, so these cases show that it is read once.
TEST_F (LocalSettings, SameFileIsReadOnce) {
  const std::string document = morlane (easy ("7"), "final");
  write_file (mWork / "setting.xml", document);
  write_file (mCurrent / "setting.xml", document);
  // Two separate files with equal contents are both read and clash. What counts as one file is
  // therefore not decided by comparing contents.
  EXPECT_FAILS ("r2x != NODE_CLAZZ_FINAL", load ());
  // The current folder is the working folder.
  fs::current_path (mWork);
  EXPECT_EQ (easy_setting (load ()), 7);
  // The same file through another path: a link to the working folder.
  fs::create_directory_symlink (mWork, mRoot / "link");
  // The working folder is now named through the link while the current folder is the real one. The
  // two path texts differ, yet the file is read once.
  EXPECT_EQ (easy_setting (ConsistencyProc::load_Morlane_setting_xml (str (folder_text (mRoot / "link")))), 7);
  EXPECT_EQ (easy_setting (ConsistencyProc::load_Morlane_setting_xml (str (folder_text (mWork / "." / "..") + "work/"))), 7);
  // A file linked under another name is the same file too.
  fs::current_path (mCurrent);
  // The name has to be free first, as a hard link cannot be made over an existing file.
  fs::remove (mCurrent / "setting.xml");
  fs::create_hard_link (mWork / "setting.xml", mCurrent / "setting.xml");
  EXPECT_EQ (easy_setting (load ()), 7);
}

TEST_F (LocalSettings, UnusableFilesArePassedOverSilently) {
  // Each text is either not well-formed or not usable as settings. None of them may fail the load
  // or print anything; the file is dropped and the next folder is asked.
  const char *const cases[] = {
      "",
      "   ",
      "<_Morlane>",
      "<_Morlane></_Other>",
      "<_Morlane a=\"1\" a=\"2\"/>",
      "<_Morlane/><_Morlane/>",
      "<_Morlane/> trailing",
      "<_Morlane>text</_Morlane>",
      "\xEF\xBB\xBF<_Morlane/>x",
      // Well-formed, without the element.
      "<Other><EasyFreeSpaceProcess><mThreadConcurrency value=\"1\"/></EasyFreeSpaceProcess></Other>",
  };
  // A good file in the next folder: getting 5 shows that the search went on after the bad one,
  // where NOT_SET would mean it had stopped.
  write_file (mCurrent / "setting.xml", morlane (easy ("5")));
  for (const char *text : cases) {
    SCOPED_TRACE (text);
    write_file (mWork / "setting.xml", text);
    testing::internal::CaptureStdout ();
    testing::internal::CaptureStderr ();
    // Read while output is captured but compared afterwards, so that a failed comparison can still
    // print its message.
    const LENGTH value = easy_setting (load ());
    EXPECT_EQ (testing::internal::GetCapturedStdout (), "");
    EXPECT_EQ (testing::internal::GetCapturedStderr (), "");
    EXPECT_EQ (value, 5);
  }
  // Nested deeper than the parser admits.
  std::string nested;
  // The 300 levels are properly closed, so their depth alone makes the parser refuse the file.
  for (int i = 0; i < 300; i++)
    nested += "<a>";
  for (int i = 0; i < 300; i++)
    nested += "</a>";
  write_file (mWork / "setting.xml", morlane (nested));
  EXPECT_EQ (easy_setting (load ()), 5);
  // A folder of that name, and a file that cannot be opened.
  fs::remove (mWork / "setting.xml");
  fs::create_directory (mWork / "setting.xml");
  EXPECT_EQ (easy_setting (load ()), 5);
  fs::remove (mWork / "setting.xml");
  write_file (mWork / "setting.xml", morlane (easy ("9")));
  fs::permissions (mWork / "setting.xml", fs::perms::none);
  // A user with full rights, such as root, can read the file in spite of its permissions, and the
  // value would then be 9. The check runs where access is really denied.
  if (::access ((mWork / "setting.xml").c_str (), R_OK) != 0) {
    EXPECT_EQ (easy_setting (load ()), 5);
  }
}

// A current folder that no longer exists has no name: its candidate is passed over.
TEST_F (LocalSettings, RemovedCurrentFolderIsPassedOver) {
  write_file (mWork / "setting.xml", morlane (easy ("8")));
  fs::create_directory (mRoot / "gone");
  // The process enters the folder and then deletes it, which leaves it in a folder without a path.
  // The working folder's file must still be found.
  fs::current_path (mRoot / "gone");
  fs::remove (mRoot / "gone");
  EXPECT_EQ (easy_setting (load ()), 8);
}

TEST_F (LocalSettings, ConflictsOfTheMergeFail) {
  // One element is typed "object" and the other has no type. Elements of one name must have the
  // same type, so the merge fails and no file is dropped silently.
  write_file (mWork / "setting.xml", morlane (easy ("8"), "object"));
  write_file (mCurrent / "setting.xml", morlane (easy ("4")));
  EXPECT_FAILS ("mFoundNode[ix].mClazz == r2x", load ());
  // The type words are case-sensitive: "Object" is none of the known ones, and that is a failure
  // of its own.
  write_file (mCurrent / "setting.xml", morlane (easy ("4"), "Object"));
  EXPECT_FAILS ("r1x.empty ()", load ());
}

TEST_F (LocalSettings, ValuesWithADefault) {
  // A value is read when the element has exactly one attribute and no children, and the whole text
  // of that attribute is an integer that fits. The attribute's name does not matter: v="+5" gives
  // 5. Otherwise the default comes back, for instance for twenty nines, which exceed 64 bits.
  const struct {
    std::string element;
    LENGTH value;
  } cases[] = {
      {"<mThreadConcurrency value=\"12\"/>", 12},
      {"<mThreadConcurrency v=\"+5\"/>", 5},
      {"<mThreadConcurrency value=\"-3\"/>", -3},
      // A "type" attribute counts as one.
      {"<mThreadConcurrency type=\"table\" value=\"3\"/>", NOT_SET},
      {"<mThreadConcurrency value=\"12\" other=\"1\"/>", NOT_SET},
      {"<mThreadConcurrency/>", NOT_SET},
      {"<mThreadConcurrency value=\"12\"><a/></mThreadConcurrency>", NOT_SET},
      {"<mThreadConcurrency value=\"12a\"/>", NOT_SET},
      {"<mThreadConcurrency value=\"\"/>", NOT_SET},
      {"<mThreadConcurrency value=\" 12\"/>", NOT_SET},
      {"<mThreadConcurrency value=\"1.5\"/>", NOT_SET},
      {"<mThreadConcurrency value=\"99999999999999999999\"/>", NOT_SET},
      {"<mOther value=\"12\"/>", NOT_SET},
  };
  for (const auto &test_case : cases) {
    SCOPED_TRACE (test_case.element);
    write_file (mWork / "setting.xml", morlane (element ("EasyFreeSpaceProcess", test_case.element)));
    EXPECT_EQ (easy_setting (load ()), test_case.value);
  }
  // And it names how the element merges: any other word fails the merge.
  write_file (mWork / "setting.xml", morlane (element ("EasyFreeSpaceProcess", "<mThreadConcurrency type=\"7\"/>")));
  EXPECT_FAILS ("r1x.empty ()", load ());
}

TEST_F (LocalSettings, AllocationFailuresLeaveNothingBehind) {
  write_file (mWork / "setting.xml", morlane (easy ("8"), "object"));
  write_file (mCurrent / "setting.xml", morlane (easy ("4") + element ("Other", key ("k", "1")), "object"));
  bool reached = false;
  // Run i makes the i-th allocation fail, so the failure moves one step further each time until a
  // run gets through. The limit of 2000 ends the loop if that does not happen.
  for (LENGTH i = 1; i < 2000 && !reached; i++) {
    SCOPED_TRACE (i);
    // Made anew in each run, so that a leak is tied to the allocation that failed in that run.
    HeapBalance balance;
    HeapFault fault (i);
    try {
      const XmlParser document = load ();
      // A failure inside a file's own work drops that file only.
      const LENGTH value = easy_setting (document);
      // 8 means the working folder's file was read, 4 that it was dropped and the current folder's
      // file took its place, NOT_SET that neither gave a value.
      EXPECT_TRUE (value == 8 || value == 4 || value == NOT_SET) << value;
      // The run is complete when both files contributed and the countdown is still above 0, which
      // means that the fault was not used up.
      reached = value == 8 && setting (document, {"Other", "k"}) == 1 && Kovo::Private::gHeapFaultCountdown > 0;
    } catch (const Kovo::Exception &e) {
      // A failure outside a file's own work reaches the caller. It has to be a failed allocation
      // and not a later error caused by one.
      const std::string condition = kovo_test::condition_of (e.what ());
      EXPECT_TRUE (condition == "r1x != nullptr" || condition == "r2x != nullptr") << e.what ();
    }
  }
  EXPECT_TRUE (reached) << "no run got past every allocation";
}

TEST_F (LocalSettings, DataJson) {
  const String<char> folder = str (folder_text (mWork));
  // A missing file is no failure: the parser comes back empty, and the caller can test it with
  // exist ().
  EXPECT_FALSE (ConsistencyProc::load_data_json (folder).exist ());
  write_file (mWork / "data.json", "{\"skybox_type\": \"SKYBOX_V3\", \"n\": 4}");
  const JsonParser data = ConsistencyProc::load_data_json (folder);
  EXPECT_EQ (text_of (data.child (u8 ("skybox_type")).value (String<char> ())), "SKYBOX_V3");
  EXPECT_EQ (data.child (u8 ("n")).value (LENGTH (0)), 4);
  // Not a file: the empty parser. Malformed or empty: the parser's failure.
  fs::remove (mWork / "data.json");
  fs::create_directory (mWork / "data.json");
  EXPECT_FALSE (ConsistencyProc::load_data_json (folder).exist ());
  fs::remove (mWork / "data.json");
  for (const char *text : {"{\"skybox_type\": ", "", "{} {}"}) {
    SCOPED_TRACE (text);
    write_file (mWork / "data.json", text);
    // Unlike a bad settings file, a bad data file is not passed over. There is no other folder to
    // turn to, and the caller gets the exception.
    EXPECT_THROW (ConsistencyProc::load_data_json (folder), Kovo::Exception);
  }
}

// ---------------------------------------------------------------------------
// The host program's folder. Its file would be seen by every program of the
// build folder, so these cases write it beside a private copy of this program,
// run the copy on them alone and read its verdict.

constexpr char PRIVATE_COPY_VARIABLE[] = "CONSISTENCY_PROC_TEST_PRIVATE_COPY";
// Used both to register the cases and in the filter for the private copy. If the two differed, the
// copy would run no case at all.
constexpr char HOST_SUITE[] = "HostFolderSettings";

// One fixture class for all the host cases, which runs whatever function it is given, so the cases
// can sit in a table and be registered at run time. The using lines make protected members of
// SettingFolders public, because the functions in the table are not members.
class HostFolderCase : public SettingFolders {
 public:
  explicit HostFolderCase (void (*body) (HostFolderCase &)) : mBody (body) {}

  void TearDown () override {
    std::error_code ignored;
    // The host folder is shared by the cases of the private copy, so a file left there would show
    // up in the next one. The error code keeps a failed removal from throwing.
    fs::remove_all (mHostFile, ignored);
    SettingFolders::TearDown ();
  }

  void TestBody () override { mBody (*this); }

  void write_host (const std::string &bytes) const { write_file (mHostFile, bytes); }

  // Loads with another folder as the working folder, which the case about the host folder uses to
  // name one folder twice.
  XmlParser load_from (const fs::path &working) const {
    return ConsistencyProc::load_Morlane_setting_xml (str (folder_text (working)));
  }

  using SettingFolders::load;
  using SettingFolders::mCurrent;
  using SettingFolders::mHostFile;
  using SettingFolders::mRoot;
  using SettingFolders::mWork;

 private:
  void (*mBody) (HostFolderCase &);
};

// The name goes to the test report. The body is a plain function pointer, which lambdas without
// captures convert to.
struct HOST_CASE {
  const char *mName;
  void (*mBody) (HostFolderCase &);
};

const HOST_CASE HOST_CASES[] = {
    {"HostFileContributes",
     [] (HostFolderCase &fixture) {
       fixture.write_host (morlane (easy ("2")));
       EXPECT_EQ (easy_setting (fixture.load ()), 2);
     }},
    {"EarlierFolderWins",
     [] (HostFolderCase &fixture) {
       fixture.write_host (morlane (easy ("2")));
       write_file (fixture.mCurrent / "setting.xml", morlane (easy ("4")));
       write_file (fixture.mWork / "setting.xml", morlane (easy ("8")));
       // The three folders hold 8, 4 and 2. Removing the winning file each time lays open the
       // order: working folder, current folder, host folder.
       EXPECT_EQ (easy_setting (fixture.load ()), 8);
       fs::remove (fixture.mWork / "setting.xml");
       EXPECT_EQ (easy_setting (fixture.load ()), 4);
       fs::remove (fixture.mCurrent / "setting.xml");
       EXPECT_EQ (easy_setting (fixture.load ()), 2);
     }},
    {"HostElementNeedsAnObjectMerge",
     [] (HostFolderCase &fixture) {
       const std::vector<std::string> V2_PATH = {"SkyboxProcess", "SKYBOX_V2", "mThreadConcurrency"};
       const std::string working = element ("SkyboxProcess", element ("SKYBOX_V1", key ("mThreadConcurrency", "8")));
       const std::string host = element ("SkyboxProcess", element ("SKYBOX_V2", key ("mThreadConcurrency", "3")));
       write_file (fixture.mWork / "setting.xml", morlane (working));
       fixture.write_host (morlane (host));
       // Untyped, the working folder's SkyboxProcess is taken whole, and V2 from the host file has
       // no place in it. Typed as objects the two are merged and V2 = 3 appears.
       EXPECT_EQ (setting (fixture.load (), V2_PATH), NOT_SET);
       write_file (fixture.mWork / "setting.xml", morlane (working, "object"));
       fixture.write_host (morlane (host, "object"));
       EXPECT_EQ (setting (fixture.load (), V2_PATH), 3);
     }},
    {"CurrentFolderIsTheWorkingFolder",
     [] (HostFolderCase &fixture) {
       fs::current_path (fixture.mWork);
       write_file (fixture.mWork / "setting.xml", morlane (easy ("8"), "object"));
       // Sets a different process than the working file, so both values can be present, and the
       // merge has to include the host file although the first two folders are one.
       fixture.write_host (morlane (element ("FinalFreeSpaceProcess", key ("mThreadConcurrency", "2")), "object"));
       const XmlParser document = fixture.load ();
       EXPECT_EQ (easy_setting (document), 8);
       EXPECT_EQ (setting (document, {"FinalFreeSpaceProcess", "mThreadConcurrency"}), 2);
     }},
    {"HostFolderIsAnEarlierCandidate",
     [] (HostFolderCase &fixture) {
       // A "final" file read twice would fail the merge.
       fixture.write_host (morlane (easy ("2"), "final"));
       const fs::path host_folder = fixture.mHostFile.parent_path ();
       // First the host folder is the working folder, then it is the current folder. In both cases
       // it is also the host candidate, and its file must be read a single time.
       EXPECT_EQ (easy_setting (fixture.load_from (host_folder)), 2);
       fs::current_path (host_folder);
       EXPECT_EQ (easy_setting (fixture.load ()), 2);
       write_file (fixture.mWork / "setting.xml", morlane (easy ("8"), "final"));
       // Now two different "final" files are found, which shows that the type does cause a failure
       // when two such files meet.
       EXPECT_FAILS ("r2x != NODE_CLAZZ_FINAL", fixture.load ());
     }},
    {"MalformedWorkingFileGoodHostFile",
     [] (HostFolderCase &fixture) {
       // The inner element is not closed, so this file is dropped, and with nothing in the current
       // folder the host file supplies the value.
       write_file (fixture.mWork / "setting.xml", "<_Morlane><EasyFreeSpaceProcess></_Morlane>");
       fixture.write_host (morlane (easy ("2")));
       testing::internal::CaptureStdout ();
       const LENGTH value = easy_setting (fixture.load ());
       EXPECT_EQ (testing::internal::GetCapturedStdout (), "");
       EXPECT_EQ (value, 2);
     }},
};

// The host cases exist only in the private copy, which is started with the variable set.
const bool HOST_CASES_REGISTERED = [] () {
  // This runs while the static objects are initialized, before main, as tests have to be
  // registered before they are run. HOST_CASES stands above it and is therefore ready.
  if (std::getenv (PRIVATE_COPY_VARIABLE) == nullptr)
    return false;
  for (const auto &i : HOST_CASES) {
    // A copy of the pointer for the factory, which is called long after this loop has ended and
    // must not hold a reference to its variable.
    const auto body = i.mBody;
    ::testing::RegisterTest (HOST_SUITE, i.mName, nullptr, nullptr, __FILE__, __LINE__,
                             [body] () { return new HostFolderCase (body); });
  }
  return true;
}();

LENGTH count_of (const std::string &text, const std::string &word) {
  LENGTH ret = 0;
  // Each search starts one character after the last find, so a word that overlaps itself would be
  // counted at each place.
  for (std::size_t i = text.find (word); i != std::string::npos; i = text.find (word, i + 1))
    ret++;
  return ret;
}

TEST (HostFolder, CasesRunInAPrivateCopyOfTheProgram) {
  // The private copy contains this test too; without the skip a copy run on all tests would start
  // further copies.
  if (HOST_CASES_REGISTERED) {
    GTEST_SKIP () << "this is the private copy";
  }
  // Beside this program, where programs may run (a temporary folder may forbid it).
  const fs::path program = fs::read_symlink ("/proc/self/exe");
  // Made in the folder of this program, so the copy has a program folder of its own and the host
  // file written there is not seen by other programs.
  const kovo_test::TempFolder folder ("consistency-host-", program.parent_path ());
  const fs::path copy = folder / "program";
  fs::copy_file (program, copy);
  fs::permissions (copy, fs::perms::owner_all);
  const fs::path verdict = folder / "verdict.xml";
  // The filter limits the copy to the host cases, and the report is written to a file for the
  // checks at the end.
  std::vector<std::string> arguments = {copy.string (), std::string ("--gtest_filter=") + HOST_SUITE + ".*",
                                  "--gtest_output=xml:" + verdict.string ()};
  std::vector<char *> argv;
  // The pointers lead into the strings of arguments, which must not be changed or extended from
  // here until the program has been started.
  for (auto &i : arguments)
    argv.push_back (i.data ());
  // The argument list and the environment list are both ended by a null pointer.
  argv.push_back (nullptr);
  // The marker variable goes first and the present environment is added behind it, so the copy
  // runs under the same settings as this program.
  std::vector<std::string> environment = {std::string (PRIVATE_COPY_VARIABLE) + "=1"};
  for (char **i = environ; *i != nullptr; i++)
    environment.push_back (*i);
  std::vector<char *> envp;
  for (auto &i : environment)
    envp.push_back (i.data ());
  envp.push_back (nullptr);
  pid_t child = 0;
  // posix_spawn reports an error by its return value, so 0 is required before child may be waited
  // for.
  ASSERT_EQ (::posix_spawn (&child, copy.c_str (), nullptr, nullptr, argv.data (), envp.data ()), 0);
  int status = 0;
  ASSERT_EQ (::waitpid (child, &status, 0), child);
  // The exit status is looked at only after a normal exit, as it means nothing for a program ended
  // by a signal.
  EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the private copy's cases failed (see its output)";
  const std::string report = read_file (verdict);
  // The exit status alone is not enough: a copy in which no case was registered would also end
  // with 0. The number of reported cases has to match the table.
  EXPECT_EQ (count_of (report, "<testcase "), LENGTH (std::size (HOST_CASES))) << report;
  EXPECT_EQ (count_of (report, "<failure"), 0) << report;
}

}  // namespace
