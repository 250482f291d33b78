/*
 * Does the vector, rotation and matrix work that is too long for the header. Matrices act on
 * column vectors, so in a product of matrices or quaternions the right-hand factor acts first.
 * Euler and EulerAngles must keep the same axis order to undo each other, LookRotation builds
 * three axes and converts them to a quaternion, and the clamped and stepped turns all end in
 * SlerpUnclamped. The rotation formulas expect unit quaternions, and several builders fall back to
 * the identity when a direction is too short to use.
 */
#include "platform/core/math.h"

#include <algorithm>
#include <cstdio>

namespace sb {

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, mathf::Clamp01(t)); }

// Squared lengths decide whether the target is within reach, so the root is taken only for a
// partial step. From 0 to (10, 0, 0), a maxDelta of 3 gives (3, 0, 0) and 12 gives the target; a
// negative one skips the reach test and moves away, so -3 gives (-3, 0, 0).
Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
  Vector3 d = target - current;
  float sq = d.SqrMagnitude();
  if (sq == 0 || (maxDelta >= 0 && sq <= maxDelta * maxDelta)) return target;
  return current + d / std::sqrt(sq) * maxDelta;
}

float Vector3::Angle(Vector3 from, Vector3 to) {
  float denom = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
  if (denom < 1e-15f) return 0;
  // Rounding can push the cosine of parallel directions just past 1, where acos returns NaN.
  float d = mathf::Clamp(Dot(from, to) / denom, -1, 1);
  return std::acos(d) * kRad2Deg;
}

Vector3 Quaternion::operator*(Vector3 v) const {
  // v' = v + 2w(q x v) + 2 q x (q x v)
  Vector3 q{x, y, z};
  // Both remaining terms share this doubled cross product. The shortcut holds for unit quaternions
  // only. A quarter turn about y takes (0, 0, 1) to t = (1.414, 0, 0), then adds (1, 0, 0) and (0,
  // 0, -1), giving (1, 0, 0).
  Vector3 t = Vector3::Cross(q, v) * 2.0f;
  return v + t * w + Vector3::Cross(q, t);
}

Quaternion Quaternion::Normalized() const {
  float m = std::sqrt(Dot(*this, *this));
  if (m < 1e-30f) return Identity();
  return {x / m, y / m, z / m, w / m};
}

Quaternion Quaternion::AngleAxis(float deg, Vector3 axis) {
  Vector3 n = axis.Normalized();
  if (n == Vector3::Zero()) return Identity();
  // A quaternion stores half the angle, because rotating a vector applies it twice, once from each
  // side.
  float h = deg * kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  return AngleAxis(yDeg, Vector3::Up()) * AngleAxis(xDeg, Vector3::Right()) *
         AngleAxis(zDeg, Vector3::Forward());
}

namespace {
float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  // A tiny negative angle such as -0.000001 rounds to exactly 360 when 360 is added, so this
  // second check is what keeps the result below 360.
  if (a >= 360.0f) a -= 360.0f;
  return a;
}

