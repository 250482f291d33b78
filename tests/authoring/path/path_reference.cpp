/*
 * Lays whole copies of a source mesh end to end along a chain of cubic Bezier segments, and gives
 * each copy a box for collision. Extrude drives the work: the source is cut into slice positions,
 * the curve is measured into length tables, and the slice boundaries are walked along those
 * lengths and turned back into curve parameters. Points and frames sampled there form one flat
 * list, which the mesh and collider loops index by copy and slice. Order of float operations
 * matters throughout, since the results are compared bit for bit.
 */
#include "tests/authoring/path/path_reference.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace sb::ref {

namespace {
// Rounds to four decimals with ties going to the even neighbour: a product of 2.5 becomes 2, and
// 3.5 becomes 4. The multiplication happens in float before widening, so its rounding is part of
// the result.
float Round4(float v) {
  float product = v * 10000.0f;
  double d = static_cast<double>(product);
  double r = std::floor(d);
  double frac = d - r;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  return static_cast<float>(r) / 10000.0f;
}

Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
}  // namespace

Vector3 GetPoint(const Vector3* p, float t) {
  float s = 1 - t;
  return p[0] * (s * s * s) + p[1] * (3 * s * s * t) + p[2] * (3 * s * t * t) + p[3] * (t * t * t);
}

// Three rounds of Lerp shrink the four control points to two, whose difference gives the direction
// at t.
Vector3 GetTangent(const Vector3* p, float t) {
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  Vector3 q0 = Lerp(p[0], p[1], t), q1 = Lerp(p[1], p[2], t), q2 = Lerp(p[2], p[3], t);
  Vector3 r0 = Lerp(q0, q1, t), r1 = Lerp(q1, q2, t);
  return (r1 - r0).Normalized();
}

std::vector<std::vector<float>> ReferenceLengths(const std::vector<Vector3>& points) {
  std::vector<std::vector<float>> tables;
  // Neighbouring segments share an anchor, so 4 points make one segment and 7 make two.
  int segments = (static_cast<int>(points.size()) - 4) / 3 + 1;
  // Carried across segments: the first step of a later table is measured from the last sample of
  // the segment before it.
  Vector3 previous = points[0];
  for (int s = 0; s < segments; ++s) {
    const Vector3* p = &points[static_cast<size_t>(s) * 3];
    std::vector<float> table{0.0f};
    float length = 0, t = 0;
    do {
      // A running float sum, so the last sample may fall slightly past 1. Computing t from a step
      // count could change the bits.
      t += 0.0025f;
      Vector3 point = GetPoint(p, t);
      length += Vector3::Distance(previous, point);
      table.push_back(length);
      previous = point;
    } while (t < 1);
    tables.push_back(table);
  }
  return tables;
}

// Inverts a length table: finds the nearest entry, then interpolates between the two entries
// around length. For {0, 2, 4, 8} and length 5, the nearest is index 2, f is 1/4 and t is 2/3 +
// 1/12 = 0.75. The length must lie between the first and last entries, or lo or hi would leave the
// table.
float CalculatetValue(const std::vector<float>& array, float length) {
  int n = static_cast<int>(array.size());
  int k = 0;
  float smallest = FLT_MAX;
  for (int i = 0; i < n; ++i) {
    float diff = std::fabs(array[static_cast<size_t>(i)] - length);
    if (diff < smallest) {
      smallest = diff;
      k = i;
    }
  }
  auto param = [n](int i) { return static_cast<float>(i) / static_cast<float>(n - 1); };
  if (array[static_cast<size_t>(k)] == length) return param(k);
  int lo = array[static_cast<size_t>(k)] > length ? k - 1 : k;
  int hi = lo + 1;
  float f = (length - array[static_cast<size_t>(lo)]) /
            (array[static_cast<size_t>(hi)] - array[static_cast<size_t>(lo)]);
  // Equal neighbouring entries, as from repeated control points, make the divisor zero; the
  // infinite quotient becomes 1 here.
  f = std::min(std::max(f, 0.0f), 1.0f);
  float t = param(lo) + f * (param(hi) - param(lo));
  return Round4(t);
}

