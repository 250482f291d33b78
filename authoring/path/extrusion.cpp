/*
 * Bends repeated copies of a source mesh along a Bezier path and lays a matching chain of boxes
 * for collision. GetNewMeshData measures where the source has vertices along its length,
 * GetPointsAndTangents turns those slice positions into sample points with directions on the path,
 * and PlaceMeshesAlongPath and BuildCollider hang copies and boxes on those samples. With N
 * slices, copy i starts at sample i * (N - 1), because neighbouring copies share the sample
 * between them. Both builders rely on that stride, so the samples, the copy counts and the slices
 * must come from the same rebuild. Each step finishes its checks before it writes its result.
 */
#include "authoring/path/extrusion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace sb {

// For a tangent of (0, 0, 1) this gives (1, 0, 0), and GetNormal then gives (0, 1, 0), so on a
// level path the normal points up.
Vector3 GetBinormal(Vector3 tangent) { return Vector3::Cross(Vector3::Up(), tangent).Normalized(); }

Vector3 GetNormal(Vector3 tng, Vector3 binorm) { return Vector3::Cross(tng, binorm).Normalized(); }

// Z maps the mesh's z axis onto the tangent. For X, forward is -binorm, which leaves the mesh's x
// axis (up x forward) on the tangent: with tangent (0, 0, 1), binormal (1, 0, 0) and normal (0, 1,
// 0), x goes to (0, 1, 0) x (-1, 0, 0) = (0, 0, 1).
Quaternion GetOrientation(Vector3 tng, Vector3 binorm, ExtrusionAxis axis) {
  const Vector3 n = GetNormal(tng, binorm);
  if (axis == ExtrusionAxis::X) return Quaternion::LookRotation(-binorm, n);
  return Quaternion::LookRotation(tng, n);
}

// The cross product is taken in the opposite order to GetBinormal, so the normal points down:
// tangent (0, 0, 1) gives b = (-1, 0, 0) and n = (0, -1, 0). BuildCollider sizes its boxes
// symmetrically in x and y, so this half turn about the tangent does not change the space they
// fill.
Quaternion GetOrientation(Vector3 tng) {
  const Vector3 b = Vector3::Cross(tng, Vector3::Up());
  const Vector3 n = GetNormal(tng, b);
  return Quaternion::LookRotation(tng, n);
}

