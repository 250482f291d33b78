/*
 * Checks vector, quaternion and matrix arithmetic by calling the math types directly, with no
 * engine. Rotations are judged by where they carry an axis or by the angle between them, because
 * different quaternions or angle triples can describe the same turn. Results that come out of
 * rounding go through a tolerance, while the zero and identity results are compared with
 * EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include "platform/core/math.h"

using namespace sb;

namespace {
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Vector3, NormalisingAVectorNotLongerThanTheThresholdGivesZero) {
  EXPECT_EQ(Vector3(0.00001f, 0, 0).Normalized(), Vector3::Zero());
  EXPECT_EQ(Vector3(0, 0, 0).Normalized(), Vector3::Zero());
  // At twice the length refused above, the result is a full unit vector, so the cutoff lies
  // between 0.00001 and 0.00002.
  ExpectNear(Vector3(0.00002f, 0, 0).Normalized(), Vector3(1, 0, 0));
  ExpectNear(Vector3(3, 0, 4).Normalized(), Vector3(0.6f, 0, 0.8f));
}

TEST(Quaternion, EulerTurnsAxesTheLeftHandedWay) {
  // Yaw 90 turns forward onto right; pitch 90 turns forward onto down; roll 90 turns right onto up.
  ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::Forward(), Vector3::Right());
  ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::Forward(), Vector3::Down());
  ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::Right(), Vector3::Up());
}

TEST(Quaternion, EulerAnglesRoundTrip) {
  const Vector3 cases[] = {{10, 20, 30}, {0, 270, 0}, {350, 5, 180}, {45, 0, 0}, {0, 0, 359}, {80, 120, 200}};
  for (Vector3 e : cases) {
    Quaternion q = Quaternion::Euler(e);
    Quaternion back = Quaternion::Euler(q.EulerAngles());
    // Angle gives exactly 0 while the dot exceeds 0.999999, so rotations up to about 0.16 degrees
    // apart pass here.
    EXPECT_LT(Quaternion::Angle(q, back), 0.01f) << ToString(e);
  }
}

TEST(Quaternion, LookRotationMapsZOntoForwardAndYTowardUp) {
  Vector3 f = Vector3(1, 0.5f, -2).Normalized();
  Quaternion q = Quaternion::LookRotation(f, Vector3::Up());
  ExpectNear(q * Vector3::Forward(), f);
  Vector3 up = q * Vector3::Up();
  EXPECT_NEAR(Vector3::Dot(up, f), 0, 1e-5f);
  EXPECT_GT(up.y, 0);
  ExpectNear(q * Vector3::Right(), Vector3::Cross(Vector3::Up(), f).Normalized());
  // Forward parallel to up still points forward; zero forward is the identity.
  ExpectNear(Quaternion::LookRotation(Vector3::Up()) * Vector3::Forward(), Vector3::Up());
  EXPECT_EQ(Quaternion::LookRotation(Vector3::Zero()), Quaternion::Identity());
}

TEST(Quaternion, AngleIsZeroAboveTheDotThresholdAndTwiceTheArcCosineBelow) {
  Quaternion a = Quaternion::Identity();
  EXPECT_EQ(Quaternion::Angle(a, Quaternion::Euler(0, 0.1f, 0)), 0.0f);  // dot > 0.999999
  EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Euler(0, 90, 0)), 90.0f, 1e-3f);
  // q and -q are the same rotation.
  Quaternion q = Quaternion::Euler(0, 30, 0);
  // The dot with the identity is about -0.966. Without taking its size, twice the arc cosine would
  // give 330 instead of 30.
  EXPECT_NEAR(Quaternion::Angle(a, {-q.x, -q.y, -q.z, -q.w}), 30.0f, 1e-3f);
}

TEST(Quaternion, SlerpIsNotClamped) {
  Quaternion a = Quaternion::Identity(), b = Quaternion::Euler(0, 40, 0);
  // 1.5 times 40 degrees carries on past b to 60; a clamped version would stop at 40.
  EXPECT_NEAR(Quaternion::SlerpUnclamped(a, b, 1.5f).EulerAngles().y, 60.0f, 1e-3f);
  EXPECT_NEAR(Quaternion::SlerpUnclamped(a, b, 0.5f).EulerAngles().y, 20.0f, 1e-3f);
}

TEST(Matrix4x4, InverseUndoesTRS) {
  Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 50, 70), {2, 3, 0.5f});
  Vector3 p{0.3f, -4, 7};
  ExpectNear(m.Inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(p)), p, 1e-4f);
}