// Walks slice boundaries d along segments of lengths l, carrying an unfinished copy into the next
// segment. With d = {0, 2} and l = {5, 5}, the first segment gets 0, 2, 4 and two copies, leaving
// remainder 1; the second starts at base -1 and gets 1, 3, 5 and three copies. d must be ascending
// with at least two entries.
MeshLengths MeshLengthsOnCurve(const std::vector<float>& d, const std::vector<float>& l) {
  MeshLengths out;
  size_t n = d.size();
  size_t c = 1;
  float remainder = 0;
  for (size_t s = 0; s < l.size(); ++s) {
    std::vector<float> list;
    if (s == 0) list.push_back(0);
    int copies = 0;
    float base = s == 0 ? 0 : -remainder;
    while (true) {
      // Tested before the next candidate, so a copy counts for the segment holding its last
      // boundary. c restarts at 1 because that boundary is also the next copy's first.
      if (c == n) {
        out.numMeshes++;
        copies++;
        c = 1;
      }
      float candidate = base + (d[c] - d[c - 1]);
      if (candidate > 0 && candidate <= l[s]) {
        list.push_back(candidate);
        base = candidate;
        c++;
      } else {
        break;
      }
    }
    out.perSegment.push_back(list);
    out.numMeshesPerSegment.push_back(copies);
    remainder = l[s] - base;
  }
  return out;
}

Slices GetNewMeshData(const Mesh& source, ExtrusionAxis axis) {
  Slices s;
  float maxW = -3.4028235e38f, minW = 3.4028235e38f, maxY = -3.4028235e38f,
        minY = 3.4028235e38f, minL = 3.4028235e38f;
  for (Vector3 v : source.vertices) {
    float w = axis == ExtrusionAxis::Z ? v.x : v.z;
    float l = axis == ExtrusionAxis::Z ? v.z : v.x;
    maxW = std::max(maxW, w);
    minW = std::min(minW, w);
    maxY = std::max(maxY, v.y);
    minY = std::min(minY, v.y);
    minL = std::min(minL, l);
  }
  for (Vector3 v : source.vertices) {
    float l = axis == ExtrusionAxis::Z ? v.z : v.x;
    // Rounding puts nearly equal positions on the same value, so the exact comparison in std::find
    // below can merge them into one slice.
    float position = Round4(l - minL);
    if (axis == ExtrusionAxis::Z) v.z = position;
    else v.x = position;
    s.verticesOffset.push_back(v);
    s.distinctVertexPositions.push_back(position);
  }
  std::vector<float> distinct;
  for (float p : s.distinctVertexPositions)
    if (std::find(distinct.begin(), distinct.end(), p) == distinct.end()) distinct.push_back(p);
  std::sort(distinct.begin(), distinct.end());
  s.distinctVertexPositions = distinct;
  s.meshWidth = std::fabs(maxW) + std::fabs(minW);
  s.meshLength = distinct.back();
  s.meshHeight = std::fabs(maxY) + std::fabs(minY);
  return s;
}

namespace {
// A tangent along +z gives +x here and +y from Normal.
Vector3 Binormal(Vector3 t) { return Vector3::Cross(Vector3(0, 1, 0), t).Normalized(); }
Vector3 Normal(Vector3 t, Vector3 b) { return Vector3::Cross(t, b).Normalized(); }
}  // namespace

