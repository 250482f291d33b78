#include "platform/destruction/convex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace sb::convex {

double Vec::Length() const { return std::sqrt(Dot(*this)); }

Vec Vec::Normalized() const {
  double l = Length();
  return l > 0 ? *this * (1.0 / l) : Vec{};
}

namespace {

// Newell's normal: robust for slightly non-planar or sliver polygons. Not normalised.
Vec FaceNormal(const std::vector<Vec>& v, const std::vector<int>& f) {
  Vec n;
  for (size_t i = 0; i < f.size(); ++i) {
    const Vec& a = v[f[i]];
    const Vec& b = v[f[(i + 1) % f.size()]];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

}  // namespace

double Polyhedron::Volume() const {
  if (vertices.empty()) return 0;
  const Vec& o = vertices[0];
  double v = 0;
  for (const auto& f : faces)
    for (size_t i = 1; i + 1 < f.size(); ++i)
      v += (vertices[f[0]] - o).Dot((vertices[f[i]] - o).Cross(vertices[f[i + 1]] - o));
  return v / 6.0;
}

Vec Polyhedron::Centroid() const {
  if (vertices.empty()) return {};
  const Vec& o = vertices[0];
  double vol = 0;
  Vec c;
  for (const auto& f : faces) {
    for (size_t i = 1; i + 1 < f.size(); ++i) {
      Vec a = vertices[f[0]] - o, b = vertices[f[i]] - o, d = vertices[f[i + 1]] - o;
      double t = a.Dot(b.Cross(d));
      vol += t;
      c = c + (a + b + d) * t;
    }
  }
  if (std::fabs(vol) < 1e-300) {
    Vec mean;
    for (const Vec& p : vertices) mean = mean + p;
    return mean * (1.0 / static_cast<double>(vertices.size()));
  }
  return o + c * (1.0 / (4.0 * vol));
}

std::vector<Plane> Polyhedron::Planes() const {
  std::vector<Plane> out;
  out.reserve(faces.size());
  for (const auto& f : faces) {
    Vec n = FaceNormal(vertices, f).Normalized();
    double d = 0;
    for (int i : f) d += n.Dot(vertices[i]);
    out.push_back({n, d / static_cast<double>(f.size())});
  }
  return out;
}

void Polyhedron::Compact() {
  std::vector<int> remap(vertices.size(), -1);
  std::vector<Vec> kept;
  for (auto& f : faces)
    for (int& i : f) {
      if (remap[i] < 0) {
        remap[i] = static_cast<int>(kept.size());
        kept.push_back(vertices[i]);
      }
      i = remap[i];
    }
  vertices = std::move(kept);
}

bool Polyhedron::Clip(const Plane& plane, double eps) {
  const size_t nv = vertices.size();
  std::vector<double> dist(nv);
  bool anyOut = false, anyIn = false;
  for (size_t i = 0; i < nv; ++i) {
    dist[i] = plane.Distance(vertices[i]);
    if (dist[i] > eps) anyOut = true;
    if (dist[i] < -eps) anyIn = true;
  }
  if (!anyOut) return !Empty();
  if (!anyIn) {
    faces.clear();
    vertices.clear();
    return false;
  }

  std::map<std::pair<int, int>, int> cut;
  std::vector<int> cap;
  std::vector<bool> onCap(nv, false);
  auto crossing = [&](int a, int b) {
    auto key = std::minmax(a, b);
    auto it = cut.find(key);
    if (it != cut.end()) return it->second;
    double t = dist[a] / (dist[a] - dist[b]);
    vertices.push_back(vertices[a] + (vertices[b] - vertices[a]) * t);
    int idx = static_cast<int>(vertices.size()) - 1;
    cut.emplace(key, idx);
    cap.push_back(idx);
    return idx;
  };

  std::vector<std::vector<int>> kept;
  kept.reserve(faces.size() + 1);
  for (const auto& f : faces) {
    std::vector<int> out;
    for (size_t k = 0; k < f.size(); ++k) {
      int a = f[k], b = f[(k + 1) % f.size()];
      double da = dist[a], db = dist[b];
      if (da <= eps) {
        out.push_back(a);
        if (da >= -eps && !onCap[a]) {
          onCap[a] = true;
          cap.push_back(a);
        }
      }
      if ((da < -eps && db > eps) || (da > eps && db < -eps)) out.push_back(crossing(a, b));
    }
    if (out.size() >= 3) kept.push_back(std::move(out));
  }

  if (cap.size() >= 3) {
    Vec c;
    for (int i : cap) c = c + vertices[i];
    c = c * (1.0 / static_cast<double>(cap.size()));
    Vec u = (vertices[cap[0]] - c);
    u = (u - plane.n * plane.n.Dot(u)).Normalized();
    if (u.Length() == 0) u = std::fabs(plane.n.x) < 0.9 ? Vec{1, 0, 0}.Cross(plane.n).Normalized()
                                                      : Vec{0, 1, 0}.Cross(plane.n).Normalized();
    Vec v = plane.n.Cross(u);
    std::vector<std::pair<double, int>> order;
    order.reserve(cap.size());
    for (int i : cap) {
      Vec d = vertices[i] - c;
      order.push_back({std::atan2(d.Dot(v), d.Dot(u)), i});
    }
    std::sort(order.begin(), order.end());
    std::vector<int> poly;
    for (auto& [angle, i] : order) {
      if (!poly.empty() && (vertices[poly.back()] - vertices[i]).Length() <= eps) continue;
      poly.push_back(i);
    }
    while (poly.size() > 1 && (vertices[poly.front()] - vertices[poly.back()]).Length() <= eps)
      poly.pop_back();
    if (poly.size() >= 3) kept.push_back(std::move(poly));
  }
  faces = std::move(kept);
  Compact();
  if (Empty()) {
    faces.clear();
    vertices.clear();
    return false;
  }
  return true;
}

namespace {

// The distinct points of input, sorted; null, or why there is no hull.
const char* DistinctPoints(const std::vector<Vector3>& input, std::vector<Vec>* pts) {
  pts->reserve(input.size());
  for (const Vector3& p : input) {
    if (!p.IsFinite()) return "the mesh has a non-finite vertex";
    pts->emplace_back(p);
  }
  std::sort(pts->begin(), pts->end(), [](const Vec& a, const Vec& b) {
    return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
  });
  pts->erase(std::unique(pts->begin(), pts->end(),
                         [](const Vec& a, const Vec& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }),
             pts->end());
  if (pts->size() < 4) return "the mesh has fewer than four distinct points";
  return nullptr;
}

// Length of the points' bounding box diagonal.
double BoundsDiagonal(const std::vector<Vec>& pts) {
  Vec mn = pts[0], mx = pts[0];
  for (const Vec& p : pts) {
    mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
    mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
  }
  return (mx - mn).Length();
}

// The widest starting tetrahedron: the point farthest from the first, the one farthest from
// that line, the one farthest from that plane. Null, or why the points span no volume.
const char* StartTetrahedron(const std::vector<Vec>& pts, double size, int corner[4]) {
  int i0 = 0, i1 = 0, i2 = -1, i3 = -1;
  double best = 0;
  for (size_t i = 0; i < pts.size(); ++i)
    if (double d = (pts[i] - pts[i0]).Length(); d > best) best = d, i1 = static_cast<int>(i);
  if (best <= size * 1e-5) return "the mesh's points are all in one place";
  Vec axis = (pts[i1] - pts[i0]).Normalized();
  best = 0;
  for (size_t i = 0; i < pts.size(); ++i)
    if (double d = axis.Cross(pts[i] - pts[i0]).Length(); d > best) best = d, i2 = static_cast<int>(i);
  if (i2 < 0 || best <= size * 1e-5) return "the mesh's points lie on a line";
  Vec normal = axis.Cross(pts[i2] - pts[i0]).Normalized();
  best = 0;
  for (size_t i = 0; i < pts.size(); ++i)
    if (double d = std::fabs(normal.Dot(pts[i] - pts[i0])); d > best) best = d, i3 = static_cast<int>(i);
  if (i3 < 0 || best <= size * 1e-5) return "the mesh is flat (its points enclose no volume)";
  corner[0] = i0, corner[1] = i1, corner[2] = i2, corner[3] = i3;
  return nullptr;
}

// Incremental hull of a point set: triangles wound outward, each directed edge mapped to the
// triangle that holds it. A point above the hull removes the triangles it sees and joins the
// horizon they leave to itself.
class HullBuilder {
 public:
  HullBuilder(const std::vector<Vec>& pts, double eps) : pts_(pts), eps_(eps) {}

  void AddTetrahedron(const int corner[4]) {
    const int i0 = corner[0], i1 = corner[1], i2 = corner[2], i3 = corner[3];
    Vec inside = (pts_[i0] + pts_[i1] + pts_[i2] + pts_[i3]) * 0.25;
    int f[4][3] = {{i0, i1, i2}, {i0, i3, i1}, {i1, i3, i2}, {i0, i2, i3}};
    for (auto& t : f) {
      Vec n = (pts_[t[1]] - pts_[t[0]]).Cross(pts_[t[2]] - pts_[t[0]]);
      if (n.Dot(inside - pts_[t[0]]) > 0) std::swap(t[1], t[2]);
      AddTri(t[0], t[1], t[2]);
    }
  }

  // Takes point p in when it lies more than eps above the hull.
  void AddPoint(int p) {
    const int seed = FarthestFaceBelow(p);
    if (seed < 0) return;
    MarkVisible(seed, p);
    FindHorizon();
    for (int t : visible_) {
      edgeFace_.erase(Key(tris_[t].a, tris_[t].b));
      edgeFace_.erase(Key(tris_[t].b, tris_[t].c));
      edgeFace_.erase(Key(tris_[t].c, tris_[t].a));
    }
    for (auto& [a, b] : horizon_) AddTri(a, b, p);
    // Compact dead faces now and then so the scans stay short.
    if (tris_.size() > 64 && tris_.size() > 4 * edgeFace_.size() / 3) DropDead();
  }

  // The live triangles as faces over all the points (unused ones not yet dropped).
  void Emit(Polyhedron* out) const {
    out->vertices = pts_;
    out->faces.clear();
    for (const Tri& t : tris_)
      if (t.alive) out->faces.push_back({t.a, t.b, t.c});
  }

 private:
  struct Tri {
    int a, b, c;
    Plane plane;
    bool alive = true;
  };

  static uint64_t Key(int a, int b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
  }

  void AddTri(int a, int b, int c) {
    Vec n = (pts_[b] - pts_[a]).Cross(pts_[c] - pts_[a]).Normalized();
    tris_.push_back({a, b, c, {n, n.Dot(pts_[a])}});
    int id = static_cast<int>(tris_.size()) - 1;
    edgeFace_[Key(a, b)] = id;
    edgeFace_[Key(b, c)] = id;
    edgeFace_[Key(c, a)] = id;
  }

  // The live triangle p is farthest above (more than eps), or -1.
  int FarthestFaceBelow(int p) const {
    int seed = -1;
    double farthest = eps_;
    for (size_t t = 0; t < tris_.size(); ++t) {
      if (!tris_[t].alive) continue;
      double d = tris_[t].plane.Distance(pts_[p]);
      if (d > farthest) farthest = d, seed = static_cast<int>(t);
    }
    return seed;
  }

  // The visible region, grown from seed across edges so that it stays connected (and its horizon
  // one loop) even where rounding makes visibility patchy; its triangles die.
  void MarkVisible(int seed, int p) {
    visible_.clear();
    visible_.push_back(seed);
    tris_[seed].alive = false;
    for (size_t k = 0; k < visible_.size(); ++k) {
      const Tri& t = tris_[visible_[k]];
      const int e[3][2] = {{t.a, t.b}, {t.b, t.c}, {t.c, t.a}};
      for (auto& ed : e) {
        auto it = edgeFace_.find(Key(ed[1], ed[0]));
        if (it == edgeFace_.end()) continue;
        Tri& n = tris_[it->second];
        if (n.alive && n.plane.Distance(pts_[p]) > eps_) {
          n.alive = false;
          visible_.push_back(it->second);
        }
      }
    }
  }

  // Edges of the visible region whose other side is alive, in the visible triangles' winding.
  void FindHorizon() {
    horizon_.clear();
    for (int t : visible_) {
      const int e[3][2] = {{tris_[t].a, tris_[t].b}, {tris_[t].b, tris_[t].c}, {tris_[t].c, tris_[t].a}};
      for (auto& ed : e) {
        auto it = edgeFace_.find(Key(ed[1], ed[0]));
        if (it != edgeFace_.end() && tris_[it->second].alive) horizon_.push_back({ed[0], ed[1]});
      }
    }
  }

  void DropDead() {
    std::vector<Tri> live;
    for (const Tri& t : tris_)
      if (t.alive) live.push_back(t);
    tris_ = std::move(live);
    edgeFace_.clear();
    for (size_t t = 0; t < tris_.size(); ++t) {
      edgeFace_[Key(tris_[t].a, tris_[t].b)] = static_cast<int>(t);
      edgeFace_[Key(tris_[t].b, tris_[t].c)] = static_cast<int>(t);
      edgeFace_[Key(tris_[t].c, tris_[t].a)] = static_cast<int>(t);
    }
  }

  const std::vector<Vec>& pts_;
  const double eps_;
  std::vector<Tri> tris_;
  std::unordered_map<uint64_t, int> edgeFace_;  // directed edge -> face holding it
  std::vector<int> visible_;
  std::vector<std::pair<int, int>> horizon_;
};

// Indices of pts, farthest from centre first (ties in index order): the hull grows fast and most
// points end up inside early.
std::vector<int> FarthestFirst(const std::vector<Vec>& pts, Vec centre) {
  std::vector<int> order(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return (pts[a] - centre).Dot(pts[a] - centre) > (pts[b] - centre).Dot(pts[b] - centre);
  });
  return order;
}

// Null, or why the hull is unusable: no volume, or a face that leaves points more than 10 eps
// outside (nearly coplanar points can fold a face the wrong way, and a coarser pass then runs).
const char* CheckHull(const Polyhedron& hull, const std::vector<Vec>& pts, double eps) {
  if (hull.Empty() || !(hull.Volume() > 0)) return "the mesh's hull has no volume";
  for (const Plane& pl : hull.Planes())
    for (const Vec& p : pts)
      if (pl.Distance(p) > 10 * eps) return "the hull could not be built robustly";
  return nullptr;
}

// The hull at one relative tolerance: points within tolerance of the hull's size count as on it.
bool HullAt(const std::vector<Vector3>& input, double tolerance, Polyhedron* out, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    *out = {};
    return false;
  };
  std::vector<Vec> pts;
  if (const char* why = DistinctPoints(input, &pts)) return fail(why);
  const double size = BoundsDiagonal(pts);
  const double eps = std::max(size * tolerance, 1e-12);
  int corner[4];
  if (const char* why = StartTetrahedron(pts, size, corner)) return fail(why);

  HullBuilder builder(pts, eps);
  builder.AddTetrahedron(corner);
  const Vec centre = (pts[corner[0]] + pts[corner[1]] + pts[corner[2]] + pts[corner[3]]) * 0.25;
  for (int p : FarthestFirst(pts, centre)) {
    if (p == corner[0] || p == corner[1] || p == corner[2] || p == corner[3]) continue;
    builder.AddPoint(p);
  }
  builder.Emit(out);
  out->Compact();
  if (const char* why = CheckHull(*out, pts, eps)) return fail(why);
  return true;
}

}  // namespace