// The three axes must be unit length, mutually perpendicular and satisfy x cross y = z, or the
// matrix is no pure rotation.
Quaternion FromBasis(Vector3 x, Vector3 y, Vector3 z) {
  // Rotation matrix with columns x, y, z.
  float m00 = x.x, m01 = y.x, m02 = z.x;
  float m10 = x.y, m11 = y.y, m12 = z.y;
  float m20 = x.z, m21 = y.z, m22 = z.z;
  float tr = m00 + m11 + m22;
  Quaternion q;
  // Each branch divides by four times one component, chosen so that the divisor is not near zero.
  // A half turn about y has diagonal -1, 1, -1 and w = 0, so the w branch would fail; the y branch
  // gets s = 4 and y = 1.
  if (tr > 0) {
    float s = std::sqrt(tr + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.Normalized();
}
}  // namespace

Vector3 Quaternion::EulerAngles() const {
  // Inverse of Euler(): R = Ry * Rx * Rz.
  float r12 = 2 * (y * z - w * x);
  float xr;
  float yr;
  float zr;
  // With x at 90 or -90 degrees, y and z turn about the same line and only their combination can
  // be recovered. All of it goes to y: Euler(90, 30, 10) comes back as about (90, 20, 0).
  if (std::fabs(r12) >= 0.9999995f) {
    xr = r12 < 0 ? kPi / 2 : -kPi / 2;
    float r00 = 1 - 2 * (y * y + z * z);
    float r20 = 2 * (x * z - w * y);
    yr = std::atan2(-r20, r00);
    zr = 0;
  } else {
    // asin confines x to -90..90 degrees before wrapping, so other inputs return as an equivalent
    // triple: Euler(100, 0, 0) reads back as about (80, 180, 180).
    xr = std::asin(-r12);
    float r02 = 2 * (x * z + w * y);
    float r22 = 1 - 2 * (x * x + y * y);
    float r10 = 2 * (x * y + w * z);
    float r11 = 1 - 2 * (x * x + z * z);
    yr = std::atan2(r02, r22);
    zr = std::atan2(r10, r11);
  }
  return {Wrap360(xr * kRad2Deg), Wrap360(yr * kRad2Deg), Wrap360(zr * kRad2Deg)};
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.Normalized(), b = to.Normalized();
  if (a == Vector3::Zero() || b == Vector3::Zero()) return Identity();
  float d = Vector3::Dot(a, b);
  if (d >= 1.0f - 1e-6f) return Identity();
  // Opposite directions leave the turning axis open and make the general formula below vanish. Any
  // perpendicular axis serves; Up replaces Right when a itself lies along Right.
  if (d <= -1.0f + 1e-6f) {
    Vector3 axis = Vector3::Cross(Vector3::Right(), a);
    if (axis.SqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::Up(), a);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  // The cross product with 1 + dot is the half-angle quaternion up to length, so no trigonometry
  // is needed. From +z to +x this is (0, 1, 0, 1), which normalises to a quarter turn about y.
  return Quaternion{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 z = forward.Normalized();
  if (z == Vector3::Zero()) return Identity();
  Vector3 x = Vector3::Cross(up, z).Normalized();
  if (x == Vector3::Zero()) return FromToRotation(Vector3::Forward(), z);
  // Already unit length, since z and x are perpendicular unit vectors.
  Vector3 y = Vector3::Cross(z, x);
  return FromBasis(x, y, z);
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
  // q and -q are the same rotation, hence the absolute value. The cutoff below reports rotations
  // less than about 0.16 degrees apart as exactly 0, which RotateTowards relies on to finish on
  // its target.
  float d = std::fmin(std::fabs(Dot(a, b)), 1.0f);
  return d > 0.999999f ? 0.0f : 2.0f * std::acos(d) * kRad2Deg;
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b0, float t) {
  Quaternion b = b0;
  float d = Dot(a, b);
  // Negating b keeps its rotation but puts it on the near side, so the blend takes the shorter
  // arc.
  if (d < 0) {
    d = -d;
    b = {-b.x, -b.y, -b.z, -b.w};
  }
  // For nearly equal rotations sin(theta) approaches zero and the weights below would lose
  // precision or divide by zero; a straight blend, normalised, is close enough.
  if (d > 0.9995f) {
    Quaternion r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                 a.w + (b.w - a.w) * t};
    return r.Normalized();
  }
  float theta = std::acos(std::fmin(d, 1.0f));
  float s = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / s;
  float wb = std::sin(t * theta) / s;
  return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                    a.w * wa + b.w * wb}
      .Normalized();
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
  return SlerpUnclamped(a, b, mathf::Clamp01(t));
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDeg) {
  float angle = Angle(from, to);
  if (angle == 0) return to;
  // Turns the step into a fraction of the whole angle: 30 degrees out of 90 gives t = 1/3. A
  // negative maxDeg gives a negative t and turns away from the target.
  return SlerpUnclamped(from, to, std::fmin(1.0f, maxDeg / angle));
}

Matrix4x4 Matrix4x4::TRS(Vector3 t, const Quaternion& q, Vector3 s) {
  Matrix4x4 r;
  float x = q.x, y = q.y, z = q.z, w = q.w;
  Vector3 c0{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
  Vector3 c1{2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
  Vector3 c2{2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
  // Scaling the rotation's columns makes a point scale first, then rotate, then move by t.
  c0 *= s.x;
  c1 *= s.y;
  c2 *= s.z;
  r.m[0][0] = c0.x; r.m[0][1] = c0.y; r.m[0][2] = c0.z; r.m[0][3] = 0;
  r.m[1][0] = c1.x; r.m[1][1] = c1.y; r.m[1][2] = c1.z; r.m[1][3] = 0;
  r.m[2][0] = c2.x; r.m[2][1] = c2.y; r.m[2][2] = c2.z; r.m[2][3] = 0;
  r.m[3][0] = t.x;  r.m[3][1] = t.y;  r.m[3][2] = t.z;  r.m[3][3] = 1;
  return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float n, float f) {
  Matrix4x4 r;
  float c = 1.0f / std::tan(fovYDeg * kDeg2Rad * 0.5f);
  r.m[0][0] = c / aspect; r.m[1][1] = c;
  // The -1 copies -z into w for the divide, so the camera looks down -z and depth lands in -1..1.
  // With n = 1 and f = 3, z = -1 gives -1/1 = -1 and z = -3 gives 3/3 = 1.
  r.m[2][2] = -(f + n) / (f - n); r.m[2][3] = -1;
  r.m[3][2] = -2 * f * n / (f - n); r.m[3][3] = 0;
  return r;
}

Matrix4x4 Matrix4x4::Orthographic(float l, float rt, float b, float t, float n, float f) {
  Matrix4x4 r;
  // The last diagonal entry stays 1 from the default identity, so w is 1 and depth stays linear,
  // with z = -n mapping to -1 and z = -f to 1.
  r.m[0][0] = 2 / (rt - l); r.m[1][1] = 2 / (t - b); r.m[2][2] = -2 / (f - n);
  r.m[3][0] = -(rt + l) / (rt - l); r.m[3][1] = -(t + b) / (t - b); r.m[3][2] = -(f + n) / (f - n);
  return r;
}

Matrix4x4 Matrix4x4::View(Vector3 eye, const Quaternion& rotation) {
  // World to camera, then flip z so the camera looks down -z as GL expects.
  Matrix4x4 inv = TRS(eye, rotation, Vector3::One()).Inverse();
  Matrix4x4 flip;
  flip.m[2][2] = -1;
  // The inverse acts first: a point 5 units ahead of the camera has z = 5 after it and z = -5
  // after the flip.
  return flip * inv;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
  Matrix4x4 r;
  for (int c = 0; c < 4; ++c)
    for (int rw = 0; rw < 4; ++rw) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += m[k][rw] * o.m[c][k];
      r.m[c][rw] = s;
    }
  return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  float x = m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0];
  float y = m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1];
  float z = m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2];
  float w = m[0][3] * p.x + m[1][3] * p.y + m[2][3] * p.z + m[3][3];
  // With w = 0 there is nothing to divide by and the undivided coordinates are returned.
  if (w != 0 && w != 1) return {x / w, y / w, z / w};
  return {x, y, z};
}

