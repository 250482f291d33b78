/*
 * Checks meshes, derives their normals and bounds, and generates the built-in shapes. Sphere,
 * Cylinder and Capsule describe a profile and leave vertices, triangles and normals to Revolve,
 * while Cube and Plane write their own lists, normals included. The members that change a mesh's
 * data finish with MarkChanged, since the version number is how users of a mesh notice an edit;
 * code that edits the public lists itself has to make that call too.
 */
#include "platform/render/mesh.h"

#include <cmath>

namespace sb {

// Winding: a triangle (a, b, c) faces the side cross(b - a, c - a) points to.

void Mesh::Clear() {
  // Empties the geometry but keeps the name and asset path, so the mesh can be refilled as the
  // same asset.
  vertices.clear();
  normals.clear();
  uv.clear();
  colors.clear();
  triangles.clear();
  bounds = {};
  MarkChanged();
}

void Mesh::RecalculateNormals() {
  normals.assign(vertices.size(), Vector3{});
  const int n = static_cast<int>(vertices.size());
  for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
    int a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
    // Tolerates lists that IsValid would refuse: a triangle with a bad index adds nothing.
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
    // Left unnormalised on purpose: the length is twice the triangle's area, so legs of 2 and 2
    // weigh 4 against 1 for legs of 1 and 1.
    Vector3 f = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
    normals[a] += f;
    normals[b] += f;
    normals[c] += f;
  }
  for (auto& v : normals) v = v.Normalized();
  MarkChanged();
}

void Mesh::RecalculateBounds() {
  if (vertices.empty()) {
    bounds = {};
  } else {
    // Seeded from a vertex, not from zero, so a mesh far from the origin does not get bounds
    // stretched to include it.
    Vector3 mn = vertices[0], mx = vertices[0];
    for (auto& v : vertices) {
      mn = Vector3::Min(mn, v);
      mx = Vector3::Max(mx, v);
    }
    bounds = Bounds::FromMinMax(mn, mx);
  }
  MarkChanged();
}

// Finite values are checked for positions alone; FormatMeshObj tests the other channels itself. An
// empty mesh is valid, and *why is left untouched on success.
bool Mesh::IsValid(std::string* why) const {
  auto fail = [&](const char* w) {
    if (why) *why = w;
    return false;
  };
  if (triangles.size() % 3 != 0) return fail("triangle list length is not a multiple of 3");
  for (int t : triangles)
    if (t < 0 || t >= static_cast<int>(vertices.size())) return fail("triangle index out of range");
  if (!normals.empty() && normals.size() != vertices.size()) return fail("normal count differs from vertex count");
  if (!uv.empty() && uv.size() != vertices.size()) return fail("uv count differs from vertex count");
  if (!colors.empty() && colors.size() != vertices.size()) return fail("colour count differs from vertex count");
  for (auto& v : vertices)
    if (!v.IsFinite()) return fail("non-finite vertex");
  return true;
}