namespace {
// Quaternion::operator* with the same operations in the same order, inlined into the loops.
inline Vector3 Rotate(const Quaternion& q, Vector3 v) {
  const Vector3 u{q.x, q.y, q.z};
  // t is 2(u x v), so the sum is v + 2w(u x v) + 2u x (u x v), the rotation by a unit quaternion
  // without building a matrix.
  const Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * q.w + Vector3::Cross(u, t);
}

// Running bounds. The limits start inverted, so the first point added sets both of them; with no
// point added they stay inverted, which is why Apply has to be told whether there were any.
struct MinMax {
  Vector3 mn{FLT_MAX, FLT_MAX, FLT_MAX}, mx{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  void Add(Vector3 p) {
    mn.x = p.x < mn.x ? p.x : mn.x;
    mn.y = p.y < mn.y ? p.y : mn.y;
    mn.z = p.z < mn.z ? p.z : mn.z;
    mx.x = p.x > mx.x ? p.x : mx.x;
    mx.y = p.y > mx.y ? p.y : mx.y;
    mx.z = p.z > mx.z ? p.z : mx.z;
  }
  // Sets the mesh's bounds (empty bounds for no vertices) and marks it changed.
  void Apply(Mesh& m, bool any) const {
    m.bounds = any ? Bounds::FromMinMax(mn, mx) : Bounds{};
    m.MarkChanged();
  }
};

// Borrowed pointers for PlaceCopy; nothing here owns memory, so the arrays must not be resized
// while copies are being placed. frames and points use the same sample index, and the offsets have
// their length coordinate already set to zero.
struct CopyInput {
  const float *fx, *fy, *fz;  // flattened source offsets, one array per coordinate
  const float *nx, *ny, *nz;  // source normals
  const int* slice;           // slice of each source vertex
  const Quaternion* frames;   // orientation of each sample point
  const Vector3* points;      // sample points
  Vector3 origin;             // object position
  size_t count;               // source vertices
};

// One copy: vertex j goes to frames[k] * flat[j] + points[k] - origin and its normal to
// frames[k] * normal[j], with k = first + slice[j]. The SSE path computes four vertices at a time
// with exactly the scalar operations (Rotate), so the results are the same bits.
void PlaceCopy(const CopyInput& in, size_t first, Vector3* ov, Vector3* on, MinMax& box) {
  // Shared by both loops: the vector loop takes whole groups of four and the scalar loop carries
  // on from there. With 10 vertices, 0 to 7 go through SSE and 8 and 9 through Rotate.
  size_t j = 0;
#if defined(__SSE2__)
  const __m128 two = _mm_set1_ps(2.0f);
  const __m128 ox = _mm_set1_ps(in.origin.x), oy = _mm_set1_ps(in.origin.y), oz = _mm_set1_ps(in.origin.z);
  __m128 mnx = _mm_set1_ps(FLT_MAX), mny = mnx, mnz = mnx;
  __m128 mxx = _mm_set1_ps(-FLT_MAX), mxy = mxx, mxz = mxx;
  auto rotate = [two](__m128 qx, __m128 qy, __m128 qz, __m128 qw, __m128 vx, __m128 vy, __m128 vz,
                      __m128& rx, __m128& ry, __m128& rz) {
    const __m128 tx = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(qy, vz), _mm_mul_ps(qz, vy)), two);
    const __m128 ty = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(qz, vx), _mm_mul_ps(qx, vz)), two);
    const __m128 tz = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(qx, vy), _mm_mul_ps(qy, vx)), two);
    rx = _mm_add_ps(_mm_add_ps(vx, _mm_mul_ps(tx, qw)), _mm_sub_ps(_mm_mul_ps(qy, tz), _mm_mul_ps(qz, ty)));
    ry = _mm_add_ps(_mm_add_ps(vy, _mm_mul_ps(ty, qw)), _mm_sub_ps(_mm_mul_ps(qz, tx), _mm_mul_ps(qx, tz)));
    rz = _mm_add_ps(_mm_add_ps(vz, _mm_mul_ps(tz, qw)), _mm_sub_ps(_mm_mul_ps(qx, ty), _mm_mul_ps(qy, tx)));
  };
  // Writes four (x, y, z) triples; the 16-byte stores spill into the next triple, which the next
  // store overwrites, and the last triple is written with exactly 12 bytes.
  auto store = [](Vector3* o, __m128 x, __m128 y, __m128 z) {
    __m128 w = _mm_setzero_ps();
    // Turns the rows of four x, four y and four z into one row per vertex: x, y, z and a zero.
    _MM_TRANSPOSE4_PS(x, y, z, w);
    // Treats the output as packed floats, so a Vector3 must stay exactly three floats with no
    // padding.
    float* f = &o[0].x;
    _mm_storeu_ps(f, x);
    _mm_storeu_ps(f + 3, y);
    _mm_storeu_ps(f + 6, z);
    // Writes x and y of the fourth vertex; the next line adds z from lane 2. A full 16-byte store
    // here would run into the vertex after this group, or past the end of the array after the last
    // one.
    _mm_storel_pi(reinterpret_cast<__m64*>(f + 9), w);
    _mm_store_ss(f + 11, _mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 2, 2)));
  };
  for (; j + 4 <= in.count; j += 4) {
    const Quaternion* q0 = in.frames + first + in.slice[j];
    const Quaternion* q1 = in.frames + first + in.slice[j + 1];
    const Quaternion* q2 = in.frames + first + in.slice[j + 2];
    const Quaternion* q3 = in.frames + first + in.slice[j + 3];
    // Loads a whole quaternion per vertex, which needs x, y, z, w to lie next to each other in
    // that order. After the transpose qx holds the four x values, qy the four y values, and so on.
    __m128 qx = _mm_loadu_ps(&q0->x), qy = _mm_loadu_ps(&q1->x), qz = _mm_loadu_ps(&q2->x),
           qw = _mm_loadu_ps(&q3->x);
    _MM_TRANSPOSE4_PS(qx, qy, qz, qw);
    const Vector3& p0 = in.points[first + in.slice[j]];
    const Vector3& p1 = in.points[first + in.slice[j + 1]];
    const Vector3& p2 = in.points[first + in.slice[j + 2]];
    const Vector3& p3 = in.points[first + in.slice[j + 3]];
    const __m128 px = _mm_setr_ps(p0.x, p1.x, p2.x, p3.x);
    const __m128 py = _mm_setr_ps(p0.y, p1.y, p2.y, p3.y);
    const __m128 pz = _mm_setr_ps(p0.z, p1.z, p2.z, p3.z);
    __m128 rx, ry, rz;
    rotate(qx, qy, qz, qw, _mm_loadu_ps(in.fx + j), _mm_loadu_ps(in.fy + j), _mm_loadu_ps(in.fz + j), rx, ry, rz);
    // Adds the sample point first and subtracts the origin second, as the scalar loop does. Float
    // addition is not associative, so combining the two beforehand could change the last bits.
    rx = _mm_sub_ps(_mm_add_ps(rx, px), ox);
    ry = _mm_sub_ps(_mm_add_ps(ry, py), oy);
    rz = _mm_sub_ps(_mm_add_ps(rz, pz), oz);
    mnx = _mm_min_ps(mnx, rx), mny = _mm_min_ps(mny, ry), mnz = _mm_min_ps(mnz, rz);
    mxx = _mm_max_ps(mxx, rx), mxy = _mm_max_ps(mxy, ry), mxz = _mm_max_ps(mxz, rz);
    store(ov + j, rx, ry, rz);
    rotate(qx, qy, qz, qw, _mm_loadu_ps(in.nx + j), _mm_loadu_ps(in.ny + j), _mm_loadu_ps(in.nz + j), rx, ry, rz);
    store(on + j, rx, ry, rz);
  }
  alignas(16) float lo[3][4], hi[3][4];
  _mm_store_ps(lo[0], mnx), _mm_store_ps(lo[1], mny), _mm_store_ps(lo[2], mnz);
  _mm_store_ps(hi[0], mxx), _mm_store_ps(hi[1], mxy), _mm_store_ps(hi[2], mxz);
  // Folds the four lanes into the box. Without a full group the lanes still hold their starting
  // values, and adding FLT_MAX as a point would push the maximum out to FLT_MAX.
  if (j > 0)
    for (int l = 0; l < 4; ++l) {
      box.Add({lo[0][l], lo[1][l], lo[2][l]});
      box.Add({hi[0][l], hi[1][l], hi[2][l]});
    }
