#include "authoring/path/extrusion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>

namespace sb {

Vector3 GetBinormal(Vector3 tangent) { return Vector3::Cross(Vector3::Up(), tangent).Normalized(); }

Vector3 GetNormal(Vector3 tng, Vector3 binorm) { return Vector3::Cross(tng, binorm).Normalized(); }

Quaternion GetOrientation(Vector3 tng, Vector3 binorm, ExtrusionAxis axis) {
  const Vector3 n = GetNormal(tng, binorm);
  if (axis == ExtrusionAxis::X) return Quaternion::LookRotation(-binorm, n);
  return Quaternion::LookRotation(tng, n);
}

Quaternion GetOrientation(Vector3 tng) {
  const Vector3 b = Vector3::Cross(tng, Vector3::Up());
  const Vector3 n = GetNormal(tng, b);
  return Quaternion::LookRotation(tng, n);
}

namespace {
bool Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

std::string Count(size_t n, const char* what) { return std::to_string(n) + " " + what; }
}  // namespace

bool CheckSourceMesh(const Mesh& m, std::string* why, std::string* warning) {
  const size_t v = m.vertices.size();
  if (v == 0) return Fail(why, "the source mesh has no vertices");
  if (static_cast<int64_t>(v) > kMaxGeneratedVertices)
    return Fail(why, "the source mesh has too many vertices (" + std::to_string(v) + ")");
  for (size_t i = 0; i < v; ++i)
    if (!m.vertices[i].IsFinite())
      return Fail(why, "source vertex " + std::to_string(i) + " is not finite");
  if (m.normals.size() != v)
    return Fail(why, "the source mesh has " + Count(m.normals.size(), "normals for ") +
                         Count(v, "vertices; it needs one normal per vertex"));
  for (size_t i = 0; i < v; ++i)
    if (!m.normals[i].IsFinite())
      return Fail(why, "source normal " + std::to_string(i) + " is not finite");
  if (!m.uv.empty() && m.uv.size() != v)
    return Fail(why, "the source mesh has " + Count(m.uv.size(), "texture coordinates for ") +
                         Count(v, "vertices"));
  for (const Vector2& t : m.uv)
    if (!std::isfinite(t.x) || !std::isfinite(t.y))
      return Fail(why, "the source mesh has non-finite texture coordinates");
  if (m.triangles.size() % 3 != 0)
    return Fail(why, "the source triangle list length is not a multiple of 3");
  for (int t : m.triangles)
    if (t < 0 || static_cast<size_t>(t) >= v)
      return Fail(why, "source triangle index " + std::to_string(t) + " is outside the mesh");
  if (warning) {
    warning->clear();
    if (m.uv.empty()) *warning = "the source mesh has no texture coordinates; the copies get none";
  }
  return true;
}

bool GetNewMeshData(const Mesh& source, ExtrusionAxis axis, SourceSlices& out, std::string* why) {
  if (!CheckSourceMesh(source, why)) return false;
  const int wc = WidthComponent(axis), lc = LengthComponent(axis);
  float maxW = -FLT_MAX, minW = FLT_MAX, maxY = -FLT_MAX, minY = FLT_MAX, minL = FLT_MAX;
  for (const Vector3& v : source.vertices) {
    const float w = v[wc], y = v.y, l = v[lc];
    if (w > maxW) maxW = w;
    if (w < minW) minW = w;
    if (y > maxY) maxY = y;
    if (y < minY) minY = y;
    if (l < minL) minL = l;
  }
  SourceSlices s;
  s.verticesOffset.reserve(source.vertices.size());
  s.distinctVertexPositions.reserve(source.vertices.size());
  for (const Vector3& v : source.vertices) {
    const float position = RoundTo4Decimals(v[lc] - minL);
    Vector3 offset = v;
    offset[lc] = position;
    s.verticesOffset.push_back(offset);
    s.distinctVertexPositions.push_back(position);
  }
  std::vector<float>& d = s.distinctVertexPositions;
  std::sort(d.begin(), d.end());
  d.erase(std::unique(d.begin(), d.end()), d.end());
  if (d.size() < 2)
    return Fail(why, "the source mesh has " + Count(d.size(), "slice position") +
                         " along its extrusion axis; it needs at least two");
  s.MeshWidth = std::fabs(maxW) + std::fabs(minW);
  s.MeshLength = d.back();
  s.MeshHeight = std::fabs(maxY) + std::fabs(minY);
  out = std::move(s);
  return true;
}

bool PathExtruder::GetPointsAndTangents(Bezier& path, const std::vector<float>& d,
                                        int sourceVertexCount, PathSamples& out, std::string* why) {
  if (!path.IsWellFormed(why)) return false;
  path.ReferenceLengthsInto(tables_);
  const size_t segments = static_cast<size_t>(path.NumSegments());
  lengths_.resize(segments);
  for (size_t s = 0; s < segments; ++s) lengths_[s] = tables_[s * kTableSize + kTableSize - 1];
  if (!path.ComputeMeshLengths(d, lengths_, boundaries_, why)) return false;
  if (static_cast<int64_t>(boundaries_.numMeshes) * std::max(sourceVertexCount, 0) >
      kMaxGeneratedVertices)
    return Fail(why, "the generated mesh would have more than " +
                         std::to_string(kMaxGeneratedVertices) + " vertices (" +
                         std::to_string(boundaries_.numMeshes) + " copies)");

  params_.clear();
  paramSegment_.clear();
  for (size_t s = 0; s < segments; ++s) {
    const std::span<const float> table(tables_.data() + s * kTableSize, kTableSize);
    for (float distance : boundaries_.perSegment[s]) {
      params_.push_back(Bezier::CalculatetValueSorted(table, distance));
      paramSegment_.push_back(static_cast<int>(s));
    }
  }

  const size_t k = params_.size();
  out.points.resize(k);
  rawTangents_.resize(k);
  for (size_t i = 0; i < k; ++i) {
    const std::array<Vector3, 4> seg = path.GetPointsInSegment(paramSegment_[i]);
    out.points[i] = Bezier::GetPoint(seg, params_[i]);
    rawTangents_[i] = Bezier::TangentAt(seg, params_[i]);
  }
  if (k > 0) path.tangent = rawTangents_[k - 1];

  out.tangents.resize(k);
  for (size_t i = 0; i < k; ++i)
    out.tangents[i] = (i == 0 || i + 1 == k) ? rawTangents_[i]
                                             : (rawTangents_[i - 1] + rawTangents_[i]).Normalized();
  out.binorms.resize(k);
  out.normals.resize(k);
  for (size_t i = 0; i < k; ++i) {
    out.binorms[i] = GetBinormal(out.tangents[i]);
    out.normals[i] = GetNormal(out.tangents[i], out.binorms[i]);
  }

  path.NumMeshes = boundaries_.numMeshes;
  path.NumMeshesPerSegment = boundaries_.meshesPerSegment;
  return true;
}

namespace {
bool CheckSlices(const std::vector<float>& d, std::string* why) {
  if (d.size() < 2)
    return Fail(why, "no slice data (" + Count(d.size(), "slice positions") + "); read the source mesh first");
  for (size_t i = 0; i < d.size(); ++i)
    if (!std::isfinite(d[i]) || (i > 0 && !(d[i] > d[i - 1])))
      return Fail(why, "slice positions are not finite and strictly ascending");
  return true;
}

int64_t SumCopies(const std::vector<int>& perSegment, std::string* why, bool* ok) {
  int64_t total = 0;
  *ok = true;
  for (int c : perSegment) {
    if (c < 0) {
      *ok = Fail(why, "negative copy count");
      return 0;
    }
    total += c;
  }
  return total;
}
}  // namespace

bool PathExtruder::PlaceMeshesAlongPath(const PathSamples& samples,
                                        const std::vector<int>& numMeshesPerSegment,
                                        const std::vector<float>& d,
                                        const std::vector<Vector3>& verticesOffset,
                                        const Mesh& source, ExtrusionAxis axis,
                                        Vector3 objectPosition, Mesh& out, std::string* why) {
  if (!CheckSourceMesh(source, why)) return false;
  if (!CheckSlices(d, why)) return false;
  const size_t v = source.vertices.size();
  if (verticesOffset.size() != v)
    return Fail(why, "the source mesh has " + Count(v, "vertices") + " but its slices were read from " +
                         Count(verticesOffset.size(), "; read the source mesh again"));
  for (const Vector3& o : verticesOffset)
    if (!o.IsFinite()) return Fail(why, "a sliced source vertex is not finite");
  const size_t k = samples.points.size();
  if (samples.tangents.size() != k || samples.binorms.size() != k)
    return Fail(why, "sample point lists differ in length");
  bool ok;
  const int64_t copies = SumCopies(numMeshesPerSegment, why, &ok);
  if (!ok) return false;
  const size_t n = d.size();
  const size_t step = n - 1;
  if (copies > 0 && static_cast<uint64_t>(copies) * step >= k)
    return Fail(why, std::to_string(copies) + " copies need more than the " +
                         Count(k, "sample points"));
  if (copies * static_cast<int64_t>(v) > kMaxGeneratedVertices)
    return Fail(why, "the generated mesh would have more than " +
                         std::to_string(kMaxGeneratedVertices) + " vertices");

  const int lc = LengthComponent(axis);
  // Last slice within 0.001 of each vertex (0 when none): the matches form one run around the
  // vertex's length coordinate because fl(l - d) falls monotonically as d rises.
  slice_.resize(v);
  flat_.resize(v);
  for (size_t j = 0; j < v; ++j) {
    const float l = verticesOffset[j][lc];
    const size_t end = static_cast<size_t>(
        std::partition_point(d.begin(), d.end(), [l](float p) { return l - p > -0.001f; }) - d.begin());
    slice_[j] = (end > 0 && std::fabs(l - d[end - 1]) < 0.001f) ? static_cast<int>(end - 1) : 0;
    flat_[j] = verticesOffset[j];
    flat_[j][lc] = 0.0f;
  }
  orientations_.resize(k);
  for (size_t i = 0; i < k; ++i)
    orientations_[i] = GetOrientation(samples.tangents[i], samples.binorms[i], axis);

  const size_t total = static_cast<size_t>(copies) * v;
  out.Clear();
  out.vertices.resize(total);
  out.normals.resize(total);
  const Vector3* flat = flat_.data();
  const Vector3* srcNormals = source.normals.data();
  const int* sl = slice_.data();
  const Quaternion* q = orientations_.data();
  const Vector3* pts = samples.points.data();
  for (size_t i = 0; i < static_cast<size_t>(copies); ++i) {
    Vector3* ov = out.vertices.data() + i * v;
    Vector3* on = out.normals.data() + i * v;
    const size_t first = i * step;
    for (size_t j = 0; j < v; ++j) {
      const size_t s = first + static_cast<size_t>(sl[j]);
      ov[j] = q[s] * flat[j] + pts[s] - objectPosition;
      on[j] = q[s] * srcNormals[j];
    }
  }
  const size_t tris = source.triangles.size();
  out.triangles.resize(static_cast<size_t>(copies) * tris);
  for (size_t i = 0; i < static_cast<size_t>(copies); ++i) {
    const int offset = static_cast<int>(i * v);
    int* ot = out.triangles.data() + i * tris;
    for (size_t e = 0; e < tris; ++e) ot[e] = source.triangles[e] + offset;
  }
  if (!source.uv.empty()) {
    out.uv.resize(total);
    for (size_t i = 0; i < static_cast<size_t>(copies); ++i)
      std::copy(source.uv.begin(), source.uv.end(), out.uv.begin() + static_cast<std::ptrdiff_t>(i * v));
  }
  out.RecalculateBounds();
  return true;
}

bool PathExtruder::BuildCollider(const std::vector<Vector3>& points,
                                 const std::vector<Vector3>& tangentsAveraged,
                                 const std::vector<int>& numMeshesPerSegment, int sliceCount,
                                 ColliderSize size, const Mesh& cube, Vector3 objectPosition,
                                 Mesh& out, std::string* why) {
  if (cube.vertices.empty() || cube.triangles.size() % 3 != 0)
    return Fail(why, "the box template mesh is empty");
  for (int t : cube.triangles)
    if (t < 0 || static_cast<size_t>(t) >= cube.vertices.size())
      return Fail(why, "the box template mesh has a triangle index outside it");
  if (!std::isfinite(size.width) || !std::isfinite(size.height) || !std::isfinite(size.length))
    return Fail(why, "the collider size is not finite");
  bool ok;
  const int64_t copies = SumCopies(numMeshesPerSegment, why, &ok);
  if (!ok) return false;
  if (copies > 0 && sliceCount < 2) return Fail(why, "no slice data; read the source mesh first");
  const size_t step = sliceCount >= 2 ? static_cast<size_t>(sliceCount - 1) : 0;
  if (tangentsAveraged.size() != points.size()) return Fail(why, "sample point lists differ in length");
  if (copies > 0 && (static_cast<uint64_t>(copies) - 1) * step >= points.size())
    return Fail(why, std::to_string(copies) + " copies need more than the " +
                         Count(points.size(), "sample points"));

  const size_t cv = cube.vertices.size();
  cubeVertsAdjusted_.assign(cv, Vector3{});
  const float w = size.width, h = size.height;
  for (size_t i = 0; i < cv; ++i) {
    const Vector3 c = cube.vertices[i];
    Vector3& a = cubeVertsAdjusted_[i];
    if (c.z > 0) a.z = size.length;
    else if (c.z < 0) a.z = 0;
    if (c.x > 0) a.x = w / 2;
    else if (c.x < 0) a.x = -w / 2;
    if (c.y > 0) a.y = h / 2;
    else if (c.y < 0) a.y = -h / 2;
  }

  out.Clear();
  out.vertices.resize(static_cast<size_t>(copies) * cv);
  for (size_t i = 0; i < static_cast<size_t>(copies); ++i) {
    const size_t k = i * step;
    const Quaternion q = GetOrientation(tangentsAveraged[k]);
    const Vector3 p = points[k];
    Vector3* ov = out.vertices.data() + i * cv;
    for (size_t e = 0; e < cv; ++e) ov[e] = q * cubeVertsAdjusted_[e] + p - objectPosition;
  }
  const size_t tris = cube.triangles.size();
  out.triangles.resize(static_cast<size_t>(copies) * tris);
  for (size_t i = 0; i < static_cast<size_t>(copies); ++i)
    for (size_t e = 0; e < tris; ++e)
      out.triangles[i * tris + e] = cube.triangles[e] + static_cast<int>(i * cv);
  out.RecalculateBounds();
  return true;
}

}  // namespace sb