bool Hull(const std::vector<Vector3>& input, Polyhedron* out, std::string* error) {
  // Float input: points meant to be coplanar are off by about 1e-7 of the size.
  std::string why;
  for (double tolerance : {1e-6, 1e-5, 1e-4}) {
    if (HullAt(input, tolerance, out, &why)) return true;
    if (why.find("robustly") == std::string::npos) break;
  }
  if (error) *error = why;
  return false;
}

std::vector<Vec> ReducePoints(const std::vector<Vec>& points, int limit) {
  if (limit < 4 || static_cast<int>(points.size()) <= limit) return points;
  std::vector<Vector3> asFloat;
  std::vector<Vec> chosen;
  std::vector<bool> taken(points.size(), false);
  auto take = [&](size_t i) {
    taken[i] = true;
    chosen.push_back(points[i]);
  };
  // Widest tetrahedron by the same steps the hull starts with.
  size_t a = 0, b = 0, c = 0, d = 0;
  double best = -1;
  for (size_t i = 0; i < points.size(); ++i)
    if (points[i].x < points[a].x) a = i;
  for (size_t i = 0; i < points.size(); ++i)
    if (double l = (points[i] - points[a]).Length(); l > best) best = l, b = i;
  Vec axis = (points[b] - points[a]).Normalized();
  best = -1;
  for (size_t i = 0; i < points.size(); ++i)
    if (double l = axis.Cross(points[i] - points[a]).Length(); l > best) best = l, c = i;
  Vec n = axis.Cross(points[c] - points[a]).Normalized();
  best = -1;
  for (size_t i = 0; i < points.size(); ++i)
    if (double l = std::fabs(n.Dot(points[i] - points[a])); l > best) best = l, d = i;
  if (a == b || c == a || c == b || d == a || d == b || d == c)
    return std::vector<Vec>(points.begin(), points.begin() + limit);
  take(a), take(b), take(c), take(d);

  while (static_cast<int>(chosen.size()) < limit) {
    asFloat.clear();
    for (const Vec& p : chosen) asFloat.push_back(p.ToFloat());
    Polyhedron h;
    if (!Hull(asFloat, &h, nullptr)) break;
    std::vector<Plane> planes = h.Planes();
    size_t far = 0;
    double farDist = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      if (taken[i]) continue;
      double outside = -1e300;
      for (const Plane& pl : planes) outside = std::max(outside, pl.Distance(points[i]));
      if (outside > farDist) farDist = outside, far = i;
    }
    if (farDist <= 0) break;
    take(far);
  }
  return chosen;
}

}  // namespace sb::convex
