/*
 * Pins down the path's point list, its edit operations, its change event and the arithmetic that
 * spaces mesh copies along it. Points are stored as anchor, control, control, anchor, with
 * neighbouring segments sharing an anchor, so a well-formed path has 3n+1 points and at least one
 * segment. ReferenceLengths samples each segment into a table of running lengths,
 * MeshLengthsOnCurve places slice distances on the segments, and CalculatetValue turns a distance
 * back into a curve parameter. Several results are compared exactly or bit by bit, so even a
 * reordering of float operations can fail here.
 */
#include "authoring/path/bezier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/core/log.h"
#include "tests/fixtures/path_reference.h"
#include "tests/fixtures/path_test_util.h"

namespace sb {
namespace {

using V = Vector3;

TEST(Bezier, NewPathHasOneSegmentFortyUnitsAlongXWithLiftedControls) {
  const V p(1, 2, 3);
  Bezier b(p);
  ASSERT_EQ(b.NumPoints(), 4);
  EXPECT_EQ(b.NumSegments(), 1);
  EXPECT_EQ(b.NumAnchorPoints(), 2);
  EXPECT_EQ(b.points[1], p + V(10, 20, 0));
  EXPECT_EQ(b.points[2], p + V(30, 20, 0));
  std::vector<V> anchors = b.GetAnchorPoints();
  ASSERT_EQ(anchors.size(), 2u);
  EXPECT_EQ(anchors[0], p);
  EXPECT_EQ(anchors[1], p + V(40, 0, 0));
  // The pivot takes the control points into account: the anchors alone would give a height of 0,
  // while the four heights 0, 20, 20, 0 average to 10.
  EXPECT_EQ(b.GetCenterPivot(), p + V(20, 10, 0));
}

TEST(Bezier, SegmentCountTruncatesTowardZero) {
  struct Case { int points; int segments; };
  // The counts match (points - 1) / 3 in int arithmetic. Six points give 5 / 3 = 1, and an empty
  // list gives -1 / 3 = 0, where rounding down would give -1.
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{4, 1}, Case{6, 1}, Case{7, 2}, Case{10, 3}}) {
    Bezier b;
    b.points.assign(static_cast<size_t>(c.points), V());
    EXPECT_EQ(b.NumSegments(), c.segments) << c.points << " points";
  }
}

TEST(Bezier, AddSegmentContinuesAlongTheLastArmAndRemoveSegmentDropsItsThreePoints) {
  Bezier b(V(0, 0, 0));
  b.AddSegment();
  ASSERT_EQ(b.NumPoints(), 7);
  EXPECT_EQ(b.NumSegments(), 2);
  // The last arm runs from (30, 20, 0) to (40, 0, 0), which is (10, -20, 0). The new points lie
  // one, two and three such steps beyond the last anchor.
  EXPECT_EQ(b.points[4], V(50, -20, 0));
  EXPECT_EQ(b.points[5], V(60, -40, 0));
  EXPECT_EQ(b.points[6], V(70, -60, 0));
  const std::vector<V> before = b.points;
  b.RemoveSegment(0);
  ASSERT_EQ(b.NumPoints(), 4);
  EXPECT_EQ(b.NumSegments(), 1);
  // Removing segment 0 drops points 1 to 3. The start anchor stays and takes over the controls and
  // end anchor of the next segment.
  EXPECT_EQ(b.points, (std::vector<V>{before[0], before[4], before[5], before[6]}));
  b.AddSegment();
  b.RemoveSegment(1);  // the last segment: the path ends at its start anchor again
  EXPECT_EQ(b.points, (std::vector<V>{before[0], before[4], before[5], before[6]}));
}

TEST(Bezier, RemovingTheOnlySegmentKeepsTheWellFormedPath) {
  Bezier b(V(0, 0, 0));
  LogCapture log;
  b.RemoveSegment(0);
  EXPECT_EQ(b.NumPoints(), 4);
  // A path must keep one segment, so the request is refused with a warning and not an error.
  EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1);
}

