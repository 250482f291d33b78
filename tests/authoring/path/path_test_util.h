// Small meshes and paths for the path tool's tests and benchmarks.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "authoring/path/extrusion.h"
#include "platform/render/mesh.h"

namespace sb::pathtest {

using V3 = Vector3;

// A rectangular bar along the length axis: `rings` rings of 4 vertices evenly spaced from
// lengthStart to lengthStart + length, each vertex with a normal and a texture coordinate,
// quads between neighbouring rings. Across and vertically it spans [w0, w1] and [y0, y1].
inline Mesh MakeBar(ExtrusionAxis axis, float length, int rings, float w0, float w1, float y0,
                    float y1, float lengthStart = 0) {
  Mesh m;
  const int lc = LengthComponent(axis), wc = WidthComponent(axis);
  const float ws[4] = {w0, w1, w1, w0};
  const float ys[4] = {y0, y0, y1, y1};
  for (int r = 0; r < rings; ++r) {
    const float l = lengthStart + length * static_cast<float>(r) / static_cast<float>(rings - 1);
    for (int c = 0; c < 4; ++c) {
      Vector3 v;
      v[lc] = l;
      v[wc] = ws[c];
      v.y = ys[c];
      m.vertices.push_back(v);
      Vector3 n;
      n[wc] = ws[c] < 0.5f * (w0 + w1) ? -1.0f : 1.0f;
      n.y = ys[c] < 0.5f * (y0 + y1) ? -1.0f : 1.0f;
      m.normals.push_back(n.Normalized());
      m.uv.push_back({static_cast<float>(c) / 3.0f, static_cast<float>(r)});
    }
  }
  for (int r = 0; r + 1 < rings; ++r)
    for (int c = 0; c < 4; ++c) {
      const int a = r * 4 + c, b = r * 4 + (c + 1) % 4, d = a + 4, e = b + 4;
      m.triangles.insert(m.triangles.end(), {a, d, e, a, e, b});
    }
  return m;
}

// Four evenly spaced points from start along dir (segment length |dir|), as one segment.
inline std::vector<Vector3> StraightSegment(Vector3 start, Vector3 dir) {
  return {start, start + dir * (1.0f / 3.0f), start + dir * (2.0f / 3.0f), start + dir};
}

// A random well-formed path of `segments` segments wandering within about +-60 units, with
// occasional repeated points and vertical arms to reach degenerate frames.
inline std::vector<Vector3> RandomPath(std::mt19937& rng, int segments) {
  std::uniform_real_distribution<float> u(-20.0f, 20.0f);
  std::uniform_int_distribution<int> pick(0, 19);
  std::vector<Vector3> p{{u(rng), u(rng) * 0.2f, u(rng)}};
  for (int i = 0; i < segments * 3; ++i) {
    Vector3 last = p.back();
    switch (pick(rng)) {
      case 0: p.push_back(last); break;                                // repeated point
      case 1: p.push_back(last + Vector3(0, u(rng), 0)); break;        // vertical arm
      default: p.push_back(last + Vector3(u(rng), u(rng) * 0.3f, u(rng)));
    }
  }
  return p;
}

// A random source mesh: `slices` slice positions (some closer than 0.001 to each other),
// vertices scattered across them with jitter below the rounding step, random normals and uvs.
inline Mesh RandomMesh(std::mt19937& rng, ExtrusionAxis axis, int vertices, int slices) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::uniform_real_distribution<float> len(0.05f, 3.0f);
  const int lc = LengthComponent(axis), wc = WidthComponent(axis);
  std::vector<float> positions{0.0f};
  for (int s = 1; s < slices; ++s) {
    const float step = (s % 5 == 0) ? 0.0004f : len(rng) / static_cast<float>(slices);
    positions.push_back(positions.back() + step);
  }
  const float start = u(rng) * 5.0f;
  Mesh m;
  std::uniform_int_distribution<int> which(0, slices - 1);
  for (int j = 0; j < vertices; ++j) {
    const int s = j < slices ? j : which(rng);
    Vector3 v;
    v[lc] = start + positions[static_cast<size_t>(s)] + u(rng) * 0.00004f;
    v[wc] = u(rng) * 2.0f;
    v.y = u(rng) * 1.5f + 0.5f;
    m.vertices.push_back(v);
    m.normals.push_back(Vector3(u(rng), u(rng), u(rng)).Normalized());
    m.uv.push_back({u(rng), u(rng)});
  }
  std::uniform_int_distribution<int> vi(0, vertices - 1);
  for (int t = 0; t < vertices * 2; ++t) m.triangles.push_back(vi(rng));
  while (m.triangles.size() % 3) m.triangles.pop_back();
  return m;
}

// A fence panel along z: `rings` cross-sections of `perRing` vertices (a wavy profile around
// the vertical centre line), from z = 0 to z = length, with normals, uvs and quads between rings.
inline Mesh MakeFence(float length, int rings, int perRing) {
  Mesh m;
  for (int r = 0; r < rings; ++r) {
    const float z = length * static_cast<float>(r) / static_cast<float>(rings - 1);
    for (int c = 0; c < perRing; ++c) {
      const float a = 6.2831853f * static_cast<float>(c) / static_cast<float>(perRing);
      const V3 p(0.1f * std::cos(a) + 0.02f * std::cos(7 * a), 0.6f + 0.6f * std::sin(a), z);
      m.vertices.push_back(p);
      m.normals.push_back(Vector3(std::cos(a), std::sin(a), 0).Normalized());
      m.uv.push_back({static_cast<float>(c) / static_cast<float>(perRing), z});
    }
  }
  for (int r = 0; r + 1 < rings; ++r)
    for (int c = 0; c < perRing; ++c) {
      const int a = r * perRing + c, b = r * perRing + (c + 1) % perRing;
      m.triangles.insert(m.triangles.end(), {a, a + perRing, b + perRing, a, b + perRing, b});
    }
  return m;
}

// A gently winding horizontal path of `segments` segments, each about segmentLength long.
inline std::vector<Vector3> WindingPath(int segments, float segmentLength) {
  std::vector<Vector3> p{{0, 0, 0}};
  float heading = 0;
  for (int s = 0; s < segments; ++s) {
    const Vector3 a = p.back();
    const float h1 = heading + 0.3f * std::sin(0.7f * static_cast<float>(s));
    const Vector3 d0(std::sin(heading), 0, std::cos(heading)), d1(std::sin(h1), 0, std::cos(h1));
    const float k = segmentLength / 3.0f;
    // The first control continues the previous arm so the path stays smooth at every anchor.
    p.push_back(a + d0 * k);
    const Vector3 end = a + (d0 + d1) * (1.5f * k);
    p.push_back(end - d1 * k);
    p.push_back(end);
    heading = h1;
  }
  return p;
}

}  // namespace sb::pathtest
