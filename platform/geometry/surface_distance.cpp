/*
 * Measures how far points lie from a triangle surface. The constructor copies the usable triangles
 * and builds a tree of bounding boxes over them, reordering its arrays so that each leaf covers a
 * contiguous run. Distance walks that tree, skipping boxes that cannot beat the best triangle so
 * far. The two free functions reduce many such queries to a mean and a maximum, in one direction
 * only: from the samples to the target.
 */
#include "platform/geometry/surface_distance.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sb::geometry {

namespace {

struct P {
  double x, y, z;
};
inline P Sub(P a, P b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double Dot(P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline P ToP(Vector3 v) { return {v.x, v.y, v.z}; }

// Squared distance from p to triangle abc (closest-point regions: vertices, edges, face).
double SqDistToTriangle(P p, P a, P b, P c) {
  P ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
  double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  auto sq = [&](P q) { P d = Sub(p, q); return Dot(d, d); };
  if (d1 <= 0 && d2 <= 0) return sq(a);
  P bp = Sub(p, b);
  double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return sq(b);
  // vc, vb and va are the unscaled barycentric weights of c, b and a. One that is zero or negative
  // puts the projection of p on or beyond the opposite edge, and the dot product signs then tell
  // whether it falls between that edge's ends.
  double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) {
    double t = d1 / (d1 - d3);
    return sq({a.x + t * ab.x, a.y + t * ab.y, a.z + t * ab.z});
  }
  P cp = Sub(p, c);
  double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return sq(c);
  double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) {
    double t = d2 / (d2 - d6);
    return sq({a.x + t * ac.x, a.y + t * ac.y, a.z + t * ac.z});
  }
  double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    double t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return sq({b.x + t * (c.x - b.x), b.y + t * (c.y - b.y), b.z + t * (c.z - b.z)});
  }
  double denom = va + vb + vc;
  // The negated test also sends a NaN denominator here.
  if (!(std::fabs(denom) > 0)) {  // degenerate triangle: nearest of its edges' ends
    return std::min({sq(a), sq(b), sq(c)});
  }
  // With a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,1,3), va = 128 and vb = vc = 64, so v =
  // w = 0.25. The closest point is (1,1,0) and the result is 9.
  double v = vb / denom, w = vc / denom;
  return sq({a.x + ab.x * v + ac.x * w, a.y + ab.y * v + ac.y * w, a.z + ab.z * v + ac.z * w});
}

}  // namespace

SurfaceDistance::SurfaceDistance(std::span<const Vector3> vertices, std::span<const int> triangles)
    : v_(vertices.begin(), vertices.end()) {
  const int nv = static_cast<int>(v_.size());
  for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
    int a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
    // Triangles with an out-of-range index are dropped from both arrays, so triangle t stays at
    // tri_[3t] to tri_[3t + 2] with its centre at centre_[t]. If none remain, no tree is built.
    if (a < 0 || b < 0 || c < 0 || a >= nv || b >= nv || c >= nv) continue;
    tri_.insert(tri_.end(), {a, b, c});
    centre_.push_back((v_[a] + v_[b] + v_[c]) / 3.0f);
  }
  if (!centre_.empty()) {
    nodes_.reserve(centre_.size() * 2 / 3 + 2);
    Build(0, static_cast<int>(centre_.size()));
  }
}

// Builds the subtree for triangles begin to end - 1 and returns its node index. It permutes only
// that range, so leaves already built elsewhere stay valid.
int SurfaceDistance::Build(int begin, int end) {
  int id = static_cast<int>(nodes_.size());
  // The slot is taken before the children are built, which puts the root at index 0, where
  // Distance starts.
  nodes_.push_back({});
  Node n{};
  for (int k = 0; k < 3; ++k) {
    n.mn[k] = std::numeric_limits<float>::infinity();
    n.mx[k] = -std::numeric_limits<float>::infinity();
  }
  for (int t = begin; t < end; ++t)
    for (int c = 0; c < 3; ++c) {
      const Vector3& p = v_[tri_[3 * t + c]];
      for (int k = 0; k < 3; ++k) {
        n.mn[k] = std::min(n.mn[k], p[k]);
        n.mx[k] = std::max(n.mx[k], p[k]);
      }
    }
  // A leaf has a positive count: the first call has at least one triangle, and splitting five or
  // more leaves both halves non-empty.
  if (end - begin <= 4) {
    n.first = begin;
    n.count = end - begin;
    nodes_[id] = n;
    return id;
  }
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (n.mx[k] - n.mn[k] > n.mx[axis] - n.mn[axis]) axis = k;
  int mid = (begin + end) / 2;
  // Sort triangle ids by centre along the axis, then permute the triangle and centre arrays.
  std::vector<int> order(end - begin);
  for (int i = 0; i < end - begin; ++i) order[i] = begin + i;
  // Only the split at mid matters, so a full sort is not needed. Halving by number rather than by
  // position keeps the tree shallow even when many centres coincide.
  std::nth_element(order.begin(), order.begin() + (mid - begin), order.end(),
                   [&](int l, int r) { return centre_[l][axis] < centre_[r][axis]; });
  // order holds positions from before the move, so the data is gathered into temporaries; writing
  // in place would overwrite entries still to be read.
  std::vector<int> tris(size_t(end - begin) * 3);
  std::vector<Vector3> centres(end - begin);
  for (int i = 0; i < end - begin; ++i) {
    for (int c = 0; c < 3; ++c) tris[3 * i + c] = tri_[3 * order[i] + c];
    centres[i] = centre_[order[i]];
  }
  std::copy(tris.begin(), tris.end(), tri_.begin() + 3 * begin);
  std::copy(centres.begin(), centres.end(), centre_.begin() + begin);
  n.count = 0;
  nodes_[id] = n;
  // Children are allocated consecutively: left at id + 1 is built first, so the right one's
  // index is recorded after the left subtree is complete.
  int left = Build(begin, mid);
  int right = Build(mid, end);
  // Written through the index because the recursive calls append to nodes_ and may move its
  // storage. Five triangles give leaves 1 and 2 under root 0, which then holds first = 1 and count
  // = -2.
  nodes_[id].first = left;
  nodes_[id].count = -right;  // inner nodes: count holds minus the right child's index
  return id;
}