TEST(Bezier, MovePointOnAnAnchorMovesOnlyThatAnchor) {
  Bezier b(V(0, 0, 0));
  b.AddSegment();
  std::vector<V> expected = b.points;
  // The controls at 2 and 4 stay behind. A caller that wants them to follow the anchor, as
  // HandleDrag does, has to move them as well.
  b.MovePoint(3, V(5, 5, 5));
  expected[3] = V(5, 5, 5);
  EXPECT_EQ(b.points, expected);
}

TEST(Bezier, StraightenControlPointsPutsTheControlOnThePreviousArmAtItsOldDistance) {
  Bezier b(V(0, 0, 0));
  b.AddSegment();
  b.MovePoint(4, V(40, 0, 10));  // arm of length 10 sideways
  b.MovePoint(2, V(30, 0, 0));   // previous arm now along +x
  b.StraightenControlPoints(1);
  // Anchor 1 is points[3] at (40, 0, 0). The arm arriving from (30, 0, 0) points along +x, and the
  // outgoing control keeps its distance of 10, which puts it at (50, 0, 0).
  EXPECT_EQ(b.points[4], V(50, 0, 0));
}

TEST(Bezier, StraightenSegmentFlattensOneCoordinateAndAlwaysRaisesOnce) {
  struct Case { const char* axis; int coord; };  // coord -1: nothing changes
  // The axis name is not the coordinate that gets flattened: "Z" levels x, and "X" levels z. Names
  // are case sensitive, and an unknown one changes no point but still raises the event.
  for (Case c : {Case{"Z", 0}, Case{"Y", 1}, Case{"X", 2}, Case{"y", -1}, Case{"W", -1}, Case{"", -1}}) {
    Bezier b(V(1, 2, 3));
    b.AddSegment();
    b.MovePoint(5, V(7, 8, 9));
    const std::vector<V> before = b.points;
    int raised = 0;
    b.UpdateMeshEvent.Subscribe([&] { ++raised; });
    b.StraightenSegment(1, c.axis);
    EXPECT_EQ(raised, 1) << c.axis;
    for (int i = 0; i < 7; ++i) {
      V expected = before[static_cast<size_t>(i)];
      // The whole segment, points 3 to 6, takes the coordinate of its own start anchor. With "Y"
      // the start anchor is at height 2, so point 5 drops from 8 to 2.
      if (c.coord >= 0 && i >= 3) expected[c.coord] = before[3][c.coord];
      EXPECT_EQ(b.points[static_cast<size_t>(i)], expected) << c.axis << " point " << i;
    }
  }
}

TEST(Bezier, StraightenCurveRaisesOncePerSegmentAndOnceMore) {
  Bezier b(V(0, 0, 0));
  b.AddSegment();
  b.AddSegment();
  int raised = 0;
  b.UpdateMeshEvent.Subscribe([&] { ++raised; });
  b.StraightenCurve("Y");
  // Three segments raise three events, and the curve raises a last one of its own. A listener that
  // rebuilds a mesh therefore runs four times for this one call.
  EXPECT_EQ(raised, 4);
  // The height of the first anchor has to travel down the path. Segment 2 starts at y = -60 until
  // segment 1 has been flattened, so handling the segments in the opposite order would leave
  // points at -60.
  for (const V& p : b.points) EXPECT_EQ(p.y, 0.0f);
}

TEST(Bezier, EventsRaiseOnlyForTheMarkedEdits) {
  Bezier b(V(0, 0, 0));
  int raised = 0;
  const int id = b.UpdateMeshEvent.Subscribe([&] { ++raised; });
  // These seven edits are silent, so a caller that needs a new mesh has to ask for it.
  // SetAnchorPoints is silent while AnchorPoints, given the same list, raises the event.
  b.AddSegment();
  b.MovePoint(1, V(1, 1, 1));
  b.StraightenControlPoints(1);
  b.SetAnchorPoints(b.GetAnchorPoints());
  b.PositionChanged(V(1, 0, 0));
  b.RotatePoints(30);
  b.RemoveSegment(1);
  EXPECT_EQ(raised, 0);
  b.MoveStartingPositionOfSegment(0, V(2, 2, 2));
  b.AnchorPoints(b.GetAnchorPoints());
  EXPECT_EQ(raised, 2);
  b.UpdateMeshEvent.Unsubscribe(id);
  b.MoveStartingPositionOfSegment(0, V(3, 3, 3));
  EXPECT_EQ(raised, 2);
  // Without a subscriber the edit still takes effect.
  EXPECT_EQ(b.points[0], V(3, 3, 3));
}