// Ignores the w row, so it suits matrices such as those from TRS, not projections.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  return {m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0],
          m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1],
          m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2]};
}

// Leaves out the translation column, so directions and offsets turn and scale but do not shift.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
          m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

Matrix4x4 Matrix4x4::Inverse() const {
  // Reads the matrix as 16 consecutive floats and builds the inverse from cofactors divided by the
  // determinant. Storage order does not matter, because the inverse of a transpose is the
  // transpose of the inverse.
  const float* a = &m[0][0];
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Matrix4x4 r;
  // A singular matrix, for example one with a zero scale on an axis, yields the identity that r
  // starts as.
  if (det == 0) return r;
  float invDet = 1.0f / det;
  float* o = &r.m[0][0];
  for (int i = 0; i < 16; ++i) o[i] = inv[i] * invDet;
  return r;
}

Bounds Bounds::Transformed(const Matrix4x4& mt) const {
  Vector3 c = mt.MultiplyPoint3x4(center);
  Vector3 e;
  for (int r = 0; r < 3; ++r) {
    // Absolute values add up the farthest reach of the corners along each axis. A box with extents
    // (1, 1, 1) turned 45 degrees about y gets extents of about (1.414, 1, 1.414), so repeated
    // transforms can enlarge it.
    e[r] = std::fabs(mt.m[0][r]) * extents.x + std::fabs(mt.m[1][r]) * extents.y +
           std::fabs(mt.m[2][r]) * extents.z;
  }
  return {c, e};
}

namespace mathf {
float DeltaAngle(float current, float target) {
  // fmod keeps the sign, so the result is brought into 0..360 and then halved around zero: 350 to
  // 10 gives -340, then 20; 10 to 350 gives 340, then -20.
  float d = std::fmod(target - current, 360.0f);
  if (d < 0) d += 360.0f;
  if (d > 180.0f) d -= 360.0f;
  return d;
}
bool Approximately(float a, float b) {
  // The tolerance grows with the larger value, about 0.001 at 1000, and has a floor near
  // 0.00000095 so that values around zero can still match.
  return std::fabs(b - a) < std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), 1.1920929e-7f * 8);
}
}  // namespace mathf

std::string ToString(Vector3 v) {
  char buf[96];
  // Three huge floats can need more than 95 characters; snprintf then cuts the text but still
  // terminates it.
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return buf;
}

}  // namespace sb
