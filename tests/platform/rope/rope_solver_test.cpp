/*
 * Exercises the rope solver alone, without an engine or scene: a test resets a chain of particles,
 * changes its length or end targets, steps it at a fixed rate and inspects the particles. Length
 * changes are made at the start of the chain, so particles are matched from the far end and the
 * first segment is the one with a varying rest length. Settled shapes are compared with the
 * catenary formula, and moving ropes with limits on stretch, speed and height. Most tests switch
 * the ground off so that only the pins hold the rope.
 */
#include "platform/rope/rope_solver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sb {
namespace {

// Step length in seconds shared by all the tests; Simulate turns a duration into a number of these
// steps.
constexpr float kDt = 0.02f;

void Simulate(RopeSolver& r, float seconds) {
  // Rounds to the nearest step, since truncating a quotient that lands just under a whole number
  // would drop one. For example, 0.7 s gives 35 steps.
  int steps = static_cast<int>(std::lround(seconds / kDt));
  for (int i = 0; i < steps; ++i) r.Step(kDt);
}

float SumOfSegmentRests(const RopeSolver& r) {
  // Added up in double, so that float rounding over many segments does not use up the caller's
  // tolerance of 1e-3.
  double sum = 0;
  for (int i = 0; i + 1 < r.ParticleCount(); ++i) sum += r.SegmentRestLength(i);
  return static_cast<float>(sum);
}

// Catenary sag for a chain of length L hung between two points at the same height, span D:
// solve 2a sinh(D / 2a) = L for a, sag = a (cosh(D / 2a) - 1).
float CatenarySag(float L, float D) {
  double lo = 1e-3, hi = 1e4;
  for (int i = 0; i < 200; ++i) {
    double a = 0.5 * (lo + hi);
    if (2 * a * std::sinh(D / (2 * a)) > L) {
      lo = a;
    } else {
      hi = a;
    }
  }
  double a = 0.5 * (lo + hi);
  return static_cast<float>(a * (std::cosh(D / (2 * a)) - 1));
}

// One run: the starting length, the lengths requested in turn before any step, and the length that
// must result after limiting to the range of 1 to 60.
struct LengthCase {
  float from;
  std::vector<float> calls;
  float expected;
};

TEST(RopeSolver, RestLengthFollowsEveryChangeAndStaysInRange) {
  const LengthCase cases[] = {
      {7.64f, {7.64f + 4.5f}, 12.14f},
      {7.64f, {7.64f + 4.5f, 12.14f + 4.5f, 16.64f + 4.5f}, 21.14f},
      {12.0f, {3.0f}, 3.0f},
      {5.0f, {60.0f}, 60.0f},
      {5.0f, {1.0f}, 1.0f},
      {5.0f, {0.2f}, 1.0f},     // below the range
      {5.0f, {500.0f}, 60.0f},  // above it
      {5.0f, {-3.0f}, 1.0f},
      {20.0f, {2.0f, 40.0f, 1.5f, 9.25f}, 9.25f},  // several calls before one step
  };
  for (const LengthCase& c : cases) {
    RopeSolver r;
    r.Reset({0, 2, 0}, {c.from, 2, 0}, c.from, true);
    for (float len : c.calls) r.SetRestLength(len);
    EXPECT_FLOAT_EQ(r.RestLength(), c.expected) << "from " << c.from;
    // RestLength could report the right number while the chain holds another, so the segments are
    // summed as well.
    EXPECT_NEAR(SumOfSegmentRests(r), c.expected, 1e-3f);
    const float seg = r.settings.segmentLength;
    // The first segment takes up the remainder of a length change, so it may be between half and
    // one and a half nominal segments long. With only two particles it is the whole rope, and that
    // range need not hold.
    if (r.ParticleCount() > 2) {
      EXPECT_GE(r.SegmentRestLength(0), 0.5f * seg - 1e-5f);
      EXPECT_LE(r.SegmentRestLength(0), 1.5f * seg + 1e-5f);
    }
    // The chain keeps simulating sanely after the changes.
    Simulate(r, 1.0f);
    for (const Vector3& p : r.Positions()) EXPECT_TRUE(p.IsFinite());
  }
}

TEST(RopeSolver, NonFiniteLengthIsRefusedSafely) {
  RopeSolver r;
  r.Reset({0, 2, 0}, {5, 2, 0}, 5, true);
  // NaN fails every ordered comparison, so a simple range clamp can let it through, and from a
  // rest length it would spread into the positions.
  r.SetRestLength(std::nanf(""));
  EXPECT_TRUE(std::isfinite(r.RestLength()));
  Simulate(r, 0.5f);
  for (const Vector3& p : r.Positions()) EXPECT_TRUE(p.IsFinite());
}

TEST(RopeSolver, RopeHungBetweenTwoPointsSettlesToTheCatenaryWithoutStretching) {
  const float spans[] = {4.0f, 8.0f, 11.0f};
  for (float span : spans) {
    RopeSolver r;
    r.settings.hasGround = false;
    const float length = 12.0f;
    r.Reset({0, 10, 0}, {span, 10, 0}, length, true);
    Simulate(r, 10.0f);
    const float stretch = r.CurrentLength() / length - 1.0f;
    EXPECT_LT(stretch, 0.02f) << "span " << span;
    float lowest = 10;
    for (const Vector3& p : r.Positions()) lowest = std::min(lowest, p.y);
    const float sag = 10 - lowest;
    const float expected = CatenarySag(length, span);
    EXPECT_NEAR(sag, expected, 0.05f * expected) << "span " << span;
    // Settled: nothing is still moving noticeably.
    for (int i = 0; i < r.ParticleCount(); ++i) EXPECT_LT(r.Velocity(i).Magnitude(), 0.05f);
  }
}

// The top segment carries the weight of all those below, so long ropes are the hard case for
// stretch. The rope starts out level and swings down; at length 60 the tip must end below y = 43,
// within 3 of the vertical.
TEST(RopeSolver, LongRopeHangingFromOneEndStretchesLessThanTwoPercent) {
  for (float length : {10.0f, 30.0f, 60.0f}) {
    RopeSolver r;
    r.settings.hasGround = false;
    r.Reset({0, 100, 0}, {length, 100, 0}, length, false);
    Simulate(r, 25.0f);
    EXPECT_LT(r.CurrentLength() / length - 1.0f, 0.02f) << "length " << length;
    // It hangs straight down under the pinned end.
    Vector3 tip = r.Positions().back();
    EXPECT_NEAR(tip.x, 0, 0.05f * length);
    EXPECT_LT(tip.y, 100 - 0.95f * length);
  }
}

TEST(RopeSolver, ChangingLengthDoesNotMoveTheExistingChain) {
  for (float target : {25.0f, 3.0f}) {
    RopeSolver r;
    r.settings.hasGround = false;
    r.Reset({0, 20, 0}, {8, 20, 0}, 10, false);
    Simulate(r, 0.7f);  // swinging, mid-motion
    // This has to be a copy, because the next call adds or removes particles in the chain.
    const std::vector<Vector3> before = r.Positions();
    r.SetRestLength(target);
    const std::vector<Vector3>& after = r.Positions();
    // The free end and everything up to the head keep their positions exactly.
    const int kept = std::min<int>(before.size(), after.size()) - 1;
    for (int k = 1; k <= kept; ++k)
      EXPECT_EQ(after[after.size() - k], before[before.size() - k]) << "target " << target;
    EXPECT_EQ(after[0], before[0]);
    // New particles lie on the segment they were split from.
    const int added = static_cast<int>(after.size()) - static_cast<int>(before.size());
    if (target > 10) {
      EXPECT_GT(added, 0);
    }
    if (added > 0) {
      Vector3 a = before[0], b = before[1];
      for (int i = 1; i <= added; ++i) {
        Vector3 p = after[i];
        // The cross product with a unit direction gives the distance from the line through the old
        // first two particles.
        float d = Vector3::Cross(p - a, (b - a).Normalized()).Magnitude();
        EXPECT_LT(d, 1e-4f);
      }
    }
  }
}

TEST(RopeSolver, LengthChangesWhileMovingNeverFlingTheRope) {
  RopeSolver r;
  r.settings.hasGround = false;
  r.Reset({0, 30, 0}, {6, 30, 0}, 8, true);
  const float lengths[] = {40, 2, 60, 1, 20};
  Vector3 anchor{0, 30, 0};
  // The length changes at frames 10, 90, 170, 250 and 330. Lengths 2 and 1 are shorter than the 6
  // between the pinned ends, so the rope cannot satisfy them, which is when a solver is most
  // likely to fling particles.
  for (int frame = 0; frame < 400; ++frame) {
    anchor.x = 3 * std::sin(frame * 0.05f);  // the carrier walks to and fro
    r.SetStartTarget(anchor);
    r.SetEndTarget(anchor + Vector3{6, 0, 0});
    if (frame % 80 == 10) r.SetRestLength(lengths[(frame / 80) % 5]);
    std::vector<Vector3> before = r.Positions();
    r.Step(kDt);
    for (int i = 0; i < r.ParticleCount(); ++i) {
      ASSERT_TRUE(r.Positions()[i].IsFinite());
      ASSERT_LE(r.Velocity(i).Magnitude(), r.settings.maxSpeed * 1.001f);
    }
    for (const Vector3& p : r.Positions()) ASSERT_GT(p.y, 30 - 61.0f);
  }
}

TEST(RopeSolver, GroundHoldsTheRopeAndFrictionStopsIt) {
  RopeSolver r;
  r.Reset({0, 3, 0}, {6, 3, 0}, 12, false);
  r.SetStartTarget({0, 3, 0});
  Simulate(r, 6.0f);
  // Starts at 1 because particle 0 is pinned at height 3.
  for (int i = 1; i < r.ParticleCount(); ++i) {
    EXPECT_GE(r.Positions()[i].y, r.settings.radius - 1e-4f);
    EXPECT_LT(r.Velocity(i).Magnitude(), 0.05f);
  }
  // Part of it lies on the ground.
  EXPECT_NEAR(r.Positions().back().y, r.settings.radius, 1e-3f);
  EXPECT_GT(r.LastContactCount(), 0);
}

TEST(RopeSolver, PinnedEndsFollowTheirTargets) {
  RopeSolver r;
  r.settings.hasGround = false;
  r.Reset({0, 5, 0}, {4, 5, 0}, 6, true);
  r.SetStartTarget({1, 6, 2});
  r.SetEndTarget({5, 6, 2});
  r.Step(kDt);
  // Exact equality: a pinned particle is put on its target within one step, not drawn towards it.
  EXPECT_EQ(r.Positions().front(), (Vector3{1, 6, 2}));
  EXPECT_EQ(r.Positions().back(), (Vector3{5, 6, 2}));
  Simulate(r, 3.0f);  // held still
  EXPECT_EQ(r.Positions().back(), (Vector3{5, 6, 2}));
  r.SetEndPinned(false);
  Simulate(r, 0.5f);
  // The end was held at y = 6, so passing below 5 means it has really dropped, while the start
  // stays pinned.
  EXPECT_LT(r.Positions().back().y, 5.0f);  // now falls
  EXPECT_EQ(r.Positions().front(), (Vector3{1, 6, 2}));
}

}  // namespace
}  // namespace sb