TEST(Bezier, SubscribersRunInOrderAndCopiesDoNotInheritThem) {
  Bezier b(V(0, 0, 0));
  std::string order;
  b.UpdateMeshEvent.Subscribe([&] { order += "a"; });
  b.UpdateMeshEvent.Subscribe([&] { order += "b"; });
  // An axis that matches nothing raises the event without touching the points.
  b.StraightenSegment(0, "none");
  EXPECT_EQ(order, "ab");
  // Only the points are copied. Inherited subscribers would make an edit of the copy call the
  // listeners of the original.
  Bezier copy = b;
  EXPECT_EQ(copy.UpdateMeshEvent.Count(), 0);
  EXPECT_EQ(copy.points, b.points);
  b = Bezier(V(1, 1, 1));  // a replaced record drops its subscribers
  EXPECT_EQ(b.UpdateMeshEvent.Count(), 0);
}

TEST(Bezier, RotatePointsTurnsPlusZTowardPlusXAboutTheCentrePivot) {
  Bezier b(V(0, 0, 0));
  b.RotatePoints(90);
  // The pivot is (20, 10, 0), so point 3 lies 20 along +x from it. A turn of 90 degrees takes +x
  // to -z, giving z = -20, and point 0 on the other side lands at z = +20.
  EXPECT_NEAR(b.points[3].x, 20.0f, 1e-5f);
  EXPECT_NEAR(b.points[3].y, 0.0f, 1e-5f);
  EXPECT_NEAR(b.points[3].z, -20.0f, 1e-5f);
  EXPECT_NEAR(b.points[0].x, 20.0f, 1e-5f);
  EXPECT_NEAR(b.points[0].z, 20.0f, 1e-5f);
  EXPECT_NEAR(b.points[1].y, 20.0f, 1e-5f);  // heights stay
}

