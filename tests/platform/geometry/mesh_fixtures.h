// Generated meshes shared by the geometry tests and benchmarks. Deterministic (fixed seeds).
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/core/math.h"
#include "platform/render/mesh.h"

namespace sb::fixtures {

// Closed genus-1 surface: a torus of u x v quads (2uv triangles) with smooth radial bumps and,
// when jitter > 0, a deterministic radial roughness of that relative size.
inline MeshPtr BumpyTorus(int u, int v, float bump = 0.08f, float jitter = 0) {
  auto m = std::make_shared<Mesh>();
  m->name = "BumpyTorus";
  const float R = 1.0f, r = 0.35f;
  for (int i = 0; i < u; ++i)
    for (int j = 0; j < v; ++j) {
      float a = 2 * kPi * i / u, b = 2 * kPi * j / v;
      float rough = jitter * std::sin(12.9898f * i + 78.233f * j + 0.5f * i * j);
      float rr = r * (1 + bump * std::sin(7 * a) * std::sin(5 * b) + rough);
      m->vertices.push_back({(R + rr * std::cos(b)) * std::cos(a), rr * std::sin(b), (R + rr * std::cos(b)) * std::sin(a)});
    }
  for (int i = 0; i < u; ++i)
    for (int j = 0; j < v; ++j) {
      int a = i * v + j, b = ((i + 1) % u) * v + j, c = i * v + (j + 1) % v, d = ((i + 1) % u) * v + (j + 1) % v;
      m->triangles.insert(m->triangles.end(), {a, c, b, b, c, d});
    }
  m->RecalculateNormals();
  m->RecalculateBounds();
  return m;
}

// A scanned-looking open surface: an n x n height field of rolling terrain with per-vertex
// jitter in all three axes (about 0.3% of its size), 2 (n - 1)^2 triangles.
inline MeshPtr NoisyScan(int n, uint32_t seed = 12345) {
  auto m = std::make_shared<Mesh>();
  m->name = "NoisyScan";
  uint32_t s = seed;
  auto rnd = [&s]() {  // xorshift, uniform in [-1, 1]
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return (s & 0xFFFFFF) / float(0x7FFFFF) - 1.0f;
  };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      float x = float(i) / (n - 1), z = float(j) / (n - 1);
      float y = 0.15f * std::sin(3 * x + 1) * std::cos(4 * z) + 0.05f * std::sin(11 * x * z);
      m->vertices.push_back({x + 0.003f * rnd() / n * 50, y + 0.003f * rnd(), z + 0.003f * rnd() / n * 50});
    }
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
      m->triangles.insert(m->triangles.end(), {a, c, b, b, c, d});
    }
  m->RecalculateNormals();
  m->RecalculateBounds();
  return m;
}

// A flat open grid in the y = 0 plane: n x n vertices one unit apart, 2 (n - 1)^2 triangles
// facing up.
inline MeshPtr FlatGrid(int n) {
  auto m = std::make_shared<Mesh>();
  m->name = "FlatGrid";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) m->vertices.push_back({float(i), 0, float(j)});
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
      m->triangles.insert(m->triangles.end(), {a, c, b, b, c, d});
    }
  m->RecalculateNormals();
  m->RecalculateBounds();
  return m;
}

// A unit cube whose faces are k x k grids; vertices along the cube's edges are duplicated per
// face (as a modelling tool exports hard edges), so only position-based pairing closes it.
inline MeshPtr GridCube(int k) {
  auto m = std::make_shared<Mesh>();
  m->name = "GridCube";
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      int base = m->VertexCount();
      for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i) {
          float a = float(i) / k - 0.5f, b = float(j) / k - 0.5f, c = side ? 0.5f : -0.5f;
          Vector3 p;
          p[axis] = c;
          p[(axis + 1) % 3] = a;
          p[(axis + 2) % 3] = b;
          m->vertices.push_back(p);
        }
      for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
          int a = base + j * (k + 1) + i, b = a + 1, c = a + k + 1, d = c + 1;
          if (side) m->triangles.insert(m->triangles.end(), {a, b, c, b, d, c});
          else m->triangles.insert(m->triangles.end(), {a, c, b, b, c, d});
        }
    }
  m->RecalculateNormals();
  m->RecalculateBounds();
  return m;
}

}  // namespace sb::fixtures