Result Extrude(const std::vector<Vector3>& pathPoints, const Mesh& source, ExtrusionAxis axis,
               Vector3 objectPosition, const Mesh& cube, bool framePerVertex) {
  Result r;
  r.slices = GetNewMeshData(source, axis);
  // A reference into r, so r.slices must stay as it is from here on.
  const std::vector<float>& d = r.slices.distinctVertexPositions;
  const int n = static_cast<int>(d.size());
  const int v = static_cast<int>(source.vertices.size());

  // Sample points and frames.
  std::vector<std::vector<float>> tables = ReferenceLengths(pathPoints);
  std::vector<float> lengths;
  for (auto& t : tables) lengths.push_back(t.back());
  r.lengths = MeshLengthsOnCurve(d, lengths);
  std::vector<std::vector<float>> params;
  for (size_t s = 0; s < tables.size(); ++s) {
    std::vector<float> ts;
    for (float dist : r.lengths.perSegment[s]) ts.push_back(CalculatetValue(tables[s], dist));
    params.push_back(ts);
  }
  std::vector<Vector3> raw;
  for (size_t s = 0; s < params.size(); ++s) {
    const Vector3* p = &pathPoints[s * 3];
    for (float t : params[s]) {
      r.points.push_back(GetPoint(p, t));
      raw.push_back(GetTangent(p, t));
    }
  }
  // Inner tangents average the raw one with its predecessor, also across segment borders; the two
  // ends have no pair and stay raw.
  for (size_t k = 0; k < raw.size(); ++k) {
    if (k == 0 || k == raw.size() - 1) r.tangents.push_back(raw[k]);
    else r.tangents.push_back((raw[k - 1] + raw[k]).Normalized());
  }
  for (size_t k = 0; k < r.tangents.size(); ++k) {
    r.binorms.push_back(Binormal(r.tangents[k]));
    r.normals.push_back(Normal(r.tangents[k], r.binorms[k]));
  }

  // Copies along the path.
  std::vector<int> sliceOf;
  for (int j = 0; j < v; ++j) {
    Vector3 o = r.slices.verticesOffset[static_cast<size_t>(j)];
    float l = axis == ExtrusionAxis::Z ? o.z : o.x;
    int slice = 0;
    // The last match wins: with slices at 0.3 and 0.3004, vertices of both take the index of
    // 0.3004.
    for (int c = 0; c < n; ++c)
      if (std::fabs(l - d[static_cast<size_t>(c)]) < 0.001f) slice = c;
    sliceOf.push_back(slice);
  }
  std::vector<Quaternion> orientation;
  for (size_t k = 0; k < r.tangents.size(); ++k) {
    Vector3 t = r.tangents[k], b = r.binorms[k];
    Vector3 nrm = Normal(t, b);
    // An X source has its length along x, so -b is the forward direction and the tangent is left
    // for x.
    orientation.push_back(axis == ExtrusionAxis::Z ? Quaternion::LookRotation(t, nrm)
                                                   : Quaternion::LookRotation(-b, nrm));
  }
  std::vector<Vector3> flat;
  for (Vector3 o : r.slices.verticesOffset) {
    if (axis == ExtrusionAxis::Z) o.z = 0;
    else o.x = 0;
    flat.push_back(o);
  }
  std::vector<Vector3> verts, norms;
  int copy = 0;
  for (int perSegment : r.lengths.numMeshesPerSegment) {
    for (int m = 0; m < perSegment; ++m, ++copy) {
      for (int j = 0; j < v; ++j) {
        // Adjacent copies share a boundary point, so each advances by n - 1: with three slices,
        // copy 0 uses points 0 to 2 and copy 1 uses 2 to 4. copy runs on across segments.
        size_t k = static_cast<size_t>(sliceOf[static_cast<size_t>(j)] + copy * (n - 1));
        Quaternion q = orientation[k];
        if (framePerVertex) {
          Vector3 t = r.tangents[k], b = Binormal(t), nrm = Normal(t, b);
          q = axis == ExtrusionAxis::Z ? Quaternion::LookRotation(t, nrm) : Quaternion::LookRotation(-b, nrm);
        }
        verts.push_back(q * flat[static_cast<size_t>(j)] + r.points[k] - objectPosition);
        norms.push_back(q * source.normals[static_cast<size_t>(j)]);
      }
    }
  }
  std::vector<int> tris;
  std::vector<Vector2> uvs;
  for (int i = 0; i < r.lengths.numMeshes; ++i) {
    for (int idx : source.triangles) tris.push_back(idx + i * v);
    for (Vector2 uv : source.uv) uvs.push_back(uv);
  }
  r.mesh.vertices = verts;
  r.mesh.normals = norms;
  r.mesh.uv = uvs;
  r.mesh.triangles = tris;

  // Collider boxes.
  std::vector<Vector3> adjusted(cube.vertices.size());
  float w = r.slices.meshWidth, h = r.slices.meshHeight;
  // Only the signs of the cube's corners count. The box runs along z from 0 to meshLength for
  // either axis, because the collider frames below point z along the tangent.
  for (size_t i = 0; i < cube.vertices.size(); ++i) {
    Vector3 c = cube.vertices[i];
    if (c.z > 0) adjusted[i].z = r.slices.meshLength;
    if (c.z < 0) adjusted[i].z = 0;
    if (c.x > 0) adjusted[i].x = w / 2;
    if (c.x < 0) adjusted[i].x = -w / 2;
    if (c.y > 0) adjusted[i].y = h / 2;
    if (c.y < 0) adjusted[i].y = -h / 2;
  }
  std::vector<Vector3> colliderPoints, colliderTangents;
  size_t k = 0;
  for (int perSegment : r.lengths.numMeshesPerSegment)
    for (int m = 0; m < perSegment; ++m) {
      colliderPoints.push_back(r.points[k]);
      colliderTangents.push_back(r.tangents[k]);
      k += static_cast<size_t>(n - 1);
    }
  std::vector<Quaternion> colliderOrientations;
  for (Vector3 t : colliderTangents) {
    // The operands are swapped compared with Binormal, so a +z tangent gives an up of -y. The box
    // is symmetric in x and y and fills the same space, but its corners change places, which
    // matters when vertices are compared in order.
    Vector3 b = Vector3::Cross(t, Vector3(0, 1, 0));
    colliderOrientations.push_back(Quaternion::LookRotation(t, Normal(t, b)));
  }
  for (size_t i = 0; i < colliderPoints.size(); ++i)
    for (Vector3 a : adjusted)
      r.collider.vertices.push_back(colliderOrientations[i] * a + colliderPoints[i] - objectPosition);
  for (size_t i = 0; i < colliderPoints.size(); ++i)
    for (int idx : cube.triangles)
      r.collider.triangles.push_back(idx + static_cast<int>(i * cube.vertices.size()));
  return r;
}

}  // namespace sb::ref