// Every whole angle from -720 to 720 lands on the plane rotation formula to the last bit, for a
// path whose points lie off every axis.
TEST(Bezier, RotatePointsIsThePlaneFormulaBitForBit) {
  Bezier start(V(1.3f, 0.7f, -2.9f));
  start.AddSegment();
  start.MovePoint(2, V(7.25f, -3.5f, 11.125f));
  start.MovePoint(5, V(-4.75f, 2.0f, 0.3f));
  const V c = start.GetCenterPivot();
  // Mismatches are counted, so a failure reports one number instead of a message for each of up to
  // 1441 * 7 points.
  int differing = 0;
  for (int angle = -720; angle <= 720; ++angle) {
    Bezier b = start;
    b.RotatePoints(angle);
    // Degrees become radians in float, and the formula below keeps this exact grouping. Float
    // addition is not associative, so an equal formula written in another order could differ in
    // the last bit.
    const float a = static_cast<float>(angle) * 0.017453292f;
    const float cs = std::cos(a), sn = std::sin(a);
    for (size_t i = 0; i < b.points.size(); ++i) {
      const float x = start.points[i].x - c.x, z = start.points[i].z - c.z;
      const V expected(c.x + (x * cs + z * sn), start.points[i].y, c.z + (-x * sn + z * cs));
      if (!(b.points[i] == expected)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(Bezier, GetPointIsTheCubicAndExtrapolatesBeyondOne) {
  const std::array<V, 4> p{V(0, 0, 0), V(1, 2, 0), V(3, 2, 1), V(4, 0, 2)};
  for (double t : {0.0, 0.25, 0.5, 1.0, 1.5}) {
    // The expected value uses the cubic weights in double, so its own rounding stays far below the
    // tolerance.
    const double s = 1 - t;
    for (int c = 0; c < 3; ++c) {
      const double expected = s * s * s * p[0][c] + 3 * s * s * t * p[1][c] + 3 * s * t * t * p[2][c] +
                              t * t * t * p[3][c];
      EXPECT_NEAR(Bezier::GetPoint(p, static_cast<float>(t))[c], expected, 1e-5) << t;
    }
  }
  // At t = 1.5 the x value is 1.125 - 10.125 + 13.5 = 4.5, beyond the end at 4. GetPoint must not
  // clamp, since the length tables sample slightly past t = 1.
  EXPECT_GT(Bezier::GetPoint(p, 1.5f).x, p[3].x);
}

TEST(Bezier, GetTangentClampsItsParameterAndStoresItsResult) {
  Bezier b(V(0, 0, 0));
  const auto seg = b.GetPointsInSegment(0);
  const V at0 = b.GetTangent(seg, 0.0f);
  EXPECT_EQ(b.GetTangent(seg, -1.0f), at0);
  // The call also writes its result to the member, here the value for the clamped parameter.
  EXPECT_EQ(b.tangent, at0);
  EXPECT_NEAR(at0.Magnitude(), 1.0f, 1e-6f);
  EXPECT_NEAR(at0.x, 1 / std::sqrt(5.0f), 1e-6f);  // along the first arm (10, 20, 0)
  EXPECT_EQ(b.GetTangent(seg, 2.0f), b.GetTangent(seg, 1.0f));
  const std::array<V, 4> degenerate{V(1, 1, 1), V(1, 1, 1), V(1, 1, 1), V(1, 1, 1)};
  // With all four points equal there is no direction to normalize, and the result is the zero
  // vector instead of NaN.
  EXPECT_EQ(b.GetTangent(degenerate, 0.5f), V());
}

TEST(Bezier, ReferenceTablesHave402NonDecreasingEntriesFromZero) {
  float t = 0;
  int steps = 0;
  // Adding 0.0025 in float falls just short of 1 after 400 steps, so a 401st step runs and ends
  // past 1. With the leading zero that makes 402 entries per table.
  do {
    t += 0.0025f;
    ++steps;
  } while (t < 1);
  EXPECT_EQ(steps, 401);
  EXPECT_EQ(t, 1.0024992f);

  Bezier b(V(0, 0, 0));
  b.AddSegment();
  b.AddSegment();
  const auto tables = b.ReferenceLengths();
  ASSERT_EQ(tables.size(), 3u);
  for (const auto& table : tables) {
    ASSERT_EQ(table.size(), 402u);
    EXPECT_EQ(table[0], 0.0f);
    for (size_t i = 1; i < table.size(); ++i) ASSERT_GE(table[i], table[i - 1]);
  }
  // The straight second segment is 30 * sqrt(5) long. Its table runs to t = 1.0025, but its first
  // step starts from the first segment's last sample, which already lies 0.0025 of it past the
  // shared anchor on the same line: the two overshoots cancel.
  EXPECT_NEAR(tables[1].back(), 30 * std::sqrt(5.0), 0.01);
  EXPECT_NEAR(tables[1][1], 0.0, 0.01);
}

TEST(Bezier, ReferenceLengthsCarryThePreviousSampleAcrossSegments) {
  // Two straight segments along +z, each 3 long: the first step of segment 1 measures from the
  // last sample of segment 0 (at t = 1.0025, 0.0075 past the anchor) to t = 0.0025 of segment 1.
  std::vector<V> pts = pathtest::StraightSegment(V(0, 0, 0), V(0, 0, 3));
  // Skips the first point of the second segment, which equals the last point already stored, so 4
  // + 4 points become 7.
  for (const V& p : pathtest::StraightSegment(V(0, 0, 3), V(0, 0, 3))) if (p != pts.back()) pts.push_back(p);
  ASSERT_EQ(pts.size(), 7u);
  Bezier b;
  b.points = pts;
  const auto tables = b.ReferenceLengths();
  ASSERT_EQ(tables.size(), 2u);
  // The expected step is only about 0.0000024. Measuring from the anchor itself would give 0.0075,
  // which the tolerance of 0.0001 rules out.
  EXPECT_NEAR(tables[1][1], 3 * 0.0025 - 3 * 0.0024992, 1e-4);
  EXPECT_EQ(tables, ref::ReferenceLengths(pts));
}

TEST(Bezier, CalculatetValueEndsAndRounding) {
  Bezier b(V(0, 0, 0));
  const auto table = b.ReferenceLengths()[0];
  EXPECT_EQ(Bezier::CalculatetValue(table, 0.0f), 0.0f);
  EXPECT_EQ(Bezier::CalculatetValue(table, table.back()), 1.0f);
  // A fixed seed repeats the same distances on each run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.0f, table.back());
  for (int i = 0; i < 200; ++i) {
    const float t = Bezier::CalculatetValue(table, u(rng));
    EXPECT_EQ(t, std::nearbyint(t * 10000.0f) / 10000.0f) << t;  // at most 4 decimals
    EXPECT_GE(t, 0.0f);
    EXPECT_LE(t, 1.0f);
  }
}

TEST(Bezier, CalculatetValueInterpolatesInsideTheNearestBracket) {
  // Entries i*2 stand for t = i/4; 3.0 lies halfway between entries 1 and 2.
  const std::vector<float> table{0, 2, 4, 6, 8};
  EXPECT_EQ(Bezier::CalculatetValue(table, 3.0f), 0.375f);
  EXPECT_EQ(Bezier::CalculatetValue(table, 4.0f), 0.5f);
  // 7.5 lies three quarters of the way from entry 3 to entry 4, so t = 3.75 / 4 = 0.9375.
  EXPECT_EQ(Bezier::CalculatetValue(table, 7.5f), 0.4375f + 0.5f);
  // 2 is 1 away from entries 1, 2 and 3; the lowest index wins, so the bracket is 1..2 (equal
  // entries, f clamps to 1) and t = 2/3, not the 5/6 of bracket 2..3.
  EXPECT_EQ(Bezier::CalculatetValue(std::vector<float>{0, 1, 1, 3}, 2.0f), 6667.0f / 10000.0f);
}

TEST(Bezier, RoundTo4DecimalsSendsExactHalvesToEven) {
  // Find floats whose product with 10000 is exactly k + 0.5, and check the even neighbour wins.
  for (float half : {0.5f, 2.5f, 4.5f, 5.5f, 11.5f, 1234.5f, 1235.5f}) {
    float v = half / 10000.0f;
    // Dividing by 10000 rounds, so multiplying back may miss the half. The search goes 50 floats
    // down and then climbs one float at a time until the product is exact.
    for (int i = 0; i < 50; ++i) v = std::nextafter(v, 0.0f);
    for (int i = 0; i < 100 && v * 10000.0f != half; ++i) v = std::nextafter(v, 1.0f);
    ASSERT_EQ(v * 10000.0f, half);
    // Picks the even neighbour: 2.5 gives 1.25 - 0.25 = 1 and so 2, while 5.5 gives 2.5, which
    // std::round takes to 3 and so 6.
    const float even = 2.0f * std::round(half / 2.0f - 0.25f);
    EXPECT_EQ(RoundTo4Decimals(v), even / 10000.0f) << half;
  }
  EXPECT_EQ(RoundTo4Decimals(0.12346f), 1235.0f / 10000.0f);
}

TEST(Bezier, MeshLengthsOnCurveWorkedExamples) {
  struct Case {
    std::vector<float> d, l;
    std::vector<std::vector<float>> arrays;
    std::vector<int> perSegment;
    int numMeshes;
  };
  // The fields are slice distances, segment lengths, expected positions per segment, and copy
  // counts. In the second case copies end at 1, 2 and 3 on segments of 1.5, so the carried
  // position is 2 - 1.5 = 0.5. A copy counts for the segment in which it ends, giving 1 and 2.
  // Copies share their boundary slice, so each further copy adds one position less than the number
  // of slices.
  const std::vector<Case> cases{
      {{0, 1}, {2.5f}, {{0, 1, 2}}, {2}, 2},
      {{0, 1}, {1.5f, 1.5f}, {{0, 1}, {0.5f, 1.5f}}, {1, 2}, 3},
      {{0, 1}, {0.5f}, {{0}}, {0}, 0},
      // Three slices: copy 1 is 0, 0.5, 1; copy 2 gets only 1, 1.5 on a segment of 1.8.
      {{0, 0.5f, 1}, {1.8f}, {{0, 0.5f, 1, 1.5f}}, {1}, 1},
      // Copies run on across the anchor: 0, 0.5 | 0.3 (= 1 - 0.7 carried) ...
      {{0, 0.5f, 1}, {0.7f, 1.0f}, {{0, 0.5f}, {0.3f, 0.8f}}, {0, 1}, 1},
  };
  for (const Case& c : cases) {
    Bezier b;
    // Only the number of points matters here, since it sets the segment count that the lengths
    // must match.
    b.points.assign(c.l.size() * 3 + 1, V());
    const auto arrays = b.MeshLengthsOnCurve(c.d, c.l);
    EXPECT_EQ(arrays, c.arrays);
    EXPECT_EQ(b.NumMeshesPerSegment, c.perSegment);
    EXPECT_EQ(b.NumMeshes, c.numMeshes);
  }
}

TEST(Bezier, MeshLengthsOnCurveRefusesBadSlicesWithoutChangingTheCounts) {
  // Slice distances must number at least two, be finite and rise strictly: these lists are empty,
  // too short, falling, flat, NaN and infinite.
  const std::vector<std::vector<float>> bad{{}, {0}, {0, 1, 0}, {0, 0}, {0, NAN}, {0, INFINITY}};
  for (const auto& d : bad) {
    Bezier b(V(0, 0, 0));
    // Marker values that a refused call must leave alone.
    b.NumMeshes = 7;
    b.NumMeshesPerSegment = {7};
    LogCapture log;
    EXPECT_TRUE(b.MeshLengthsOnCurve(d, std::vector<float>{5}).empty());
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
    EXPECT_EQ(b.NumMeshes, 7);
    EXPECT_EQ(b.NumMeshesPerSegment, std::vector<int>{7});
  }
  Bezier b(V(0, 0, 0));
  LogCapture log;
  EXPECT_TRUE(b.MeshLengthsOnCurve(std::vector<float>{0, 1}, std::vector<float>{INFINITY}).empty());
  EXPECT_TRUE(b.MeshLengthsOnCurve(std::vector<float>{0, 1}, std::vector<float>{}).empty());
  // A billion units in steps of 0.0001 would need about ten trillion copies, so the request is
  // refused instead of allocated. The two calls above fail on an infinite length and on a missing
  // one.
  EXPECT_TRUE(b.MeshLengthsOnCurve(std::vector<float>{0, 1e-4f}, std::vector<float>{1e9f}).empty());
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 3);
}

TEST(Bezier, IndicesOutsideThePathAreRefusedWithoutChange) {
  Bezier b(V(0, 0, 0));
  b.AddSegment();
  const std::vector<V> before = b.points;
  int raised = 0;
  b.UpdateMeshEvent.Subscribe([&] { ++raised; });
  LogCapture log;
  b.MovePoint(7, V(1, 1, 1));
  b.MovePoint(-1, V(1, 1, 1));
  b.MoveStartingPositionOfSegment(2, V(1, 1, 1));
  b.RemoveSegment(2);
  b.RemoveSegment(-1);
  // The first anchor has no arm before it and the last has no control after it, so only inner
  // anchors can be straightened.
  b.StraightenControlPoints(0);
  b.StraightenControlPoints(2);
  b.StraightenSegment(5, "Y");
  EXPECT_EQ(b.singlePoint(9), V());
  EXPECT_EQ(b.GetPointsInSegment(3)[0], V());
  EXPECT_EQ(b.points, before);
  // A bad segment index raises nothing, unlike an unknown axis on a valid segment.
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 10);
}

TEST(Bezier, MalformedPathsGiveNoTablesAndNoOutOfRangeReads) {
  // A single point fits 3n+1 with n = 0 but still fails, because a path needs at least one
  // segment.
  for (int n : {0, 1, 2, 3, 5, 6, 8}) {
    Bezier b;
    b.points.assign(static_cast<size_t>(n), V(1, 2, 3));
    std::string why;
    EXPECT_FALSE(b.IsWellFormed(&why)) << n;
    EXPECT_NE(why.find("3n+1"), std::string::npos);
    EXPECT_TRUE(b.ReferenceLengths().empty());
    // Every operation stays inside the list (checked under the sanitizer build).
    LogCapture log;
    b.StraightenCurve("Y");
    b.GetPointsInSegment(0);
    b.StraightenControlPoints(1);
    b.RemoveSegment(0);
    b.SetAnchorPoints(std::vector<V>{V(), V(), V()});
    b.RotatePoints(45);
    b.AddSegment();
    // AddSegment can add three points at most, and none of the other calls may make the list
    // longer.
    EXPECT_LE(b.NumPoints(), n + 3);
  }
  Bezier b(V(0, 0, 0));
  // The count is right here, so it is the NaN coordinate that makes the path malformed.
  b.points[2].x = NAN;
  EXPECT_FALSE(b.IsWellFormed());
}

TEST(Bezier, SetAnchorPointsWritesAnchorsInOrderAndWarnsOnACountMismatch) {
  Bezier b(V(0, 0, 0));
  b.AddSegment();
  const std::vector<V> controls{b.points[1], b.points[2], b.points[4], b.points[5]};
  LogCapture log;
  b.SetAnchorPoints(std::vector<V>{V(1, 0, 0), V(2, 0, 0), V(3, 0, 0)});
  EXPECT_EQ(b.GetAnchorPoints(), (std::vector<V>{V(1, 0, 0), V(2, 0, 0), V(3, 0, 0)}));
  EXPECT_EQ((std::vector<V>{b.points[1], b.points[2], b.points[4], b.points[5]}), controls);
  EXPECT_EQ(log.CountLevel(LogLevel::Warning), 0);
  // Four values for three anchors: the first three are written, the extra one is dropped with a
  // warning, and the path does not grow.
  b.SetAnchorPoints(std::vector<V>{V(9, 9, 9), V(8, 8, 8), V(7, 7, 7), V(6, 6, 6)});
  EXPECT_EQ(b.GetAnchorPoints(), (std::vector<V>{V(9, 9, 9), V(8, 8, 8), V(7, 7, 7)}));
  EXPECT_EQ(b.NumPoints(), 7);
  EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1);
}

TEST(Bezier, SortedLookupMatchesTheLinearScanBitForBit) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::uniform_int_distribution<int> size(2, 60);
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<float> table{0.0f};
    const int n = size(rng);
    // Every third table uses large values. A tiny step can then vanish in rounding, which produces
    // more runs of equal entries.
    const float scale = trial % 3 == 0 ? 1e5f : 1.0f;
    for (int i = 1; i < n; ++i) {
      const float r = u(rng);
      // Runs of equal entries, tiny steps and large steps.
      table.push_back(table.back() + (r < 0.2f ? 0.0f : r < 0.4f ? 1e-7f * scale : r * scale));
    }
    for (int q = 0; q < 20; ++q) {
      float x;
      const float r = u(rng);
      // Queries fall exactly on an entry, one float above an entry, or anywhere in the range. The
      // first two probe ties and bracket edges, where two lookup methods would most easily
      // disagree.
      if (r < 0.3f) x = table[static_cast<size_t>(q) % table.size()];
      else if (r < 0.5f) x = std::nextafter(table[static_cast<size_t>(q * 7) % table.size()], 1e30f);
      else x = u(rng) * table.back();
      const float slow = Bezier::CalculatetValue(table, x);
      const float fast = Bezier::CalculatetValueSorted(table, x);
      // Comparing bytes also tells 0.0 from -0.0, which == treats as equal.
      ASSERT_EQ(std::memcmp(&slow, &fast, sizeof(float)), 0) << trial << " " << x;
      ASSERT_EQ(std::memcmp(&slow, &fast, sizeof(float)), 0);
      // A query one float above the last entry falls outside the table, so the reference is asked
      // only for values within it.
      if (x >= table.front() && x <= table.back()) {
        const float literal = ref::CalculatetValue(table, x);
        ASSERT_EQ(std::memcmp(&slow, &literal, sizeof(float)), 0) << trial << " " << x;
      }
    }
  }
}

}  // namespace
}  // namespace sb