#endif
  for (; j < in.count; ++j) {
    // With three slices, copy 1 has first = 2, so a vertex in slice 1 uses sample 3.
    const size_t k = first + static_cast<size_t>(in.slice[j]);
    const Quaternion& q = in.frames[k];
    const Vector3 p = Rotate(q, {in.fx[j], in.fy[j], in.fz[j]}) + in.points[k] - in.origin;
    ov[j] = p;
    box.Add(p);
    on[j] = Rotate(q, {in.nx[j], in.ny[j], in.nz[j]});
  }
}

// The constant false lets a caller report and leave in a single return statement; a null why drops
// the text.
bool Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

std::string Count(size_t n, const char* what) { return std::to_string(n) + " " + what; }
}  // namespace

// Sizes are compared before elements are read, so the later loops and the copying code can index
// normals and texture coordinates by vertex number. On failure *warning is left as it was.
bool CheckSourceMesh(const Mesh& m, std::string* why, std::string* warning) {
  const size_t v = m.vertices.size();
  if (v == 0) return Fail(why, "the source mesh has no vertices");
  // A source over the limit could not be placed even once. The limit also keeps vertex counts and
  // indices well inside int.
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
    // Clears text left from an earlier call, so an empty string means there is nothing to report.
    warning->clear();
    if (m.uv.empty()) *warning = "the source mesh has no texture coordinates; the copies get none";
  }
  return true;
}

// Works in a local SourceSlices that is moved to out at the end, so a mesh refused for having too
// few slices does not disturb the caller's data.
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
    // Measures from the lowest vertex, so the first slice is at 0: lengths from -0.5 to 0.5 become
    // 0 to 1. Rounding to four decimals brings vertices that differ by float noise to one value,
    // so they count as one slice.
    const float position = RoundTo4Decimals(v[lc] - minL);
    Vector3 offset = v;
    offset[lc] = position;
    s.verticesOffset.push_back(offset);
    s.distinctVertexPositions.push_back(position);
  }
  std::vector<float>& d = s.distinctVertexPositions;
  // unique removes equal neighbours only, so the sort has to come first: 0, 1, 0.5, 1, 0 becomes
  // 0, 0.5, 1.
  std::sort(d.begin(), d.end());
  d.erase(std::unique(d.begin(), d.end()), d.end());
  if (d.size() < 2)
    return Fail(why, "the source mesh has " + Count(d.size(), "slice position") +
                         " along its extrusion axis; it needs at least two");
  // Adds the distances of both extremes from zero, so -1.5 to 0.5 gives 2. This equals the extent
  // when the range includes zero. Height is measured the same way.
  s.MeshWidth = std::fabs(maxW) + std::fabs(minW);
  s.MeshLength = d.back();
  s.MeshHeight = std::fabs(maxY) + std::fabs(minY);
  out = std::move(s);
  return true;
}

