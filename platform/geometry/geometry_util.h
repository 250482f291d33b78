// Small numeric helpers shared by the geometry sources. Internal to platform/geometry.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/core/math.h"

namespace sb::geometry::detail {

// Unit normal of triangle (a, b, c) computed in double; zero only for an exactly degenerate
// triangle (Vector3::Normalized would zero any normal shorter than 0.00001, which in the unit
// cube is a perfectly good small triangle).
inline Vector3 FaceNormal(Vector3 a, Vector3 b, Vector3 c) {
  double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
  double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(len > 0)) return {};
  return {static_cast<float>(nx / len), static_cast<float>(ny / len), static_cast<float>(nz / len)};
}

inline uint64_t Mix64(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

inline uint32_t FloatBits(float f) {
  f += 0.0f;  // -0 and +0 are the same position
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace sb::geometry::detail