double SurfaceDistance::Distance(Vector3 q) const {
  if (nodes_.empty()) return std::numeric_limits<double>::infinity();
  const P p = ToP(q);
  // Squared distance from q to a node's box, zero inside it. No triangle in the box can be nearer,
  // so this is a lower bound for the whole subtree.
  auto boxSq = [&](const Node& n) {
    double d = 0;
    for (int k = 0; k < 3; ++k) {
      double c = q[k];
      double e = c < n.mn[k] ? n.mn[k] - c : (c > n.mx[k] ? c - n.mx[k] : 0);
      d += e * e;
    }
    return d;
  };
  double best = std::numeric_limits<double>::infinity();
  int stack[128];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& n = nodes_[stack[--top]];
    // Tested again on popping, since best may have shrunk after the node was pushed.
    if (boxSq(n) >= best) continue;
    if (n.count > 0) {
      for (int t = n.first; t < n.first + n.count; ++t)
        best = std::min(best, SqDistToTriangle(p, ToP(v_[tri_[3 * t]]), ToP(v_[tri_[3 * t + 1]]),
                                               ToP(v_[tri_[3 * t + 2]])));
      continue;
    }
    int l = n.first, r = -n.count;
    double dl = boxSq(nodes_[l]), dr = boxSq(nodes_[r]);
    // Nearer child on top of the stack.
    if (dl < dr) std::swap(l, r), std::swap(dl, dr);
    if (dl < best && top < 128) stack[top++] = l;
    if (dr < best && top < 128) stack[top++] = r;
  }
  // Everything above compares squared distances, so one root at the end is enough.
  return std::sqrt(best);
}

// Every point counts equally in the mean, whatever area it stands for. A surface without triangles
// makes both figures infinite.
DistanceStats PointsToSurface(std::span<const Vector3> points, const SurfaceDistance& surface) {
  DistanceStats s;
  if (points.empty()) return s;
  double sum = 0;
  for (const Vector3& p : points) {
    double d = surface.Distance(p);
    sum += d;
    s.max = std::max(s.max, d);
  }
  s.mean = sum / points.size();
  return s;
}

DistanceStats SurfaceToSurface(std::span<const Vector3> vertices, std::span<const int> triangles,
                               const SurfaceDistance& target) {
  // Starts from all the vertices, including those no triangle uses, then adds seven points per
  // valid triangle, so a lone triangle gives 3 + 7 = 10 samples. The midpoint of an edge shared by
  // two triangles is counted twice.
  std::vector<Vector3> samples(vertices.begin(), vertices.end());
  const int nv = static_cast<int>(vertices.size());
  for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
    int ia = triangles[i], ib = triangles[i + 1], ic = triangles[i + 2];
    if (ia < 0 || ib < 0 || ic < 0 || ia >= nv || ib >= nv || ic >= nv) continue;
    Vector3 a = vertices[ia], b = vertices[ib], c = vertices[ic];
    samples.push_back((a + b + c) / 3.0f);
    samples.push_back((a + b) * 0.5f);
    samples.push_back((b + c) * 0.5f);
    samples.push_back((c + a) * 0.5f);
    // The weights 2/3, 1/6 and 1/6 sum to one and place the sample halfway between the triangle's
    // centre and this corner.
    samples.push_back(a * (2.0f / 3) + (b + c) * (1.0f / 6));
    samples.push_back(b * (2.0f / 3) + (c + a) * (1.0f / 6));
    samples.push_back(c * (2.0f / 3) + (a + b) * (1.0f / 6));
  }
  return PointsToSurface(samples, target);
}

}  // namespace sb::geometry