// Works in three stages: measure each segment, find the distances at which slices fall, then
// evaluate the curve there. The last check that can fail comes before the first write to out or
// path.
bool PathExtruder::GetPointsAndTangents(Bezier& path, const std::vector<float>& d,
                                        int sourceVertexCount, PathSamples& out, std::string* why) {
  if (!path.IsWellFormed(why)) return false;
  path.ReferenceLengthsInto(tables_);
  const size_t segments = static_cast<size_t>(path.NumSegments());
  lengths_.resize(segments);
  // The tables lie end to end, kTableSize entries per segment, and the last entry of each is that
  // segment's full length.
  for (size_t s = 0; s < segments; ++s) lengths_[s] = tables_[s * kTableSize + kTableSize - 1];
  if (!path.ComputeMeshLengths(d, lengths_, boundaries_, why)) return false;
  // The product is taken in 64 bits so it cannot overflow before the comparison. The limit is
  // 16777216, so a source of 1000 vertices may be copied 16777 times.
  if (static_cast<int64_t>(boundaries_.numMeshes) * std::max(sourceVertexCount, 0) >
      kMaxGeneratedVertices)
    return Fail(why, "the generated mesh would have more than " +
                         std::to_string(kMaxGeneratedVertices) + " vertices (" +
                         std::to_string(boundaries_.numMeshes) + " copies)");

  params_.clear();
  paramSegment_.clear();
  // Flattens the per-segment distances in path order, so sample i follows sample i - 1 across
  // segment borders. params_ and paramSegment_ stay parallel. The table lookup is needed because
  // equal steps of the curve parameter are not equal distances.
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

  // Inner samples take the normalised sum of their own and the previous raw tangent, which softens
  // corners: (1, 0, 0) followed by (0, 0, 1) gives about (0.707, 0, 0.707). The two ends keep
  // their raw tangent. The raw list is separate so that averaged values do not feed into the next
  // sum.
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

  // Written last, once nothing can fail any more; callers pass these counts on to
  // PlaceMeshesAlongPath and BuildCollider.
  path.NumMeshes = boundaries_.numMeshes;
  path.NumMeshesPerSegment = boundaries_.meshesPerSegment;
  return true;
}

namespace {
// The negated comparison rejects equal neighbours as well as descending ones. The binary search in
// PlaceMeshesAlongPath depends on this order.
bool CheckSlices(const std::vector<float>& d, std::string* why) {
  if (d.size() < 2)
    return Fail(why, "no slice data (" + Count(d.size(), "slice positions") + "); read the source mesh first");
  for (size_t i = 0; i < d.size(); ++i)
    if (!std::isfinite(d[i]) || (i > 0 && !(d[i] > d[i - 1])))
      return Fail(why, "slice positions are not finite and strictly ascending");
  return true;
}

// *ok tells a refused list from a valid total of zero, since both return 0.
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

// Resolves slice and frame lookups once, then stamps out the copies. Zero copies is valid and
// gives an empty mesh. out must not be the same object as source, because source lists are still
// read after those of out have been resized.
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
  // The last copy ends at sample copies * step, so one more sample than that is needed. With three
  // slices, 4 copies use samples 0 to 8 and need 9; samples beyond that are ignored.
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
    // Finds the first slice at least 0.001 beyond the vertex and takes the one before it. With
    // slices 0, 0.5, 1, a length of 0.5 gives end = 2 and slice 1, while 0.7 matches nothing and
    // falls back to 0. With slices 0.5 and 0.5005, a length of 0.5 picks the later one.
    const size_t end = static_cast<size_t>(
        std::partition_point(d.begin(), d.end(), [l](float p) { return l - p > -0.001f; }) - d.begin());
    slice_[j] = (end > 0 && std::fabs(l - d[end - 1]) < 0.001f) ? static_cast<int>(end - 1) : 0;
    flat_[j] = verticesOffset[j];
    // The sample point already supplies the position along the path; keeping the length here would
    // count it twice.
    flat_[j][lc] = 0.0f;
  }
  // One frame per sample, not per vertex. The end of one copy and the start of the next read the
  // same frame and point, so their cross-sections line up at the joint.
  orientations_.resize(k);
  for (size_t i = 0; i < k; ++i)
    orientations_[i] = GetOrientation(samples.tangents[i], samples.binorms[i], axis);

  const size_t total = static_cast<size_t>(copies) * v;
  // Every element below is overwritten, so a reused mesh keeps its storage (resizing to the same
  // size writes nothing); the result equals clearing and filling a fresh mesh.
  out.colors.clear();
  out.vertices.resize(total);
  out.normals.resize(total);
  // One buffer holds six runs of v floats, fx at 0 through nz at 5 * v, so PlaceCopy can load four
  // neighbouring values of one coordinate at once.
  soa_.resize(6 * v);
  float* fx = soa_.data();
  float *fy = fx + v, *fz = fy + v, *nx = fz + v, *ny = nx + v, *nz = ny + v;
  for (size_t j = 0; j < v; ++j) {
    fx[j] = flat_[j].x, fy[j] = flat_[j].y, fz[j] = flat_[j].z;
    nx[j] = source.normals[j].x, ny[j] = source.normals[j].y, nz[j] = source.normals[j].z;
  }
  const CopyInput in{fx, fy, fz, nx, ny, nz, slice_.data(), orientations_.data(),
                     samples.points.data(), objectPosition, v};
  MinMax box;
  for (size_t i = 0; i < static_cast<size_t>(copies); ++i)
    PlaceCopy(in, i * step, out.vertices.data() + i * v, out.normals.data() + i * v, box);
  const size_t tris = source.triangles.size();
  out.triangles.resize(static_cast<size_t>(copies) * tris);
  for (size_t i = 0; i < static_cast<size_t>(copies); ++i) {
    // Moves the indices to this copy's own vertices: with 8 source vertices, index 3 in copy 2
    // becomes 19. The vertex limit checked above keeps the cast in range.
    const int offset = static_cast<int>(i * v);
    int* ot = out.triangles.data() + i * tris;
    for (size_t e = 0; e < tris; ++e) ot[e] = source.triangles[e] + offset;
  }
  // Resizing to zero drops coordinates that a reused mesh may still hold from an earlier source.
  out.uv.resize(source.uv.empty() ? 0 : total);
  if (!source.uv.empty())
    for (size_t i = 0; i < static_cast<size_t>(copies); ++i)
      std::copy(source.uv.begin(), source.uv.end(), out.uv.begin() + static_cast<std::ptrdiff_t>(i * v));
  box.Apply(out, total > 0);
  return true;
}