namespace {
void AddQuad(Mesh& m, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
  // a b c d go clockwise seen from the side n points to.
  int base = m.VertexCount();
  m.vertices.insert(m.vertices.end(), {a, b, c, d});
  m.normals.insert(m.normals.end(), {n, n, n, n});
  m.uv.insert(m.uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  m.triangles.insert(m.triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}
}  // namespace

// Corners are not shared between faces, because each face needs its own normal: 6 quads give 24
// vertices and 12 triangles.
MeshPtr Mesh::Cube(Vector3 size) {
  auto m = std::make_shared<Mesh>();
  m->name = "Cube";
  Vector3 h = size * 0.5f;
  float x = h.x, y = h.y, z = h.z;
  AddQuad(*m, {-x, -y, -z}, {-x, y, -z}, {x, y, -z}, {x, -y, -z}, {0, 0, -1});  // front (-z)
  AddQuad(*m, {x, -y, z}, {x, y, z}, {-x, y, z}, {-x, -y, z}, {0, 0, 1});      // back (+z)
  AddQuad(*m, {-x, -y, z}, {-x, y, z}, {-x, y, -z}, {-x, -y, -z}, {-1, 0, 0}); // left
  AddQuad(*m, {x, -y, -z}, {x, y, -z}, {x, y, z}, {x, -y, z}, {1, 0, 0});      // right
  AddQuad(*m, {-x, y, -z}, {-x, y, z}, {x, y, z}, {x, y, -z}, {0, 1, 0});      // top
  AddQuad(*m, {-x, -y, z}, {-x, -y, -z}, {x, -y, -z}, {x, -y, z}, {0, -1, 0}); // bottom
  m->RecalculateBounds();
  return m;
}

namespace {
// A surface of revolution around y: rings of (radius, y) profile points.
MeshPtr Revolve(const char* name, const std::vector<Vector2>& profile, int segments) {
  // Needs at least two profile points and one segment, since both counts are used in divisions.
  // The profile must run from bottom to top for the triangles to face outward.
  auto m = std::make_shared<Mesh>();
  m->name = name;
  const int rings = static_cast<int>(profile.size());
  for (int r = 0; r < rings; ++r) {
    // One vertex more than there are segments: the last repeats the first position with u = 1, so
    // the texture does not run backwards across the closing strip.
    for (int s = 0; s <= segments; ++s) {
      float a = 2 * kPi * s / segments;
      Vector3 p{profile[r].x * std::sin(a), profile[r].y, profile[r].x * std::cos(a)};
      m->vertices.push_back(p);
      m->uv.push_back({static_cast<float>(s) / segments, static_cast<float>(r) / (rings - 1)});
    }
  }
  const int row = segments + 1;
  for (int r = 0; r + 1 < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      // With 16 segments a row has 17 vertices, so r = 1, s = 2 gives a = 19, b = 20, c = 36, d =
      // 37.
      int a = r * row + s, b = a + 1, c = a + row, d = c + 1;
      // Outward facing with cross(b - a, c - a).
      m->triangles.insert(m->triangles.end(), {a, b, c, b, d, c});
    }
  m->RecalculateNormals();
  m->RecalculateBounds();
  return m;
}
}  // namespace

MeshPtr Mesh::Sphere(float radius, int segments, int rings) {
  std::vector<Vector2> profile;
  for (int r = 0; r <= rings; ++r) {
    float t = kPi * r / rings;  // from bottom to top
    profile.push_back({radius * std::sin(t), -radius * std::cos(t)});
  }
  return Revolve("Sphere", profile, segments);
}

// The bands between equal rim points have no area and add nothing to the normals, so cap and wall
// shading do not mix.
MeshPtr Mesh::Cylinder(float radius, float height, int segments) {
  float h = height * 0.5f;
  // Caps as rings collapsing to the axis; duplicate rim rings keep hard edges soft enough.
  std::vector<Vector2> profile{{0, -h}, {radius, -h}, {radius, -h}, {radius, h}, {radius, h}, {0, h}};
  return Revolve("Cylinder", profile, segments);
}

MeshPtr Mesh::Capsule(float radius, float height, int segments) {
  // The height includes both caps: radius 0.5 and height 2 leave a wall from -0.5 to 0.5. A height
  // below twice the radius gives a sphere.
  float half = std::fmax(height * 0.5f - radius, 0.0f);
  std::vector<Vector2> profile;
  const int cap = 6;
  for (int r = 0; r <= cap; ++r) {
    float t = 0.5f * kPi * r / cap;
    profile.push_back({radius * std::sin(t), -half - radius * std::cos(t)});
  }
  // Starts at full radius, where the first loop ended; the band between those two rings is the
  // straight wall.
  for (int r = 0; r <= cap; ++r) {
    float t = 0.5f * kPi * r / cap;
    profile.push_back({radius * std::cos(t), half + radius * std::sin(t)});
  }
  return Revolve("Capsule", profile, segments);
}

MeshPtr Mesh::Plane(float size, int divisions) {
  auto m = std::make_shared<Mesh>();
  m->name = "Plane";
  if (divisions < 1) divisions = 1;
  float h = size * 0.5f;
  for (int j = 0; j <= divisions; ++j)
    for (int i = 0; i <= divisions; ++i) {
      float u = static_cast<float>(i) / divisions, v = static_cast<float>(j) / divisions;
      m->vertices.push_back({-h + size * u, 0, -h + size * v});
      m->normals.push_back({0, 1, 0});
      m->uv.push_back({u, v});
    }
  const int row = divisions + 1;
  for (int j = 0; j < divisions; ++j)
    for (int i = 0; i < divisions; ++i) {
      int a = j * row + i, b = a + 1, c = a + row, d = c + 1;
      // Goes a, c, d rather than the a, b, c of Revolve: here the rows advance along z, and this
      // order makes the face point up.
      m->triangles.insert(m->triangles.end(), {a, c, d, a, d, b});
    }
  m->RecalculateBounds();
  return m;
}

}  // namespace sb