// Stretches the template once, then places one straight box per copy, turned by the tangent at the
// copy's first sample.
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
  // A box reads just its starting sample, so the highest index is (copies - 1) * step. With three
  // slices, 4 boxes read samples 0, 2, 4 and 6 and need 7 points.
  if (copies > 0 && (static_cast<uint64_t>(copies) - 1) * step >= points.size())
    return Fail(why, std::to_string(copies) + " copies need more than the " +
                         Count(points.size(), "sample points"));

  const size_t cv = cube.vertices.size();
  // Resets to zero because the branches below skip a template coordinate that is exactly 0; it
  // then stays on the centre line, or at the start in z.
  cubeVertsAdjusted_.assign(cv, Vector3{});
  const float w = size.width, h = size.height;
  for (size_t i = 0; i < cv; ++i) {
    const Vector3 c = cube.vertices[i];
    Vector3& a = cubeVertsAdjusted_[i];
    // Only the sign of a template coordinate counts. z runs from 0 to the length, so the box
    // starts at its sample and reaches forward, while x and y are centred on the path. For width
    // 2, height 1 and length 3, the corner (-0.5, 0.5, 0.5) becomes (-1, 0.5, 3).
    if (c.z > 0) a.z = size.length;
    else if (c.z < 0) a.z = 0;
    if (c.x > 0) a.x = w / 2;
    else if (c.x < 0) a.x = -w / 2;
    if (c.y > 0) a.y = h / 2;
    else if (c.y < 0) a.y = -h / 2;
  }

  out.Clear();
  out.vertices.resize(static_cast<size_t>(copies) * cv);
  MinMax box;
  for (size_t i = 0; i < static_cast<size_t>(copies); ++i) {
    const size_t k = i * step;
    const Quaternion q = GetOrientation(tangentsAveraged[k]);
    const Vector3 p = points[k];
    Vector3* ov = out.vertices.data() + i * cv;
    for (size_t e = 0; e < cv; ++e) {
      ov[e] = Rotate(q, cubeVertsAdjusted_[e]) + p - objectPosition;
      box.Add(ov[e]);
    }
  }
  const size_t tris = cube.triangles.size();
  out.triangles.resize(static_cast<size_t>(copies) * tris);
  for (size_t i = 0; i < static_cast<size_t>(copies); ++i)
    for (size_t e = 0; e < tris; ++e)
      out.triangles[i * tris + e] = cube.triangles[e] + static_cast<int>(i * cv);
  // The template has at least one vertex, so one copy is enough for the box to hold real limits.
  box.Apply(out, copies > 0);
  return true;
}

}  // namespace sb
